// Reading a GLB model to finished meshes: loadModel (normals from the file,
// tangents made, edges and bounding box) against assimp reading the same
// file into finished triangles with normals and tangents. The model is made
// here: a torus of quads with positions, normals and texture coordinates,
// indexed with 32-bit numbers, of 10^6 triangles; and ours alone from 10^3
// to 10^6 triangles, whose cost per triangle should stay level.

#include "bench/BenchCase.h"
#include "mesh/SceneNode.h"
#include "model/Model.h"
#include "tests/support/TempDir.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

namespace {

// The float's bit pattern is copied unchanged and then written low byte first, the order glTF asks
// for in its binary data.
void appendFloat(Bytes& out, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    appendLE32(out, bits);
}

struct GlbModel {
    std::string path;
    size_t triangles = 0;
};

// A torus of rings x sides quads; its GLB written into dir.
GlbModel torusGlb(const TempDir& dir, int rings, int sides)
{
    // The last column and row repeat the first ones' positions but carry texture coordinate 1
    // instead of 0, which one shared vertex could not hold. 1000 x 500 quads give 1001 x 501 =
    // 501,501 vertices, too many for 16-bit indices.
    const int columns = rings + 1, rows = sides + 1; // seams get their own vertices
    const size_t vertices = static_cast<size_t>(columns) * rows;
    Bytes positions, normals, tex, indices;
    const float pi = 3.14159265f;
    for (int i = 0; i < columns; ++i)
        for (int j = 0; j < rows; ++j) {
            const float u = 2 * pi * i / rings, v = 2 * pi * j / sides;
            // The unit normal also places the vertex: a circle of radius 2 plus 0.5 times the
            // normal. This bounds x and y by 2.5 and z by 0.5, the min and max written in the JSON
            // below; change them together.
            const float nx = std::cos(u) * std::cos(v), ny = std::sin(u) * std::cos(v), nz = std::sin(v);
            appendFloat(positions, 2 * std::cos(u) + 0.5f * nx);
            appendFloat(positions, 2 * std::sin(u) + 0.5f * ny);
            appendFloat(positions, 0.5f * nz);
            appendFloat(normals, nx);
            appendFloat(normals, ny);
            appendFloat(normals, nz);
            appendFloat(tex, static_cast<float>(i) / rings);
            appendFloat(tex, static_cast<float>(j) / sides);
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            // Vertex (i, j) has index i * rows + j, so b is one ring on and d one side on. With
            // 500 sides, quad (0, 0) becomes triangles 0, 501, 502 and 0, 502, 1, both
            // counter-clockwise seen from outside.
            const uint32_t a = static_cast<uint32_t>(i * rows + j), b = a + rows, c = b + 1, d = a + 1;
            for (uint32_t index : { a, b, c, a, c, d })
                appendLE32(indices, index);
        }
    // The order here must match the bufferViews: positions at 0, normals at 12n, texture
    // coordinates at 24n, indices at 32n. Each part is a multiple of four bytes, so the binary
    // chunk needs no padding.
    Bytes bin = positions;
    bin.insert(bin.end(), normals.begin(), normals.end());
    bin.insert(bin.end(), tex.begin(), tex.end());
    bin.insert(bin.end(), indices.begin(), indices.end());
    const size_t n = vertices, faces = static_cast<size_t>(rings) * sides * 2;
    const std::string v = std::to_string(n);
    const std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[0]}],\"nodes\":[{\"mesh\":0}],"
        "\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0,\"NORMAL\":1,\"TEXCOORD_0\":2},\"indices\":3}]}],"
        "\"buffers\":[{\"byteLength\":" + std::to_string(bin.size()) + "}],"
        "\"bufferViews\":["
        "{\"buffer\":0,\"byteOffset\":0,\"byteLength\":" + std::to_string(12 * n) + "},"
        "{\"buffer\":0,\"byteOffset\":" + std::to_string(12 * n) + ",\"byteLength\":" + std::to_string(12 * n) + "},"
        "{\"buffer\":0,\"byteOffset\":" + std::to_string(24 * n) + ",\"byteLength\":" + std::to_string(8 * n) + "},"
        "{\"buffer\":0,\"byteOffset\":" + std::to_string(32 * n) + ",\"byteLength\":" + std::to_string(12 * faces) + "}],"
        "\"accessors\":["
        "{\"bufferView\":0,\"componentType\":5126,\"count\":" + v + ",\"type\":\"VEC3\",\"min\":[-2.5,-2.5,-0.5],\"max\":[2.5,2.5,0.5]},"
        "{\"bufferView\":1,\"componentType\":5126,\"count\":" + v + ",\"type\":\"VEC3\"},"
        "{\"bufferView\":2,\"componentType\":5126,\"count\":" + v + ",\"type\":\"VEC2\"},"
        "{\"bufferView\":3,\"componentType\":5125,\"count\":" + std::to_string(3 * faces) + ",\"type\":\"SCALAR\"}]}";
    std::string text = json;
    // GLB chunks must end on a four-byte boundary, and JSON is padded with spaces. This comes
    // before the header because both lengths there count the padding.
    while (text.size() % 4 != 0)
        text += ' ';
    Bytes glb = { 'g', 'l', 'T', 'F' };
    appendLE32(glb, 2);
    // The total covers the 12-byte file header and an 8-byte header before each of the two chunks.
    appendLE32(glb, static_cast<uint32_t>(12 + 8 + text.size() + 8 + bin.size()));
    appendLE32(glb, static_cast<uint32_t>(text.size()));
    appendLE32(glb, 0x4E4F534A);
    glb.insert(glb.end(), text.begin(), text.end());
    appendLE32(glb, static_cast<uint32_t>(bin.size()));
    appendLE32(glb, 0x004E4942);
    glb.insert(glb.end(), bin.begin(), bin.end());
    GlbModel model;
    // The triangle count in the name keeps models of different sizes apart in a shared directory.
    model.path = dir.write("torus-" + std::to_string(faces) + ".glb", glb);
    model.triangles = faces;
    return model;
}

// Walks the tree depth first; node must not be null, while a node without a mesh adds nothing
// itself.
size_t ourTriangles(const SceneNode* node)
{
    size_t count = node->mesh ? static_cast<size_t>(node->mesh->numFaces) : 0;
    for (const SceneLink* link : node->children)
        count += ourTriangles(link->node);
    return count;
}

// Sums over the scene's mesh list, not its nodes, which agrees with the file's count because its
// single mesh is used by one node.
size_t assimpTriangles(const aiScene* scene)
{
    size_t count = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; ++i)
        count += scene->mMeshes[i]->mNumFaces;
    return count;
}

// GenNormals leaves normals read from the file alone, and CalcTangentSpace needs them together
// with the texture coordinates.
const unsigned assimpSteps =
    aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_GenNormals | aiProcess_CalcTangentSpace;

void addCase(const std::string& name, int rings, int sides, double target)
{
    // Static because the model is made only when a side runs, after addCase has returned; the
    // lambda below uses it without capturing it.
    static TempDir dir;
    auto model = lazy<GlbModel>([rings, sides] { return torusGlb(dir, rings, sides); });
    const Work work{ "face", 2.0 * rings * sides };
    addSide(name, "ours", work, 0, [model](benchmark::State& state) {
        const GlbModel& m = model->get();
        timeEach(state, [&m] {
            SceneNode* root = loadModel(m.path.c_str());
            const bool ok = root && ourTriangles(root) == m.triangles;
            // Freeing the model falls inside the timed operation, as aiReleaseImport does on the
            // assimp side.
            delete root;
            return ok;
        }, "loadModel failed");
    });
    addSide(name, "assimp", work, target, [model](benchmark::State& state) {
        const GlbModel& m = model->get();
        timeEach(state, [&m] {
            const aiScene* scene = aiImportFile(m.path.c_str(), assimpSteps);
            const bool ok = scene && assimpTriangles(scene) == m.triangles;
            aiReleaseImport(scene);
            return ok;
        }, "assimp failed");
    });
}

// Per-triangle cost from 10^3 to 10^6 triangles: a torus of twice as many
// rings as sides, about range(0) triangles.
void loadGlbModel(benchmark::State& state)
{
    TempDir dir;
    // With twice as many rings as sides there are 4 * sides^2 triangles, hence the root of a
    // quarter. 1000 gives 15.8, rounded to 16 sides and 1024 triangles; 1,000,000 gives exactly
    // 500 sides.
    const int sides = std::max(2, static_cast<int>(std::lround(std::sqrt(state.range(0) / 4.0))));
    const GlbModel model = torusGlb(dir, 2 * sides, sides);
    for (auto _ : state) {
        SceneNode* root = loadModel(model.path.c_str());
        if (!root || ourTriangles(root) != model.triangles) {
            state.SkipWithError("loadModel failed");
            // Leaving the loop here skips the delete at its end, so a model with the wrong count
            // is freed first.
            delete root;
            break;
        }
        delete root;
    }
    // The fit uses the real triangle count, since rounding the sides moves it off range(0).
    state.SetComplexityN(static_cast<int64_t>(model.triangles));
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(model.triangles));
}

// Runs at 1000, 10,000, 100,000 and 1,000,000; the multiplier must be set before Range expands the
// steps. Complexity without an argument picks the best-fitting curve.
BENCHMARK(loadGlbModel)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

} // namespace

int main(int argc, char** argv)
{
    // 1000 x 500 quads of two triangles make the million. Registration has to precede
    // runBenchmarks, which runs only what is already registered.
    addCase("GLB 1M triangles", 1000, 500, 1.5);
    return runBenchmarks(argc, argv);
}
