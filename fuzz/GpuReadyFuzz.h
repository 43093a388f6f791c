#pragma once

// A decoder of GPU-ready images over arbitrary bytes: an image it gives
// must be whole, its block holding every level, layer and face at the
// offsets the upload will read, all inside the data.

#include "fuzz/DecoderFuzz.h"
#include "system/DecodeLimit.h"

#include <cstdint>

inline void fuzzGpuReadyDecoder(TextureLoader& loader, const unsigned char* bytes, size_t size)
{
    // A few bytes of Zstandard or run-length data may rightly ask for the
    // whole default limit; a smaller one keeps the fuzzer's memory limit
    // for what the decoders get wrong.
    setDecodeLimit(uint64_t(64) << 20);
    const std::unique_ptr<FileData> file = fuzzFile(bytes, size);
    Texture* loaded = loader.load(file.get());
    if (!loaded)
        return;
    if (!loaded->isGpuReady() || !loaded->getData())
        std::abort();
    const auto* image = static_cast<CompressedTexture*>(loaded);
    const int levels = image->getLevels();
    if (levels < 1)
        std::abort();
    const uint64_t last = image->getImageOffset(levels - 1, image->getLayers() - 1, image->getFaces() - 1)
                        + image->getImageSize(levels - 1);
    if (last != image->getDataSize())
        std::abort();
    // Every byte is read, so that the sanitizers see any that were left
    // unwritten or lie outside the block.
    unsigned sum = 0;
    for (uint64_t i = 0; i < image->getDataSize(); ++i)
        sum += image->getData()[i];
    volatile unsigned keep = sum;
    (void)keep;
    delete loaded;
}
