#pragma once

// Pieces shared by the decoders, which convert a picture a whole row at a
// time: straight into the image's row where the file's rows map onto them,
// or into a row of 4-byte R, G, B, A groups for Texture::setRow where runs
// cross rows. The converters write N bytes per pixel: N = 4 gives R, G, B, A
// (alpha 255 where the source has none), N = 3 gives R, G, B (any alpha
// dropped). They are templates so that each pixel costs a few loads and
// stores, without calls or branches.

#include <cstdint>
#include <cstring>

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

// Blue, green, red triples. Each pixel is read whole before it is written,
// which leaves the compiler free to schedule the loads and stores.
template <int N>
inline void bgrToPixels(const unsigned char* src, int count, unsigned char* dst)
{
    for (int i = 0; i < count; ++i, src += 3, dst += N) {
        const unsigned char b = src[0], g = src[1], r = src[2];
        dst[0] = r;
        dst[1] = g;
        dst[2] = b;
        if constexpr (N == 4)
            dst[3] = 255;
    }
}

// Blue, green, red, alpha quads. Into groups this is a swap of bytes 0 and 2
// of each little-endian word, which compilers turn into vector code.
template <int N>
inline void bgraToPixels(const unsigned char* src, int count, unsigned char* dst)
{
    if constexpr (N == 4) {
        for (int i = 0; i < count; ++i, src += 4, dst += 4) {
            uint32_t v;
            memcpy(&v, src, 4);
            v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
            memcpy(dst, &v, 4);
        }
    } else {
        for (int i = 0; i < count; ++i, src += 4, dst += 3) {
            const unsigned char b = src[0], g = src[1], r = src[2];
            dst[0] = r;
            dst[1] = g;
            dst[2] = b;
        }
    }
}

// One index byte per pixel.
template <int N>
inline void indexedToPixels(const unsigned char* src, int count, const Palette& palette,
                            unsigned char* dst)
{
    for (int i = 0; i < count; ++i, dst += N)
        memcpy(dst, palette.entries[src[i]], N);
}
