#include "image/BmpLoader.h"

#include "files/FileData.h"
#include "system/Bytes.h"
#include "system/DecodeLimit.h"
#include "image/PixelRows.h"
#include "image/Texture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace demokit::internal;

namespace {

const int fileHeaderSize = 14;
// The bit masks follow a 40-byte information header, and the larger
// headers hold them at the same place: red, green, blue, then alpha.
const int maskOffset = 54;
// The most pixels one run-length code draws.
const int maxRunPixels = 255;

enum Compression {
    uncompressed = 0,
    runLength8 = 1,
    runLength4 = 2,
    bitFields = 3,
    alphaBitFields = 6,
};

enum { red, green, blue, alpha };
const uint32_t plainMasks16[4] = {0x7C00, 0x03E0, 0x001F, 0};
const uint32_t plainMasks32[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0};
const uint32_t fourthByte = 0xFF000000;

// What the headers say, checked: the picture's size and row order, how its
// pixels are stored, where the palette lies and how many entries it has.
struct Layout {
    int width = 0;
    int height = 0;
    bool topDown = false;
    int bits = 0;
    uint32_t compression = uncompressed;
    uint32_t dataOffset = 0;
    int64_t paletteStart = 0;
    int paletteEntries = 0;
    int entrySize = 4;
    // Red, green, blue, alpha for 16 and 32 bits; alpha 0 when there is none.
    uint32_t masks[4] = {};
};

bool knownInfoSize(uint32_t size)
{
    switch (size) {
    case 12: case 16: case 40: case 52: case 56: case 64: case 108: case 124: return true;
    default: return false;
    }
}

// The OS/2 2.x headers number their compressions differently past 2: 3 is
// Huffman and 4 RLE24 there, both refused; in the Windows headers 3 and 6
// are bit masks, 4 and 5 JPEG and PNG payloads, also refused.
bool knownCompression(uint32_t infoSize, uint32_t compression)
{
    if (compression <= runLength4)
        return true;
    const bool os2 = infoSize == 16 || infoSize == 64;
    return !os2 && (compression == bitFields || compression == alphaBitFields);
}

bool readLayout(FileData& file, Layout& layout)
{
    const int length = file.getLength();
    if (length < fileHeaderSize + 4)
        return false;
    const unsigned char* bytes = file.getPtr(0);
    const uint32_t infoSize = loadLE32(bytes + 14);
    if (loadLE16(bytes) != 0x4D42 || !knownInfoSize(infoSize)
        || static_cast<uint32_t>(length) < fileHeaderSize + infoSize)
        return false;
    const unsigned char* info = bytes + fileHeaderSize;
    layout.dataOffset = loadLE32(bytes + 10);

    int64_t width, height;
    int planes;
    uint32_t coloursUsed = 0;
    if (infoSize == 12) {
        width = loadLE16(info + 4);
        height = loadLE16(info + 6);
        planes = loadLE16(info + 8);
        layout.bits = loadLE16(info + 10);
        layout.entrySize = 3;
    } else {
        width = static_cast<int32_t>(loadLE32(info + 4));
        height = static_cast<int32_t>(loadLE32(info + 8));
        planes = loadLE16(info + 12);
        layout.bits = loadLE16(info + 14);
        if (infoSize >= 40) {
            layout.compression = loadLE32(info + 16);
            coloursUsed = loadLE32(info + 32);
        }
    }
    const int bits = layout.bits;
    const uint32_t compression = layout.compression;
    if (planes != 1 || !knownCompression(infoSize, compression))
        return false;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    // A run-length stream only makes sense with the index size it encodes,
    // and bit masks only with pixels of 16 or 32 bits.
    const bool fields = compression == bitFields || compression == alphaBitFields;
    if ((compression == runLength8 && bits != 8) || (compression == runLength4 && bits != 4)
        || (fields && bits != 16 && bits != 32))
        return false;
    // A negative height stores the top row first; run-length streams have
    // no such form.
    layout.topDown = height < 0;
    height = std::abs(height);
    if (width <= 0 || height == 0 || height > INT32_MAX
        || (layout.topDown && compression != uncompressed && !fields))
        return false;
    layout.width = static_cast<int>(width);
    layout.height = static_cast<int>(height);

    layout.paletteStart = fileHeaderSize + infoSize;
    if (fields) {
        const int count = compression == alphaBitFields || infoSize >= 56 ? 4 : 3;
        const int end = maskOffset + 4 * count;
        if (length < end)
            return false;
        for (int i = 0; i < count; ++i)
            layout.masks[i] = loadLE32(bytes + maskOffset + 4 * i);
        layout.paletteStart = std::max<int64_t>(layout.paletteStart, end);
    } else if (bits == 16 || bits == 32) {
        memcpy(layout.masks, bits == 16 ? plainMasks16 : plainMasks32, sizeof layout.masks);
    }

    if (bits <= 8) {
        int entries = 1 << bits;
        if (coloursUsed > 0 && coloursUsed < static_cast<uint32_t>(entries))
            entries = static_cast<int>(coloursUsed);
        // The pixels start where the palette ends, whatever the count says.
        const int64_t end = layout.paletteStart + static_cast<int64_t>(entries) * layout.entrySize;
        if (layout.dataOffset >= layout.paletteStart && layout.dataOffset < end)
            entries = static_cast<int>((layout.dataOffset - layout.paletteStart) / layout.entrySize);
        layout.paletteEntries = entries;
    }
    return true;
}

// False for a mask that is not one run of bits inside the pixel.
bool makeChannel(uint32_t mask, int bits, unsigned char absent, MaskChannel& channel)
{
    if (!isOneRun(mask, bits))
        return false;
    channel = maskChannel(mask, bits, absent);
    return true;
}

// Pixel words of Bytes little-endian bytes through their masks.
template <int Bytes, int N>
void fieldsToPixels(const unsigned char* src, int count, const MaskChannel* channels, unsigned char* dst)
{
    for (int i = 0; i < count; ++i, src += Bytes, dst += N) {
        const uint32_t word = Bytes == 2 ? loadLE16(src) : loadLE32(src);
        for (int c = 0; c < N; ++c)
            dst[c] = channels[c].levels[(word >> channels[c].shift) & channels[c].mask];
    }
}

// Palette entries blue, green, red, reserved -> opaque groups.
void bgrxToRgba(const unsigned char* src, int count, unsigned char* dst)
{
    for (int i = 0; i < count; ++i, src += 4, dst += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = 255;
    }
}

// Indices of Bits (1, 2 or 4) packed into bytes, the leftmost pixel in the
// high bits.
template <int Bits, int N>
void packedToPixels(const unsigned char* src, int count, const Palette& palette, unsigned char* dst)
{
    constexpr int perByte = 8 / Bits;
    constexpr unsigned mask = (1u << Bits) - 1;
    for (int i = 0; i < count; ++i, dst += N) {
        const int shift = 8 - Bits * (i % perByte + 1);
        memcpy(dst, palette.entries[(src[i / perByte] >> shift) & mask], N);
    }
}

// Whether any 32-bit pixel has a bit set under mask, which the colours
// leave free: writers that do not mean alpha leave such bits zero.
bool anyBitsUnder(uint32_t mask, const unsigned char* src, int64_t stride, int width, int height)
{
    for (int y = 0; y < height; ++y, src += stride) {
        for (int x = 0; x < width; ++x) {
            if (loadLE32(src + 4 * x) & mask)
                return true;
        }
    }
    return false;
}

// Each row of the file becomes one row of the image, converted in place.
void decodeUncompressed(const unsigned char* src, const Layout& layout, const Palette& palette,
                        const MaskChannel* channels, Texture& image)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    const int64_t stride = static_cast<int64_t>(rowStride(width, layout.bits, 4));
    const bool wide = image.getNumComponents() == 4;
    // Bytes in blue, green, red (, alpha) order have a faster road.
    const uint32_t* masks = layout.masks;
    const bool bgr32 = masks[red] == plainMasks32[red] && masks[green] == plainMasks32[green]
                       && masks[blue] == plainMasks32[blue]
                       && (masks[alpha] == 0 || masks[alpha] == fourthByte);
    for (int n = 0; n < height; ++n, src += stride) {
        const int y = layout.topDown ? height - 1 - n : n;
        unsigned char* dst = image.getData() + static_cast<size_t>(y) * image.getBytesPerLine();
        switch (layout.bits) {
        case 1: packedToPixels<1, 3>(src, width, palette, dst); break;
        case 2: packedToPixels<2, 3>(src, width, palette, dst); break;
        case 4: packedToPixels<4, 3>(src, width, palette, dst); break;
        case 8: indexedToPixels<3>(src, width, palette, dst); break;
        case 16:
            if (wide)
                fieldsToPixels<2, 4>(src, width, channels, dst);
            else
                fieldsToPixels<2, 3>(src, width, channels, dst);
            break;
        case 24: bgrToPixels<3>(src, width, dst); break;
        default:
            if (!bgr32)
                fieldsToPixels<4, 4>(src, width, channels, dst);
            else if (masks[alpha])
                bgraToPixels<4>(src, width, dst);
            else
                bgraToPixels<4, false>(src, width, dst);
            break;
        }
    }
}

// The run-length codes of both index sizes. Positions past the row are
// clamped to its end, where every pixel is dropped, and rows past the
// picture to its height, where nothing is stored; the image starts all zero,
// so rows the stream skips or never reaches stay black. Only the written
// part of the row buffer is cleared after a row, so that a stream of line
// ends in a very wide picture costs no more than the pixels it writes.
bool decodeRunLength(FileData& file, int bits, const Palette& palette, Texture& image,
                     unsigned char* row)
{
    const int height = image.getHeight();
    const int rowWidth = image.getWidth();
    int x = 0;
    int y = 0;
    int written = 0;
    const auto moveToRow = [&](int next) {
        image.setRow(y, row);
        memset(row, 0, static_cast<size_t>(written) * 4);
        written = 0;
        y = std::min(next, height);
    };
    for (;;) {
        const int count = file.getByte();
        if (count < 0)
            return false;
        if (count > 0) {
            const int value = file.getByte();
            if (value < 0)
                return false;
            const int n = std::min(count, rowWidth - x);
            unsigned char* dst = row + static_cast<size_t>(x) * 4;
            if (bits == 8) {
                for (int i = 0; i < n; ++i)
                    memcpy(dst + i * 4, palette.entries[value], 4);
            } else {
                for (int i = 0; i < n; ++i)
                    memcpy(dst + i * 4, palette.entries[i & 1 ? value & 0x0F : value >> 4], 4);
            }
            x += n;
            written = x;
            continue;
        }
        const int escape = file.getByte();
        if (escape < 0)
            return false;
        if (escape == 0) {
            moveToRow(y + 1);
            x = 0;
        } else if (escape == 1) {
            // Writers need not end the last row before the end of the
            // bitmap; its pixels count all the same.
            image.setRow(y, row);
            return true;
        } else if (escape == 2) {
            const int dx = file.getByte();
            const int dy = file.getByte();
            if (dx < 0 || dy < 0)
                return false;
            if (dy > 0)
                moveToRow(y + dy);
            x = std::min(x + dx, rowWidth);
        } else {
            // Absolute runs keep their codes 16-bit aligned with a padding byte.
            const int bytes = bits == 8 ? escape : (escape + 1) / 2;
            const unsigned char* src = takeBytes(file, bytes + (bytes & 1));
            if (!src)
                return false;
            const int n = std::min(escape, rowWidth - x);
            unsigned char* dst = row + static_cast<size_t>(x) * 4;
            if (bits == 8)
                indexedToPixels<4>(src, n, palette, dst);
            else
                packedToPixels<4, 4>(src, n, palette, dst);
            x += n;
            written = x;
        }
    }
}

} // namespace

Texture* BmpLoader::load(FileData* file)
{
    Layout layout;
    if (!readLayout(*file, layout))
        return nullptr;

    // Entries past the palette's end stay zero: black.
    Palette palette;
    if (layout.bits <= 8) {
        file->seekAbs(static_cast<int>(layout.paletteStart));
        const unsigned char* entries =
            takeBytes(*file, static_cast<int64_t>(layout.paletteEntries) * layout.entrySize);
        if (!entries)
            return nullptr;
        if (layout.entrySize == 3)
            bgrToPixels<4>(entries, layout.paletteEntries, palette.bytes());
        else
            bgrxToRgba(entries, layout.paletteEntries, palette.bytes());
    }
    MaskChannel channels[4];
    if (layout.bits == 16 || layout.bits == 32) {
        for (int c = 0; c < 4; ++c)
            if (!makeChannel(layout.masks[c], layout.bits, c == alpha ? 255 : 0, channels[c]))
                return nullptr;
    }
    if (layout.dataOffset > static_cast<uint32_t>(file->getLength()))
        return nullptr;
    file->seekAbs(static_cast<int>(layout.dataOffset));

    // Uncompressed rows must all be in the file; taking them before
    // allocating keeps a forged header from reserving memory for nothing.
    const bool runLength =
        layout.compression == runLength8 || layout.compression == runLength4;
    const unsigned char* rows = nullptr;
    if (!runLength) {
        const int64_t stride = static_cast<int64_t>(rowStride(layout.width, layout.bits, 4));
        if (stride > (file->getLength() - file->seekCur(0)) / layout.height)
            return nullptr;
        rows = takeBytes(*file, stride * layout.height);
        if (!rows)
            return nullptr;
        // Without an alpha mask the fourth byte of 32-bit pixels is alpha
        // only where some pixel uses it; most writers leave it zero.
        const uint32_t colours = layout.masks[red] | layout.masks[green] | layout.masks[blue];
        if (layout.bits == 32 && !layout.masks[alpha] && !(colours & fourthByte)
            && anyBitsUnder(fourthByte, rows, stride, layout.width, layout.height)) {
            layout.masks[alpha] = fourthByte;
            makeChannel(fourthByte, 32, 255, channels[alpha]);
        }
    }

    const int64_t pixels = static_cast<int64_t>(layout.width) * layout.height;
    // Every pixel a run-length stream does not draw stays black, and its
    // best code draws 255 pixels with 2 bytes: a picture larger than that
    // would be mostly the fill, so it is refused before it is allocated.
    if (runLength && pixels > static_cast<int64_t>(file->getLength() - file->seekCur(0)) * maxRunPixels / 2)
        return nullptr;
    const int components = layout.bits == 32 || (layout.bits == 16 && layout.masks[alpha]) ? 4 : 3;
    if (!withinDecodeLimit(static_cast<uint64_t>(pixels) * components, file->getRequestedName().c_str()))
        return nullptr;
    std::unique_ptr<Texture> image(new Texture(layout.width, layout.height, components));
    if (!image->getData())
        return nullptr;
    if (!runLength) {
        decodeUncompressed(rows, layout, palette, channels, *image);
        return image.release();
    }

    RowBuffer row(layout.width);
    if (!row.pixels)
        return nullptr;
    memset(image->getData(), 0, static_cast<size_t>(image->getBytesPerLine()) * layout.height);
    if (!decodeRunLength(*file, layout.bits, palette, *image, row.pixels))
        return nullptr;
    return image.release();
}
