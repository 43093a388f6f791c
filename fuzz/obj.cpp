// The OBJ reader over arbitrary bytes, handed over as loadModel hands a
// file. A model it gives must be sound: every face's vertices inside the
// mesh with a normal of unit length.

#include "fuzz/DecoderFuzz.h"
#include "model/ObjReader.h"

#include <cmath>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    const std::unique_ptr<FileData> file = fuzzFile(bytes, size);
    SceneNode* root = readObjModel(file.get(), "fuzz.obj");
    if (root == nullptr)
        return 0;
    for (const SceneLink* link : root->children) {
        const Mesh* mesh = link->node->mesh;
        for (int32_t f = 0; f < mesh->numFaces; f++)
            for (int k = 0; k < 3; k++) {
                const int32_t index = mesh->faces[f].index[k];
                if (index < 0 || index >= mesh->numVertices)
                    std::abort();
                if (!(std::fabs(mesh->vertices[index].n.length() - 1) < 1e-3f))
                    std::abort();
            }
    }
    delete root;
    return 0;
}
