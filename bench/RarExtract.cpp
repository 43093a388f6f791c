// Our side of the whole-process RAR comparison: extracts one entry of an
// archive into a file, as unar does.
//   bench_rar_extract ARCHIVE ENTRY OUTPUT

#include "rar/RarArchive.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ARCHIVE ENTRY OUTPUT\n", argv[0]);
        return 2;
    }
    unsigned char* block = nullptr;
    uint32_t size = 0;
    if (!rarExtractToMemory(&block, &size, argv[2], argv[1], "")) {
        std::fprintf(stderr, "cannot extract %s from %s\n", argv[2], argv[1]);
        return 1;
    }
    FILE* out = std::fopen(argv[3], "wb");
    const bool written = out && std::fwrite(block, 1, size, out) == size;
    const bool closed = out && std::fclose(out) == 0;
    std::free(block);
    if (!written || !closed) {
        std::fprintf(stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
