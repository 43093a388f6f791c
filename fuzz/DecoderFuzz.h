#pragma once

// One decoder over arbitrary bytes, handed over as loadImage hands a file:
// a FileData with its cursor at the start. A decoded image must be whole:
// pixels present and a component count an image can have (1, 3 or 4).

#include "files/FileData.h"
#include "texture/Texture.h"
#include "texture/TextureLoader.h"

#include <cstdlib>
#include <cstring>

inline void fuzzDecoder(TextureLoader& loader, const unsigned char* bytes, size_t size)
{
    unsigned char* block = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(block, bytes, size);
    FileData file(block, static_cast<int>(size));
    Texture* image = loader.load(&file);
    if (image) {
        const int n = image->getNumComponents();
        if (!image->getData() || (n != 1 && n != 3 && n != 4) || image->getBytesPerLine() != image->getWidth() * n)
            std::abort();
        delete image;
    }
}
