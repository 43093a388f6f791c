#pragma once

// A hierarchy of meshes: each node may hold one mesh and any number of named
// links, each placing a child node by a position and an orientation. A node
// owns its mesh and its links, a link owns its node.

#include "math/Matrix.h"
#include "mesh/Mesh.h"

#include <list>
#include <memory>
#include <string>

class SceneNode;

class SceneLink {
public:
    SceneNode* node;
    vec3 position;
    mat3 orientation;
    std::string name;

    SceneLink(const std::string& name, SceneNode* node, const vec3& position, const mat3& orientation);
    ~SceneLink();

    SceneLink(const SceneLink&) = delete;
    SceneLink& operator=(const SceneLink&) = delete;
};

class SceneVisitor;

class SceneNode {
public:
    Mesh* mesh;
    std::list<SceneLink*> children; // newest first
    // When set, mesh belongs to this owner (a model whose meshes several
    // nodes draw), which the node keeps alive; the node never deletes it.
    std::shared_ptr<const void> meshOwner;

    explicit SceneNode(Mesh* mesh);
    ~SceneNode();

    SceneNode(const SceneNode&) = delete;
    SceneNode& operator=(const SceneNode&) = delete;

    // Deletes the current mesh (unless meshOwner holds it).
    void setMesh(Mesh* mesh);
    // Links a new node holding mesh.
    bool addChild(const std::string& name, Mesh* mesh, const vec3& position, const mat3& orientation);
    // Links an existing node, which the link takes over.
    bool addChild(const std::string& name, SceneNode* node, const vec3& position, const mat3& orientation);
    bool addLink(SceneLink* link);
    // The newest link of that name (exact, case-sensitive), or null.
    SceneLink* findLink(const std::string& name) const;

    // Draws the mesh in the current matrices, then each child under its
    // link's matrix; the model-view stack is left as found. Without a
    // current context it draws nothing and says so once, as Mesh::render.
    void render();
    // Visits this node, then its links from the newest, without descending;
    // false as soon as the visitor answers false.
    bool traverse(SceneVisitor& visitor);
};

class SceneVisitor {
public:
    virtual ~SceneVisitor() {}
    virtual bool visitNode(SceneNode* node) = 0;
    virtual bool visitLink(SceneLink* link) = 0;
};
