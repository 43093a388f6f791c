#pragma once

// A model reader over arbitrary bytes, handed over as loadModel hands a
// file (fuzzFile). A model it gives must be sound: in every node, each
// face's corners inside its mesh and, where the reader makes the normals
// itself, each normal of unit length.

#include "fuzz/DecoderFuzz.h"
#include "mesh/SceneNode.h"

#include <cmath>
#include <cstdlib>

inline void fuzzModelCheck(const SceneNode* node, bool unitNormals)
{
    if (const Mesh* mesh = node->mesh)
        for (int32_t f = 0; f < mesh->numFaces; f++)
            for (int k = 0; k < 3; k++) {
                const int32_t index = mesh->faces[f].index[k];
                if (index < 0 || index >= mesh->numVertices)
                    std::abort();
                if (unitNormals && !(std::fabs(mesh->vertices[index].n.length() - 1) < 1e-3f))
                    std::abort();
            }
    for (const SceneLink* link : node->children)
        fuzzModelCheck(link->node, unitNormals);
}

// The model is checked and deleted.
inline void fuzzModel(SceneNode* root, bool unitNormals)
{
    if (root == nullptr)
        return;
    fuzzModelCheck(root, unitNormals);
    delete root;
}
