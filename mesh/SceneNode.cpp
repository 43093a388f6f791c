#include "mesh/SceneNode.h"

#include "glext/EntryPoints.h"

SceneLink::SceneLink(const std::string& name, SceneNode* node, const vec3& position, const mat3& orientation)
    : node(node), position(position), orientation(orientation), name(name)
{
}

SceneLink::~SceneLink()
{
    delete node;
}

SceneNode::SceneNode(Mesh* mesh) : mesh(mesh)
{
}

SceneNode::~SceneNode()
{
    if (!meshOwner)
        delete mesh;
    for (SceneLink* link : children)
        delete link;
}

void SceneNode::setMesh(Mesh* newMesh)
{
    if (!meshOwner)
        delete mesh;
    mesh = newMesh;
}

bool SceneNode::addChild(const std::string& name, Mesh* childMesh, const vec3& position, const mat3& orientation)
{
    return addChild(name, new SceneNode(childMesh), position, orientation);
}

bool SceneNode::addChild(const std::string& name, SceneNode* node, const vec3& position, const mat3& orientation)
{
    return addLink(new SceneLink(name, node, position, orientation));
}

bool SceneNode::addLink(SceneLink* link)
{
    children.push_front(link);
    return true;
}

SceneLink* SceneNode::findLink(const std::string& name) const
{
    for (SceneLink* link : children)
        if (link->name == name)
            return link;
    return nullptr;
}

void SceneNode::render()
{
    if (!prepareGLCall("mesh", "SceneNode::render"))
        return;
    if (mesh != nullptr)
        mesh->render();
    glMatrixMode(GL_MODELVIEW);
    for (SceneLink* link : children) {
        float m[16];
        link->orientation.getHomMatrix(m, link->position);
        glPushMatrix();
        glMultMatrixf(m);
        if (link->node != nullptr)
            link->node->render();
        // The child's mesh may have left another matrix mode current.
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
    }
}

bool SceneNode::traverse(SceneVisitor& visitor)
{
    if (!visitor.visitNode(this))
        return false;
    // A visitor that wants the whole tree has to call traverse on link->node itself.
    for (SceneLink* link : children)
        if (!visitor.visitLink(link))
            return false;
    return true;
}
