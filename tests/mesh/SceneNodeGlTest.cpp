// Scene nodes drawing through the model-view stack, seen in feedback mode.

#include "Feedback.h"
#include "TestMeshes.h"

#include "mesh/SceneNode.h"
#include "tests/support/GlQueries.h"
#include "tests/support/GlWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A small triangle with its first corner at the origin, ready to draw.
Mesh* triangle()
{
    Mesh* mesh = meshOf({ makeVertex(vec3(0, 0, 0)), makeVertex(vec3(0.5f, 0, 0)), makeVertex(vec3(0, 0.5f, 0)) },
                        { plainFace(0, 1, 2) });
    mesh->addArrayBinding(0, 0);
    // Mesh::render draws nothing for a mesh without buffers, so they are made here, which needs a
    // current GL context.
    mesh->createBuffers();
    return mesh;
}

void expectIdentityModelView()
{
    // OpenGL's 16 elements hold the diagonal at 0, 5, 10 and 15, hence k % 5. The comparison can
    // be exact because a pop brings back the saved matrix instead of multiplying by an inverse.
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int k = 0; k < 16; k++)
        EXPECT_EQ(m[k], k % 5 == 0 ? 1 : 0) << "element " << k;
}

} // namespace

TEST(SceneNodeGl, RenderDrawsTheMeshThenTheNewestChildFirst)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    setFeedbackView();
    SceneNode root(triangle());
    SceneNode* first = new SceneNode(triangle());
    first->addChild("below first", triangle(), vec3(0, 1, 0), mat3::identity());
    root.addChild("first", first, vec3(1, 0, 0), mat3::identity());
    root.addChild("second", triangle(), vec3(2, 0, 0), mat3::identity());
    // The quarter turn takes the corner (0.5, 0, 0) to (0, 0.5, 0), and the link's position then
    // moves it to (3, 0.5, 0).
    root.addChild("third", triangle(), vec3(3, 0, 0), mat3::rotateZ(3.14159265f / 2));

    // With the projection matrix selected beforehand, the GL_MATRIX_MODE check below passes only
    // if render() selects the model-view matrix itself.
    glMatrixMode(GL_PROJECTION);
    const std::vector<FeedbackPrimitive> drawn = captureFeedback([&] { root.render(); });
    ASSERT_EQ(drawn.size(), 5u);
    struct Expected {
        const char* what;
        vec3 corner0, corner1;
    };
    // Link transforms combine down the tree: (0, 1, 0) within first's (1, 0, 0) puts the
    // grandchild's origin at (1, 1, 0).
    const Expected expected[] = {
        { "root's own mesh", vec3(0, 0, 0), vec3(0.5f, 0, 0) },
        { "third, turned a quarter", vec3(3, 0, 0), vec3(3, 0.5f, 0) },
        { "second", vec3(2, 0, 0), vec3(2.5f, 0, 0) },
        { "first", vec3(1, 0, 0), vec3(1.5f, 0, 0) },
        { "first's child, placed within first", vec3(1, 1, 0), vec3(1.5f, 1, 0) },
    };
    for (size_t i = 0; i < 5; i++) {
        SCOPED_TRACE(expected[i].what);
        ASSERT_EQ(drawn[i].vertices.size(), 3u);
        const vec3 c0 = objectPosition(drawn[i].vertices[0]);
        const vec3 c1 = objectPosition(drawn[i].vertices[1]);
        EXPECT_NEAR((c0 - expected[i].corner0).length(), 0, 1e-4f);
        EXPECT_NEAR((c1 - expected[i].corner1).length(), 0, 1e-4f);
    }
    EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(glInteger(GL_MODELVIEW_STACK_DEPTH), 1);
    expectIdentityModelView();
}

TEST(SceneNodeGl, AnEmptyNodeOnlySelectsTheModelViewMatrix)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    setFeedbackView();
    SceneNode node(nullptr);
    glMatrixMode(GL_PROJECTION);
    // A null mesh and an empty link list must leave the feedback buffer without a single
    // primitive.
    EXPECT_TRUE(captureFeedback([&] { node.render(); }).empty());
    EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(SceneNodeGl, ALinkWithoutANodeStillPushesAndPops)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    setFeedbackView();
    SceneNode node(nullptr);
    node.addLink(new SceneLink("empty", nullptr, vec3(1, 2, 3), mat3::identity()));
    node.render();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(glInteger(GL_MODELVIEW_STACK_DEPTH), 1);
    expectIdentityModelView();

    // On a full stack the push shows itself as an overflow.
    const GLint maxDepth = glInteger(GL_MAX_MODELVIEW_STACK_DEPTH);
    // The stack starts with one entry, so maxDepth - 1 pushes fill it without an error.
    for (GLint depth = 1; depth < maxDepth; depth++)
        glPushMatrix();
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    node.render();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_STACK_OVERFLOW));
    // The failed push leaves the depth at maxDepth, but the pop still runs and takes off one of
    // the entries pushed above.
    EXPECT_EQ(glInteger(GL_MODELVIEW_STACK_DEPTH), maxDepth - 1);
}
