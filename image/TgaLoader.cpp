#include "image/TgaLoader.h"

#include "files/FileData.h"
#include "system/Bytes.h"
#include "system/DecodeLimit.h"
#include "image/PixelRows.h"
#include "image/Texture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

using namespace demokit::internal;

namespace {

const int headerSize = 18;
const int maxPacketPixels = 128;

// Little-endian 5-5-5 words, bit 15 ignored: always opaque.
template <int N>
void rgb555ToPixels(const unsigned char* src, int count, unsigned char* dst)
{
    for (int i = 0; i < count; ++i, src += 2, dst += N) {
        const unsigned w = loadLE16(src);
        dst[0] = widenBits((w >> 10) & 0x1F, 5);
        dst[1] = widenBits((w >> 5) & 0x1F, 5);
        dst[2] = widenBits(w & 0x1F, 5);
        if constexpr (N == 4)
            dst[3] = 255;
    }
}

// Pixels are decoded by depth alone: 8 bits index the palette (a colour map
// or the grey ramp), 15/16 bits are colour words even in a grey-scale file.
template <int N>
void convertPixels(int depth, const unsigned char* src, int count, const Palette& palette,
                   unsigned char* dst)
{
    switch (depth) {
    case 8: indexedToPixels<N>(src, count, palette, dst); break;
    case 15:
    case 16: rgb555ToPixels<N>(src, count, dst); break;
    case 24: bgrToPixels<N>(src, count, dst); break;
    default: bgraToPixels<N>(src, count, dst); break;
    }
}

// Fills the palette from the colour map at the cursor and steps past it.
// Entry k of the map is the colour of index first + k; only indices below
// 256 have a slot, and the rest of the map must still be in the file.
// Indices outside the map keep their zero slots: black. False when the map
// runs past the end of the data.
bool readColourMap(FileData& file, int first, int length, int entrySize, Palette& palette)
{
    int entryBytes = 0;
    switch (entrySize) {
    case 15:
    case 16: entryBytes = 2; break;
    case 24: entryBytes = 3; break;
    case 32: entryBytes = 4; break;
    default: return true;
    }
    const unsigned char* map = takeBytes(file, static_cast<int64_t>(length) * entryBytes);
    if (!map)
        return false;
    const int used = std::max(0, std::min(length, 256 - first));
    unsigned char* dst = palette.entries[std::min(first, 255)];
    switch (entryBytes) {
    case 2: rgb555ToPixels<4>(map, used, dst); break;
    case 3: bgrToPixels<4>(map, used, dst); break;
    default: bgraToPixels<4>(map, used, dst); break;
    }
    return true;
}

// Each row of the file becomes one row of the image, converted in place.
void decodeUncompressed(const unsigned char* src, int depth, const Palette& palette,
                        Texture& image, bool topFirst)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    const int rowBytes = width * ((depth + 7) / 8);
    const auto convert = image.getNumComponents() == 4 ? convertPixels<4> : convertPixels<3>;
    for (int n = 0; n < height; ++n, src += rowBytes) {
        const int y = topFirst ? height - 1 - n : n;
        convert(depth, src, width, palette,
                image.getData() + static_cast<size_t>(y) * image.getBytesPerLine());
    }
}

// Gathers rows from run-length packets, which may run on across rows. The
// decode ends as soon as the last row is stored, even inside a packet.
bool decodeRunLength(FileData& file, int depth, const Palette& palette, Texture& image,
                     bool topFirst, unsigned char* row)
{
    const int width = image.getWidth();
    const int height = image.getHeight();
    const int bytesPerPixel = (depth + 7) / 8;
    int x = 0;
    int n = 0;
    while (n < height && width > 0) {
        const int packet = file.getByte();
        if (packet < 0)
            return false;
        int count = (packet & 0x7F) + 1;
        unsigned char repeated[4];
        if (packet & 0x80) {
            const unsigned char* value = takeBytes(file, bytesPerPixel);
            if (!value)
                return false;
            convertPixels<4>(depth, value, 1, palette, repeated);
        }
        while (count > 0 && n < height) {
            const int k = std::min(count, width - x);
            unsigned char* dst = row + static_cast<size_t>(x) * 4;
            if (packet & 0x80) {
                for (int i = 0; i < k; ++i)
                    memcpy(dst + i * 4, repeated, 4);
            } else {
                const unsigned char* src = takeBytes(file, static_cast<int64_t>(k) * bytesPerPixel);
                if (!src)
                    return false;
                convertPixels<4>(depth, src, k, palette, dst);
            }
            x += k;
            count -= k;
            if (x == width) {
                image.setRow(topFirst ? height - 1 - n : n, row);
                x = 0;
                ++n;
            }
        }
    }
    return true;
}

} // namespace

Texture* TgaLoader::load(FileData* file)
{
    if (file->getLength() < headerSize)
        return nullptr;
    const unsigned char* header = file->getPtr(0);
    const int idLength = header[0];
    const bool mapIncluded = header[1] == 1;
    const int type = header[2];
    const int firstEntry = loadLE16(header + 3);
    const int mapLength = loadLE16(header + 5);
    const int entrySize = header[7];
    const int width = loadLE16(header + 12);
    const int height = loadLE16(header + 14);
    const int depth = header[16];
    const bool topFirst = (header[17] & 0x20) != 0;

    const bool colourMapped = type == 1 || type == 9;
    const bool runLength = type >= 9;
    if (!(colourMapped || type == 2 || type == 3 || type == 10 || type == 11))
        return nullptr;
    if (depth != 8 && depth != 15 && depth != 16 && depth != 24 && depth != 32)
        return nullptr;

    file->seekAbs(0);
    if (!takeBytes(*file, headerSize + idLength))
        return nullptr;
    Palette palette;
    if (colourMapped) {
        if (!readColourMap(*file, firstEntry, mapLength, entrySize, palette))
            return nullptr;
    } else {
        // A true-colour or grey picture may carry a colour map it does not
        // use; its pixels follow the map. 8-bit pixels are grey levels.
        if (mapIncluded && !takeBytes(*file, static_cast<int64_t>(mapLength) * ((entrySize + 7) / 8)))
            return nullptr;
        if (depth == 8)
            for (int i = 0; i < 256; ++i)
                memset(palette.entries[i], i, 4);
    }

    // Every pixel costs its bytes in the uncompressed forms, and a packet of
    // at most 128 pixels at least a header and one value in the run-length
    // forms, so a picture larger than the data can describe is refused
    // before anything is allocated.
    const int bytesPerPixel = (depth + 7) / 8;
    const int64_t pixels = static_cast<int64_t>(width) * height;
    const unsigned char* block = nullptr;
    if (runLength) {
        const int64_t available = file->getLength() - file->seekCur(0);
        if ((pixels + maxPacketPixels - 1) / maxPacketPixels * (1 + bytesPerPixel) > available)
            return nullptr;
    } else {
        block = takeBytes(*file, pixels * bytesPerPixel);
        if (!block)
            return nullptr;
    }

    const int components = (depth == 32 || (colourMapped && depth == 8 && entrySize == 32)) ? 4 : 3;
    if (!withinDecodeLimit(static_cast<uint64_t>(pixels) * components, file->getRequestedName().c_str()))
        return nullptr;
    std::unique_ptr<Texture> image(new Texture(width, height, components));
    if (!image->getData())
        return nullptr;
    if (!runLength) {
        decodeUncompressed(block, depth, palette, *image, topFirst);
        return image.release();
    }
    RowBuffer row(width);
    if (!row.pixels || !decodeRunLength(*file, depth, palette, *image, topFirst, row.pixels))
        return nullptr;
    return image.release();
}
