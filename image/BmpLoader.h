#pragma once

// Windows and OS/2 bitmaps with information headers of 12 bytes (OS/2 1.x,
// Windows 2.x), 16 and 64 bytes (OS/2 2.x), 40, 52, 56, 108 (V4) and 124
// (V5) bytes: 1, 2, 4 and 8-bit palette images (uncompressed, or run-length
// encoded with 8 or 4-bit indices), 16 and 32-bit pixels with bit masks
// (5-5-5 and 8-8-8 without them), 24-bit true colour. Gives 4 components for
// 32 bits and for 16 bits with an alpha mask, else 3; row 0 is the bottom of
// the picture whether the file stores it first or, with a negative height,
// last. Compressed payloads (JPEG, PNG, OS/2 Huffman and RLE24) are refused.

#include "image/TextureLoader.h"

class BmpLoader : public TextureLoader {
public:
    Texture* load(FileData* file) override;
};
