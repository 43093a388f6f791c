// loadModel against assimp on OBJ and GLB files made here: a wavy grid with
// positions, texture coordinates and normals, from a thousand to a million
// triangles (the largest OBJ about 100 MB of text; the GLB holds the same
// vertices as floats, indexed with 32-bit numbers). Ours runs to finished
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
#include <cstring>
#include <memory>
#include <string>

using namespace demokit::internal;

namespace {

const unsigned assimpSteps =
    aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenNormals | aiProcess_CalcTangentSpace;

TempDir& scratch()
{
    static TempDir dir;
    return dir;
}

struct GridVertex {
    float pos[3];
    float tex[2];
    float normal[3];
};

// Vertex (x, y) of a grid of side x side vertices.
GridVertex gridVertex(int x, int y, int side)
{
    GridVertex g;
    const float u = float(x) / (side - 1), v = float(y) / (side - 1);
    g.pos[0] = u * 10;
    g.pos[1] = v * 10;
    g.pos[2] = 0.05f * std::sin(u * 40) * std::cos(v * 30);
    g.tex[0] = u;
    g.tex[1] = v;
    const float dx = 0.05f * 40 / 10 * std::cos(u * 40) * std::cos(v * 30);
    const float dy = -0.05f * 30 / 10 * std::sin(u * 40) * std::sin(v * 30);
    const float length = std::sqrt(dx * dx + dy * dy + 1);
    g.normal[0] = -dx / length;
    g.normal[1] = -dy / length;
    g.normal[2] = 1 / length;
    return g;
}

// A grid of side x side vertices, 2 (side - 1)^2 triangles, in one object.
std::string writeGrid(int side)
{
    std::string text;
    text.reserve(static_cast<size_t>(side) * side * 140);
    char line[256];
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const GridVertex g = gridVertex(x, y, side);
            std::snprintf(line, sizeof line, "v %.6f %.6f %.6f\n", g.pos[0], g.pos[1], g.pos[2]);
            text += line;
        }
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const GridVertex g = gridVertex(x, y, side);
            std::snprintf(line, sizeof line, "vt %.6f %.6f\n", g.tex[0], g.tex[1]);
            text += line;
        }
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const GridVertex g = gridVertex(x, y, side);
            std::snprintf(line, sizeof line, "vn %.6f %.6f %.6f\n", g.normal[0], g.normal[1], g.normal[2]);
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

void appendFloat(Bytes& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    appendLE32(out, bits);
}

// The same grid as GLB: one view per attribute, then the indices (glTF's
// texture origin is the image's top-left, so v is written as 1 - v).
std::string writeGridGlb(int side)
{
    const size_t n = static_cast<size_t>(side) * side, faces = size_t(2) * (side - 1) * (side - 1);
    Bytes positions, tex, normals, indices;
    for (int y = 0; y < side; y++)
        for (int x = 0; x < side; x++) {
            const GridVertex g = gridVertex(x, y, side);
            for (float p : g.pos)
                appendFloat(positions, p);
            appendFloat(tex, g.tex[0]);
            appendFloat(tex, 1 - g.tex[1]);
            for (float c : g.normal)
                appendFloat(normals, c);
        }
    for (int y = 0; y + 1 < side; y++)
        for (int x = 0; x + 1 < side; x++) {
            const uint32_t a = static_cast<uint32_t>(y * side + x), b = a + 1, c = a + side + 1, d = a + side;
            for (uint32_t index : { a, b, c, a, c, d })
                appendLE32(indices, index);
        }
    Bytes bin = positions;
    for (const Bytes* part : { &tex, &normals, &indices })
        bin.insert(bin.end(), part->begin(), part->end());
    const std::string count = std::to_string(n);
    const auto view = [](size_t offset, size_t length) {
        return "{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" + std::to_string(length) + "}";
    };
    std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"TEXCOORD_0\":1,\"NORMAL\":2},\"indices\":3}]}],"
        "\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}],\"bufferViews\":["
        + view(0, 12 * n) + "," + view(12 * n, 8 * n) + "," + view(20 * n, 12 * n) + "," + view(32 * n, 12 * faces)
        + "],\"accessors\":["
          "{\"bufferView\":0,\"componentType\":5126,\"count\":" + count
        + ",\"type\":\"VEC3\",\"min\":[0,0,-0.05],\"max\":[10,10,0.05]},"
          "{\"bufferView\":1,\"componentType\":5126,\"count\":" + count + ",\"type\":\"VEC2\"},"
          "{\"bufferView\":2,\"componentType\":5126,\"count\":" + count + ",\"type\":\"VEC3\"},"
          "{\"bufferView\":3,\"componentType\":5125,\"count\":" + std::to_string(3 * faces)
        + ",\"type\":\"SCALAR\"}]}";
    while (json.size() % 4 != 0)
        json += ' ';
    Bytes glb = { 'g', 'l', 'T', 'F' };
    appendLE32(glb, 2);
    appendLE32(glb, static_cast<uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    appendLE32(glb, static_cast<uint32_t>(json.size()));
    appendLE32(glb, 0x4E4F534A); // JSON
    glb.insert(glb.end(), json.begin(), json.end());
    appendLE32(glb, static_cast<uint32_t>(bin.size()));
    appendLE32(glb, 0x004E4942); // BIN
    glb.insert(glb.end(), bin.begin(), bin.end());
    return scratch().write("grid" + std::to_string(side) + ".glb", glb);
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

// One case of a model format: ours and assimp on the file write makes of
// the grid of about triangles triangles; target holds for the largest.
void addCase(const std::string& format, std::string (*write)(int side), int triangles, double target)
{
    const int side = static_cast<int>(std::lround(std::sqrt(triangles / 2.0))) + 1;
    const size_t count = size_t(2) * (side - 1) * (side - 1);
    auto file = lazy<std::string>([side, write] { return write(side); });
    const Work work{ "face", double(count) };
    const std::string name = format + " " + std::to_string(count) + " triangles";
    addSide(name, "ours", work, 0, [file, count](benchmark::State& state) {
        const std::string& path = file->get();
        timeEach(state, [&] {
            std::unique_ptr<SceneNode> root(loadModel(path.c_str()));
            return root != nullptr && ourTriangles(root.get()) == count;
        }, "loadModel failed or lost triangles");
    });
    // The ratio holds for the largest file; the small ones are shown.
    addSide(name, "assimp", work, triangles >= 1000000 ? target : 0, [file, count](benchmark::State& state) {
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
        addCase("OBJ", writeGrid, triangles, 2.0);
    for (int triangles : { 1000, 10000, 100000, 1000000 })
        addCase("GLB", writeGridGlb, triangles, 1.5);
    return runBenchmarks(argc, argv);
}
