#pragma once

// Windows bitmaps with the 40-byte information header: 1, 2, 4 and 8-bit
// palette images (uncompressed, or run-length encoded with 8 or 4-bit
// indices), 24 and 32-bit true colour. Gives 4 components for 32 bits, else
// 3; rows are stored bottom first, as in the file. Top-down bitmaps
// (negative height) are refused.

#include "texture/TextureLoader.h"

class BmpLoader : public TextureLoader {
public:
    Texture* load(FileData* file) override;
};
