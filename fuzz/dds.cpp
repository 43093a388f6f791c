// The DDS reader over arbitrary bytes: the 2D decoder, the cube-map reading
// and the volume reading.

#include "fuzz/DecoderFuzz.h"
#include "image/DdsLoader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    DdsLoader loader;
    fuzzDecoder(loader, bytes, size);

    // fuzzDecoder frees its own copy of the bytes on return, so the two readings below share a
    // second one.
    const std::unique_ptr<FileData> file = fuzzFile(bytes, size);
    Texture* faces[6];
    // The array starts uninitialised, so its pointers are read only after success.
    if (DdsLoader::loadCubeMap(file.get(), faces)) {
        for (Texture* face : faces) {
            // A null face is accepted, and delete ignores it; a face without pixels aborts.
            if (face && !face->getData())
                std::abort();
            delete face;
        }
    }

    int width = 0, height = 0, depth = 0, numComponents = 0;
    unsigned char* voxels = DdsLoader::loadVolume(file.get(), width, height, depth, numComponents);
    // Two channels abort here, though fuzzDecoder lets GPU-ready images have them.
    if (voxels && numComponents != 1 && numComponents != 3 && numComponents != 4)
        std::abort();
    std::free(voxels);
    return 0;
}
