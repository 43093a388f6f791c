// loadModel against assimp on OBJ files made here: a wavy grid with
// positions, texture coordinates and normals, from a thousand to a million
// triangles (the largest about 100 MB of text). Ours runs to finished
// meshes (normals, tangents, edge tables, bounding boxes); assimp to
// finished triangles with shared vertices, normals and tangents. Both read
// the same file from disk each time, and both are checked to find the same
// number of triangles before they are timed. The per-triangle figures of
// ours across the sizes show how the cost grows.

#include "bench/BenchCase.h"
#include "model/Model.h"
#include "tests/support/TempDir.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

const unsigned assimpSteps =
    aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenNormals | aiProcess_CalcTangentSpace;

TempDir& scratch()
{
    static TempDir dir;
    return dir;
}

// A grid of side x side vertices, 2 (side - 1)^2 triangles, in one object.
std::string writeGrid(int side)
{
    std::string text;
    text.reserve(static_cast<size_t>(side) * side * 140);
    char line[256];
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const float u = float(x) / (side - 1), v = float(y) / (side - 1);
            const float h = 0.05f * std::sin(u * 40) * std::cos(v * 30);
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", u * 10, v * 10, h);
            text += line;
        }
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            std::snprintf(line, sizeof line, "vt %.6f %.6f\n", float(x) / (side - 1), float(y) / (side - 1));
            text += line;
        }
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const float u = float(x) / (side - 1), v = float(y) / (side - 1);
            const float dx = 0.05f * 40 / 10 * std::cos(u * 40) * std::cos(v * 30);
            const float dy = -0.05f * 30 / 10 * std::sin(u * 40) * std::sin(v * 30);
            const float length = std::sqrt(dx * dx + dy * dy + 1);
            std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", -dx / length, -dy / length, 1 / length);
            text += line;
        }
    text += "o grid\n";
    for (int y = 0; y + 1 < side; y++)
        for (int x = 0; x + 1 < side; x++) {
            const int a = y * side + x + 1, b = a + 1, c = a + side + 1, d = a + side;
            std::snprintf(line, sizeof line, "f %d/%d/%d %d/%d/%d %d/%d/%d\nf %d/%d/%d %d/%d/%d %d/%d/%d\n", a, a, a,
                          b, b, b, c, c, c, a, a, a, c, c, c, d, d, d);
            text += line;
        }
    return scratch().write("grid" + std::to_string(side) + ".obj", text);
}

size_t ourTriangles(SceneNode* root)
{
    size_t count = 0;
    for (const SceneLink* link : root->children)
        count += static_cast<size_t>(link->node->mesh->numFaces);
    return count;
}

size_t assimpTriangles(const aiScene* scene)
{
    size_t count = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; i++)
        count += scene->mMeshes[i]->mNumFaces;
    return count;
}

void addObjCase(int triangles)
{
    const int side = static_cast<int>(std::lround(std::sqrt(triangles / 2.0))) + 1;
    const size_t count = size_t(2) * (side - 1) * (side - 1);
    auto file = lazy<std::string>([side] { return writeGrid(side); });
    const Work work{ "face", double(count) };
    const std::string name = "OBJ " + std::to_string(count) + " triangles";
    addSide(name, "ours", work, 0, [file, count](benchmark::State& state) {
        const std::string& path = file->get();
        timeEach(state, [&] {
            std::unique_ptr<SceneNode> root(loadModel(path.c_str()));
            return root != nullptr && ourTriangles(root.get()) == count;
        }, "loadModel failed or lost triangles");
    });
    // The ratio holds for the largest file; the small ones are shown.
    addSide(name, "assimp", work, triangles >= 1000000 ? 2.0 : 0, [file, count](benchmark::State& state) {
        const std::string& path = file->get();
        timeEach(state, [&] {
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFile(path, assimpSteps);
            return scene != nullptr && assimpTriangles(scene) == count;
        }, "assimp failed or lost triangles");
    });
}

} // namespace

int main(int argc, char** argv)
{
    for (int triangles : { 1000, 10000, 100000, 1000000 })
        addObjCase(triangles);
    return runBenchmarks(argc, argv);
}
