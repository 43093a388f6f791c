#pragma once

// One decoder over arbitrary bytes, handed over as loadImage hands a file:
// a FileData with its cursor at the start. A decoded image must be whole:
// pixels present and a component count an image can have (1, 3 or 4; 1 to
// 4 for GPU-ready images, whose levels must add up to their data). Every
// image that can be turned over is, twice, and must come back as it was.

#include "files/FileData.h"
#include "image/RowOrder.h"
#include "image/Texture.h"
#include "image/TextureLoader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

// The bytes in a FileData block of exactly their length.
inline std::unique_ptr<FileData> fuzzFile(const unsigned char* bytes, size_t size)
{
    unsigned char* block = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(block, bytes, size);
    return std::make_unique<FileData>(block, static_cast<int>(size));
}

inline void fuzzDecoder(TextureLoader& loader, const unsigned char* bytes, size_t size)
{
    const std::unique_ptr<FileData> file = fuzzFile(bytes, size);
    Texture* image = loader.load(file.get());
    if (image) {
        const int n = image->getNumComponents();
        // A GPU-ready image holds every level of every layer and face, and
        // may have two channels.
        const auto* gpu = dynamic_cast<const CompressedTexture*>(image);
        if (image->isGpuReady()) {
            if (!gpu || !image->getData() || n < 1 || n > 4
                || gpu->getDataSize() != gpu->getImageOffset(gpu->getLevels(), 0, 0))
                std::abort();
        } else if (!image->getData() || (n != 1 && n != 3 && n != 4)
                   || image->getBytesPerLine() != image->getWidth() * n) {
            std::abort();
        }
        if (canFlipRows(*image)) {
            const size_t size = gpu ? static_cast<size_t>(gpu->getDataSize())
                                    : static_cast<size_t>(image->getBytesPerLine()) * static_cast<size_t>(image->getHeight());
            const std::vector<unsigned char> before(image->getData(), image->getData() + size);
            const bool topRowFirst = image->isTopRowFirst();
            if (!flipRows(*image) || image->isTopRowFirst() == topRowFirst || !flipRows(*image)
                || !std::equal(before.begin(), before.end(), image->getData()))
                std::abort();
        }
        delete image;
    }
}
