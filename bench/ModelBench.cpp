// readModel against the parsers it builds on and against assimp, on OBJ and
// GLB files made here: a wavy grid with positions, texture coordinates and
// normals, from a thousand to a million triangles (the largest OBJ about
// 100 MB of text; the GLB holds the same vertices as floats, indexed with
// 32-bit numbers). Ours runs to finished meshes (normals, tangents,
// bounding boxes; readModel leaves edge tables to Mesh::buildEdges)
// without a GL context; tinyobjloader and tinygltf
// only parse (the OBJ into its attribute and index lists, the GLB into its
// JSON and buffers); assimp runs to finished triangles with shared
// vertices, normals and tangents. All read the same file from disk each
// time, and every side is checked to find its triangles before it is
// timed. Beside them: the cost per triangle at a million against ten
// thousand, the peak memory of a child process reading the largest files
// (ours against the parser's own), and a glTF of 10.2 million triangles by
// reference against its budget of 50 ms and 64 MB.

#include "bench/BenchCase.h"
#include "model/Model.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include "bench/ModelPeers.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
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
    // Header and chunk headers stored in place (appending them one by one
    // sets off GCC 12's overflow warnings about vector growth).
    Bytes glb(12 + 8 + json.size() + 8 + bin.size());
    unsigned char* at = glb.data();
    storeLE32(at, 0x46546C67); // glTF
    storeLE32(at + 4, 2);
    storeLE32(at + 8, static_cast<uint32_t>(glb.size()));
    storeLE32(at + 12, static_cast<uint32_t>(json.size()));
    storeLE32(at + 16, 0x4E4F534A); // JSON
    at = std::copy(json.begin(), json.end(), at + 20);
    storeLE32(at, static_cast<uint32_t>(bin.size()));
    storeLE32(at + 4, 0x004E4942); // BIN
    std::copy(bin.begin(), bin.end(), at + 8);
    return scratch().write("grid" + std::to_string(side) + ".glb", glb);
}

size_t ourTriangles(const Model& model)
{
    size_t count = 0;
    for (const ModelMesh& mesh : model.meshes)
        for (const ModelPrimitive& primitive : mesh.primitives)
            count += static_cast<size_t>(primitive.mesh->numFaces);
    return count;
}

size_t assimpTriangles(const aiScene* scene)
{
    size_t count = 0;
    for (unsigned i = 0; i < scene->mNumMeshes; i++)
        count += scene->mMeshes[i]->mNumFaces;
    return count;
}

struct Format {
    const char* name;
    std::string (*write)(int side);
    const char* parser;
    size_t (*parse)(const std::string& path); // the parser's triangles
    double parserTarget;                      // least ours / parser
};

int sideFor(int triangles)
{
    return static_cast<int>(std::lround(std::sqrt(triangles / 2.0))) + 1;
}

using File = std::shared_ptr<Lazy<std::string>>;

File fileFor(const Format& format, int triangles)
{
    const int side = sideFor(triangles);
    const auto write = format.write;
    return lazy<std::string>([side, write] { return write(side); });
}

void addOurSide(const std::string& name, const std::string& side, const Work& work, double target, File file,
                size_t count)
{
    addSide(name, side, work, target, [file, count](benchmark::State& state) {
        const std::string& path = file->get();
        timeEach(state, [&] {
            std::unique_ptr<Model> model = readModel(path.c_str());
            return model != nullptr && ourTriangles(*model) == count;
        }, "readModel failed or lost triangles");
    });
}

// One case of a format: ours, the parser and assimp on the file write makes
// of the grid of about triangles triangles; the targets hold for the
// largest.
void addCase(const Format& format, int triangles)
{
    const int side = sideFor(triangles);
    const size_t count = size_t(2) * (side - 1) * (side - 1);
    const File file = fileFor(format, triangles);
    const Work work{ "face", double(count) };
    const std::string name = std::string(format.name) + " " + std::to_string(count) + " triangles";
    const bool largest = triangles >= 1000000;
    addOurSide(name, "ours", work, 0, file, count);
    const auto parse = format.parse;
    addSide(name, format.parser, work, largest ? format.parserTarget : 0, [file, count, parse](benchmark::State& state) {
        const std::string& path = file->get();
        timeEach(state, [&] { return parse(path) == count; }, "the parser failed or lost triangles");
    });
    addSide(name, "assimp", work, largest ? 2.0 : 0, [file, count](benchmark::State& state) {
        const std::string& path = file->get();
        timeEach(state, [&] {
            Assimp::Importer importer;
            const aiScene* scene = importer.ReadFile(path, assimpSteps);
            return scene != nullptr && assimpTriangles(scene) == count;
        }, "assimp failed or lost triangles");
    });
}

// Time per triangle at a million against ten thousand: flat within 1.5x.
void addFlatCase(const Format& format)
{
    const int big = 1000000, small = 10000;
    const size_t bigCount = size_t(2) * (sideFor(big) - 1) * (sideFor(big) - 1);
    const size_t smallCount = size_t(2) * (sideFor(small) - 1) * (sideFor(small) - 1);
    const std::string name = std::string(format.name) + " per triangle, " + std::to_string(bigCount) + " triangles";
    addOurSide(name, "ours", Work{ "face", double(bigCount) }, 0, fileFor(format, big), bigCount);
    addOurSide(name, "same at " + std::to_string(smallCount) + " triangles", Work{ "face", double(smallCount) }, 1 / 1.5,
               fileFor(format, small), smallCount);
}

// The peak resident memory of a child that reads the file (bench_model_peak),
// as the time of one iteration: the table's ratio is then the peer's peak
// over ours.
void measurePeak(benchmark::State& state, const std::string& reader, const std::string& path)
{
    for (auto _ : state) {
        const ProcessResult run = runProcess({ DEMOKIT_BENCH_MODEL_PEAK, reader, path });
        const size_t at = run.out.find("peak ");
        if (run.exitStatus != 0 || at == std::string::npos) {
            state.SkipWithError(("bench_model_peak failed: " + run.err).c_str());
            break;
        }
        state.SetIterationTime(std::atof(run.out.c_str() + at + 5) / 1024);
    }
}

void addPeakCase(const Format& format)
{
    const File file = fileFor(format, 1000000);
    const Work work{ "MB peak", 1, Clock::manual };
    const std::string name = std::string(format.name) + " peak memory, 1 million triangles";
    const std::string parser = format.parser;
    addSide(name, "ours", work, 0, [file](benchmark::State& state) { measurePeak(state, "ours", file->get()); });
    addSide(name, parser, work, 1 / 1.5,
            [file, parser](benchmark::State& state) { measurePeak(state, parser, file->get()); });
}

// A glTF of 100 nodes placing one mesh of 100 primitives that all draw one
// strip of 1020 triangles: its one mesh against a budget of 50 ms, and the
// child reading it against one of 64 MB.
std::string writeInstanced()
{
    std::string positions;
    for (int i = 0; i < 1022; ++i) {
        const float p[3] = { static_cast<float>(i / 2), static_cast<float>(i % 2), 0 };
        positions.append(reinterpret_cast<const char*>(p), sizeof p);
    }
    scratch().write("instanced.bin", positions);
    std::string primitives, nodes, roots;
    for (int i = 0; i < 100; ++i) {
        primitives += std::string(i ? "," : "") + "{\"attributes\":{\"POSITION\":0},\"mode\":5}";
        nodes += std::string(i ? "," : "") + "{\"mesh\":0,\"translation\":[0,0," + std::to_string(i) + "]}";
        roots += std::string(i ? "," : "") + std::to_string(i);
    }
    const std::string json =
        "{\"asset\":{\"version\":\"2.0\"},\"scene\":0,\"scenes\":[{\"nodes\":[" + roots + "]}],\"nodes\":[" + nodes
        + "],\"meshes\":[{\"primitives\":[" + primitives + "]}],\"buffers\":[{\"byteLength\":"
        + std::to_string(positions.size()) + ",\"uri\":\"instanced.bin\"}],\"bufferViews\":[{\"buffer\":0,\"byteLength\":"
        + std::to_string(positions.size())
        + "}],\"accessors\":[{\"bufferView\":0,\"componentType\":5126,\"count\":1022,\"type\":\"VEC3\","
          "\"min\":[0,0,0],\"max\":[510,1,0]}]}";
    return scratch().write("instanced.gltf", json);
}

void addInstancedCase()
{
    const auto file = lazy<std::string>(writeInstanced);
    const std::string name = "glTF 10.2 million triangles by reference";
    addSide(name, "ours", Work{ "file", 1 }, 0, [file](benchmark::State& state) {
        const std::string& path = file->get();
        timeEach(state, [&] {
            std::unique_ptr<Model> model = readModel(path.c_str());
            return model != nullptr && model->meshes.size() == 1 && model->nodes.size() == 100;
        }, "readModel failed");
    });
    addSide(name, "budget of 50 ms", Work{ "file", 1, Clock::manual }, 1, [](benchmark::State& state) {
        for (auto _ : state)
            state.SetIterationTime(0.05);
    });
    const std::string peak = "glTF 10.2 million triangles by reference, peak memory";
    addSide(peak, "ours", Work{ "MB peak", 1, Clock::manual }, 0,
            [file](benchmark::State& state) { measurePeak(state, "ours", file->get()); });
    addSide(peak, "budget of 64 MB", Work{ "MB peak", 1, Clock::manual }, 1, [](benchmark::State& state) {
        for (auto _ : state)
            state.SetIterationTime(64);
    });
}

} // namespace

int main(int argc, char** argv)
{
    const Format formats[] = { { "OBJ", writeGrid, "tinyobjloader", tinyobjTriangles, 1 / 1.3 },
                               { "GLB", writeGridGlb, "tinygltf", tinygltfTriangles, 1 / 2.0 } };
    for (const Format& format : formats)
        for (int triangles : { 1000, 10000, 100000, 1000000 })
            addCase(format, triangles);
    for (const Format& format : formats) {
        addFlatCase(format);
        addPeakCase(format);
    }
    addInstancedCase();
    return runBenchmarks(argc, argv);
}
