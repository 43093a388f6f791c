// Scene nodes without GL: link order, lookup and traversal.

#include "TestMeshes.h"

#include "mesh/SceneNode.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Records what it sees; answers false at the given visit.
class RecordingVisitor : public SceneVisitor {
public:
    std::vector<std::string> seen;
    // An index into seen, counting node and link visits together; -1 matches no visit, so by
    // default the traversal runs to its end.
    int refuseNodeAt = -1;
    int refuseLinkAt = -1;

    bool visitNode(SceneNode*) override
    {
        seen.push_back("node");
        // The visit is recorded before the answer is given, so a refused visit is still the last
        // entry of seen.
        return refuseNodeAt != static_cast<int>(seen.size()) - 1;
    }
    bool visitLink(SceneLink* link) override
    {
        seen.push_back(link->name);
        return refuseLinkAt != static_cast<int>(seen.size()) - 1;
    }
};

void addThreeChildren(SceneNode& root)
{
    // The cast picks the Mesh* overload of addChild; a bare nullptr would fit the SceneNode* one
    // as well.
    for (const char* name : { "first", "second", "third" })
        root.addChild(name, static_cast<Mesh*>(nullptr), vec3(0, 0, 0), mat3::identity());
}

} // namespace

TEST(SceneNode, TraverseVisitsTheNewestLinkFirst)
{
    SceneNode root(nullptr);
    addThreeChildren(root);
    RecordingVisitor visitor;
    EXPECT_TRUE(root.traverse(visitor));
    // "node" stands here once, for the root: children added with a null mesh contribute just their
    // link names.
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{ "node", "third", "second", "first" }));
}

TEST(SceneNode, FindLinkReturnsTheNewestOfAName)
{
    SceneNode root(nullptr);
    addThreeChildren(root);
    // New links go to the front of children, so the oldest one is at the back.
    EXPECT_EQ(root.findLink("first"), root.children.back());
    EXPECT_EQ(root.findLink("First"), nullptr);

    SceneNode* again = new SceneNode(nullptr);
    // A second link of the same name is accepted and hides the older one from findLink, which
    // meets the newest first.
    root.addChild("second", again, vec3(1, 2, 3), mat3::identity());
    SceneLink* found = root.findLink("second");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->node, again);
    EXPECT_EQ(found->position.y, 2);

    SceneLink* built = new SceneLink("built", nullptr, vec3(0, 0, 0), mat3::identity());
    EXPECT_TRUE(root.addLink(built));
    EXPECT_EQ(root.children.front(), built);
}

TEST(SceneNode, VisitorStopsTheTraversal)
{
    SceneNode root(nullptr);
    addThreeChildren(root);

    RecordingVisitor refusesNode;
    refusesNode.refuseNodeAt = 0;
    EXPECT_FALSE(root.traverse(refusesNode));
    EXPECT_EQ(refusesNode.seen, (std::vector<std::string>{ "node" }));

    RecordingVisitor refusesSecondLink;
    // Visit 0 is the root and visit 1 is "third", so index 2 refuses "second" and "first" is not
    // reached.
    refusesSecondLink.refuseLinkAt = 2;
    EXPECT_FALSE(root.traverse(refusesSecondLink));
    EXPECT_EQ(refusesSecondLink.seen, (std::vector<std::string>{ "node", "third", "second" }));
}

TEST(SceneNode, DeletingTheRootDeletesTheTree)
{
    // The sanitizer build reports anything left behind or deleted twice.
    SceneNode* root = new SceneNode(meshOf({ makeVertex(vec3(0, 0, 0)) }, {}));
    SceneNode* child = new SceneNode(meshOf({ makeVertex(vec3(1, 0, 0)) }, {}));
    child->addChild("leaf", meshOf({ makeVertex(vec3(2, 0, 0)) }, {}), vec3(0, 0, 0), mat3::identity());
    root->addChild("child", child, vec3(0, 0, 0), mat3::identity());
    // The node owns the mesh it was built with, so replacing it has to delete the old one.
    root->setMesh(meshOf({ makeVertex(vec3(3, 0, 0)) }, {}));
    EXPECT_EQ(root->mesh->vertices[0].pos.x, 3);
    delete root;
}

// Nodes drawing one mesh that a model owns: the mesh lives as long as the
// last node keeping its owner, and no node deletes it (the sanitizer build
// would report a second delete).
TEST(SceneNode, AMeshWithAnOwnerOutlivesTheNodesThatShareIt)
{
    auto owner = std::shared_ptr<Mesh>(meshOf({ makeVertex(vec3(5, 0, 0)) }, {}));
    std::weak_ptr<Mesh> watch = owner;
    SceneNode* root = new SceneNode(nullptr);
    for (const char* name : { "first", "second" }) {
        SceneNode* node = new SceneNode(owner.get());
        // With meshOwner set the node shares the ownership and must not delete the raw pointer it
        // draws.
        node->meshOwner = owner;
        root->addChild(name, node, vec3(0, 0, 0), mat3::identity());
    }
    SceneNode* kept = root->findLink("first")->node;
    // Clearing the link's node detaches it, so deleting the root leaves it alone and kept becomes
    // the test's to delete.
    root->findLink("first")->node = nullptr;
    owner.reset();
    delete root;
    ASSERT_FALSE(watch.expired()) << "the detached node still keeps the mesh";
    EXPECT_EQ(kept->mesh->vertices[0].pos.x, 5);
    // The node drops its pointer but not its meshOwner, so the mesh goes only when the node itself
    // is deleted.
    kept->setMesh(nullptr);
    EXPECT_FALSE(watch.expired()) << "setMesh leaves an owned mesh to its owner";
    delete kept;
    EXPECT_TRUE(watch.expired());
}
