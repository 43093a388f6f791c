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
#include <vector>

class FileData;

// Internal to the library (not installed).
namespace demokit::internal {

// Colour table of an indexed image: 256 groups, unfilled slots zero.
struct Palette {
    unsigned char entries[256][4] = {};

    // The whole table as one run of 1024 bytes, for filling it in one go.
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(entries); }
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

#if defined(__BYTE_ORDER__)
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the word shuffles assume little-endian");
#endif

inline uint64_t loadWord(const unsigned char* p)
{
    uint64_t word;
    memcpy(&word, p, 8);
    return word;
}

inline void storeWord(unsigned char* p, uint64_t word)
{
    memcpy(p, &word, 8);
}

// Blue, green, red triples. Into R, G, B triples (the hot path of 24-bit
// files) eight pixels move as three 64-bit words: output byte k takes input
// byte k + 2, k or k - 2 as k mod 3 is 0, 1 or 2, so each word is its own
// bytes and its neighbours' shifted by two, under three lane masks.
template <int N>
inline void bgrToPixels(const unsigned char* src, int count, unsigned char* dst)
{
    int i = 0;
    if constexpr (N == 3) {
        const uint64_t lanes036 = 0x00FF0000FF0000FFu;
        const uint64_t lanes147 = 0xFF0000FF0000FF00u;
        const uint64_t lanes25 = 0x0000FF0000FF0000u;
        for (; i + 8 <= count; i += 8, src += 24, dst += 24) {
            const uint64_t w0 = loadWord(src), w1 = loadWord(src + 8), w2 = loadWord(src + 16);
            storeWord(dst, (((w0 >> 16) | (w1 << 48)) & lanes036) | (w0 & lanes147)
                               | ((w0 << 16) & lanes25));
            storeWord(dst + 8, (((w1 >> 16) | (w2 << 48)) & lanes147) | (w1 & lanes25)
                                   | (((w1 << 16) | (w0 >> 48)) & lanes036));
            storeWord(dst + 16, ((w2 >> 16) & lanes25) | (w2 & lanes036)
                                    | (((w2 << 16) | (w1 >> 48)) & lanes147));
        }
    }
    for (; i < count; ++i, src += 3, dst += N) {
        const unsigned char b = src[0], g = src[1], r = src[2];
        dst[0] = r;
        dst[1] = g;
        dst[2] = b;
        if constexpr (N == 4)
            dst[3] = 255;
    }
}

// Blue, green, red, alpha quads. Into groups this swaps bytes 0 and 2 of
// each pixel, two pixels to a 64-bit word. Without KeepAlpha the fourth
// byte is only padding and every pixel comes out opaque.
template <int N, bool KeepAlpha = true>
inline void bgraToPixels(const unsigned char* src, int count, unsigned char* dst)
{
    int i = 0;
    if constexpr (N == 4) {
        const uint64_t opaque = KeepAlpha ? 0 : 0xFF000000FF000000u;
        for (; i + 2 <= count; i += 2, src += 8, dst += 8) {
            const uint64_t w = loadWord(src);
            storeWord(dst, (w & 0xFF00FF00FF00FF00u) | ((w >> 16) & 0x000000FF000000FFu)
                               | ((w << 16) & 0x00FF000000FF0000u) | opaque);
        }
    }
    for (; i < count; ++i, src += 4, dst += N) {
        const unsigned char b = src[0], g = src[1], r = src[2], a = src[3];
        dst[0] = r;
        dst[1] = g;
        dst[2] = b;
        if constexpr (N == 4)
            dst[3] = KeepAlpha ? a : 255;
    }
}

// A colour field of width bits (1 to 8) widened to a byte by repeating its
// bits from the top, so that 0 stays 0 and the largest value becomes 255.
inline unsigned char widenBits(unsigned value, int width)
{
    unsigned wide = 0;
    int filled = 0;
    for (; filled < 8; filled += width)
        wide = (wide << width) | value;
    return static_cast<unsigned char>(wide >> (filled - 8));
}

// One channel of a pixel word given by a bit mask (16 to 32-bit BMP and DDS
// pixels): the byte of word w is levels[(w >> shift) & mask]. A field of n
// bits is widened as a GPU's UNORM conversion does it, value v becoming
// round(v x 255 / (2^n - 1)) to nearest, so a 5-bit 30 gives 247 (246.77)
// and the largest value 255. A field wider than 16 bits keeps its top 16
// first, which keeps the table small and moves no value by more than one.
struct MaskChannel {
    int shift = 0;
    uint32_t mask = 0;
    std::vector<unsigned char> levels; // mask + 1 entries
};

// The channel of the run of set bits that starts at mask's lowest set bit,
// within pixels of pixelBits bits (mask bits above them are dropped). A
// mask of no bits gives absent for every pixel.
MaskChannel maskChannel(uint32_t mask, int pixelBits, unsigned char absent);

// Whether mask is one run of set bits inside a pixel of pixelBits bits
// (0 included), the masks whose meaning is not in doubt.
bool isOneRun(uint32_t mask, int pixelBits);

// Bytes of a stored row of width pixels of bitsPerPixel bits, padded to a
// multiple of alignment bytes (1 for unpadded rows).
inline uint64_t rowStride(uint64_t width, unsigned bitsPerPixel, unsigned alignment)
{
    const uint64_t bytes = (width * bitsPerPixel + 7) / 8;
    return (bytes + alignment - 1) / alignment * alignment;
}

// One index byte per pixel.
template <int N>
inline void indexedToPixels(const unsigned char* src, int count, const Palette& palette,
                            unsigned char* dst)
{
    for (int i = 0; i < count; ++i, dst += N)
        memcpy(dst, palette.entries[src[i]], N);
}

} // namespace demokit::internal
