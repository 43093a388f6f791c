#pragma once

// Truevision TGA: colour-mapped, true-colour and grey-scale images (types 1,
// 2, 3) and their run-length forms (9, 10, 11), 8/15/16/24/32 bits per pixel.
// Gives 4 components for 32-bit pixels or the 32-bit colour-map entries of a
// colour-mapped image, else 3; row 0 of the image is the bottom of the
// picture whatever the file's order. A colour map is skipped in the types
// that do not index it, and honoured from its first-entry index in those
// that do.

#include "image/TextureLoader.h"

class TgaLoader : public TextureLoader {
public:
    Texture* load(FileData* file) override;
};
