// Reads one model file the way the model bench's side does, so that the
// bench can take the whole process's peak resident memory:
//
//   bench_model_peak ours|tinyobjloader|tinygltf FILE
//
// prints "peak KiB" (its own peak resident memory, Linux's VmHWM, which
// unlike getrusage's maximum starts afresh at exec and so holds nothing of
// the bench that started it) and exits 0 when the reader found triangles,
// 1 otherwise.

#include "bench/ModelPeers.h"
#include "model/Model.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

int finish(bool found)
{
    long kib = -1;
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "VmHWM: %ld kB", &kib) == 1)
                break;
        std::fclose(status);
    }
    std::printf("peak %ld\n", kib);
    return found && kib > 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_model_peak ours|tinyobjloader|tinygltf FILE\n");
        return 2;
    }
    if (std::strcmp(argv[1], "ours") == 0)
        return finish(readModel(argv[2]) != nullptr);
    if (std::strcmp(argv[1], "tinyobjloader") == 0)
        return finish(tinyobjTriangles(argv[2]) > 0);
    if (std::strcmp(argv[1], "tinygltf") == 0)
        return finish(tinygltfTriangles(argv[2]) > 0);
    std::fprintf(stderr, "no reader %s\n", argv[1]);
    return 2;
}
