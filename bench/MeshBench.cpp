// Edge building and torus generation from a thousand to a million faces.
// Both should grow linearly with the face count: the reported complexity is
// the fit over the range.

#include "mesh/ShapeGenerators.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// A torus of about the given face count, twice as many sides as rings
// (2 x rings x sides faces).
Mesh* torusOfAbout(int64_t faces)
{
    const int32_t rings = static_cast<int32_t>(std::lround(std::sqrt(faces / 4.0)));
    return makeTorus(1, 3, rings, 2 * rings);
}

void buildEdges(benchmark::State& state)
{
    std::unique_ptr<Mesh> mesh(torusOfAbout(state.range(0)));
    for (auto _ : state) {
        mesh->buildEdges();
        benchmark::DoNotOptimize(mesh->edges);
    }
    state.SetComplexityN(mesh->numFaces);
    state.SetItemsProcessed(state.iterations() * mesh->numFaces);
}

// Vertices, faces, the orientation check and the mesh's own edge table and
// bounding box.
void makeTorus(benchmark::State& state)
{
    int32_t faces = 0;
    for (auto _ : state) {
        std::unique_ptr<Mesh> mesh(torusOfAbout(state.range(0)));
        faces = mesh->numFaces;
        benchmark::DoNotOptimize(mesh.get());
    }
    state.SetComplexityN(faces);
    state.SetItemsProcessed(state.iterations() * faces);
}

} // namespace

BENCHMARK(buildEdges)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(makeTorus)->RangeMultiplier(10)->Range(1000, 1000000)->Unit(benchmark::kMillisecond)->Complexity();

BENCHMARK_MAIN();
