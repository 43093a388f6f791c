/*
 * Runs a draw in GL feedback mode and turns the float stream the driver returns into primitives
 * and vertices. captureFeedback walks that stream with one cursor, which readVertex moves on as it
 * copies a vertex out. objectPosition reads the matrices and viewport from GL, so call it while
 * the view used for the draw is still current.
 */
#include "Feedback.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

namespace {

// GL_3D_COLOR_TEXTURE writes window x, y, z, then four colour and four texture values: 11 floats
// per vertex.
const int floatsPerVertex = 3 + 4 + 4;

FeedbackVertex readVertex(const std::vector<GLfloat>& buffer, size_t& at)
{
    FeedbackVertex v;
    std::copy(&buffer[at], &buffer[at] + 3, v.window);
    std::copy(&buffer[at] + 3, &buffer[at] + 7, v.color);
    std::copy(&buffer[at] + 7, &buffer[at] + 11, v.tex);
    at += floatsPerVertex;
    return v;
}

} // namespace

void setFeedbackView()
{
    glViewport(0, 0, 500, 500);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Ten units across 500 pixels make 50 pixels per unit, so object x = 1 lands at window x =
    // 300.
    glOrtho(-5, 5, -5, 5, -5, 5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

std::vector<FeedbackPrimitive> captureFeedback(const std::function<void()>& draw)
{
    std::vector<GLfloat> buffer(1 << 16);
    glFeedbackBuffer(static_cast<GLsizei>(buffer.size()), GL_3D_COLOR_TEXTURE, buffer.data());
    glRenderMode(GL_FEEDBACK);
    draw();
    const GLint used = glRenderMode(GL_RENDER);
    EXPECT_GE(used, 0) << "feedback buffer overflow";

    std::vector<FeedbackPrimitive> primitives;
    size_t at = 0;
    while (at < static_cast<size_t>(used)) {
        FeedbackPrimitive p;
        p.token = static_cast<GLenum>(buffer[at++]);
        size_t count = 0;
        switch (p.token) {
        case GL_POLYGON_TOKEN:
            // A polygon token is followed by its vertex count, which has to be consumed before the
            // vertices.
            count = static_cast<size_t>(buffer[at++]);
            break;
        case GL_LINE_TOKEN:
        case GL_LINE_RESET_TOKEN:
            count = 2;
            break;
        case GL_PASS_THROUGH_TOKEN:
            // A pass-through token carries one value and no vertices; skipping it keeps the cursor
            // on the next token.
            at++;
            break;
        default: // points, bitmaps and pixel rectangles carry one vertex
            count = 1;
            break;
        }
        for (size_t k = 0; k < count; k++)
            p.vertices.push_back(readVertex(buffer, at));
        primitives.push_back(p);
    }
    return primitives;
}

std::vector<FeedbackVertex> feedbackVertices(const std::vector<FeedbackPrimitive>& primitives)
{
    std::vector<FeedbackVertex> all;
    for (const FeedbackPrimitive& p : primitives)
        all.insert(all.end(), p.vertices.begin(), p.vertices.end());
    return all;
}

vec3 objectPosition(const FeedbackVertex& v)
{
    GLdouble model[16], projection[16];
    GLint viewport[4];
    glGetDoublev(GL_MODELVIEW_MATRIX, model);
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLdouble x = 0, y = 0, z = 0;
    EXPECT_TRUE(gluUnProject(v.window[0], v.window[1], v.window[2], model, projection, viewport, &x, &y, &z));
    return vec3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
}
