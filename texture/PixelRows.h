#pragma once

// Pieces shared by the decoders that gather a picture a row at a time as
// 4-byte R, G, B, A groups for Texture::setRow. Whole rows are converted in
// one call, so the per-pixel work is a few loads and stores.

#include <cstdint>

class FileData;

// Colour table of an indexed image: 256 groups, unfilled slots zero.
struct Palette {
    unsigned char entries[256][4] = {};
};

// The next count bytes at the cursor, which moves past them; null (cursor
// unchanged) when fewer remain. Lets a decoder check a whole row or block
// against the end of the data once instead of byte by byte.
const unsigned char* takeBytes(FileData& file, int64_t count);

// One row of 4-byte groups, cleared. pixels is null when the allocation
// failed; the decoder then gives no image.
class RowBuffer {
public:
    explicit RowBuffer(int width);
    ~RowBuffer();
    RowBuffer(const RowBuffer&) = delete;
    RowBuffer& operator=(const RowBuffer&) = delete;

    unsigned char* pixels;
};

// Blue, green, red triples -> opaque groups.
void bgrToRgba(const unsigned char* src, int count, unsigned char* dst);
// Blue, green, red, alpha quads -> groups.
void bgraToRgba(const unsigned char* src, int count, unsigned char* dst);
// One index byte per pixel -> its palette group.
void indexedToRgba(const unsigned char* src, int count, const Palette& palette,
                   unsigned char* dst);
