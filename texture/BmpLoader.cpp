#include "texture/BmpLoader.h"

#include "files/FileData.h"
#include "system/Bytes.h"
#include "texture/PixelRows.h"
#include "texture/Texture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

const int headersSize = 54;
const int infoHeaderSize = 40;
const int paletteOffset = 54;

enum Compression { uncompressed = 0, runLength8 = 1, runLength4 = 2 };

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

// 1-bit images are black and white whatever their palette says.
Palette blackAndWhite()
{
    Palette palette;
    const unsigned char black[4] = {0, 0, 0, 255};
    memcpy(palette.entries[0], black, 4);
    memset(palette.entries[1], 255, 4);
    return palette;
}

// Every row of the file is padded to a multiple of 4 bytes.
int64_t rowStride(int width, int bits)
{
    return (static_cast<int64_t>(width) * bits + 31) / 32 * 4;
}

// Each row of the file becomes one row of the image, converted in place;
// only 32-bit pixels give 4 components.
void decodeUncompressed(const unsigned char* src, int bits, const Palette& palette,
                        Texture& image)
{
    const int width = image.getWidth();
    // Without columns there is nothing to convert, however many rows the
    // header claims.
    const int height = width > 0 ? image.getHeight() : 0;
    const int64_t stride = rowStride(width, bits);
    const Palette mono = blackAndWhite();
    for (int y = 0; y < height; ++y, src += stride) {
        unsigned char* dst = image.getData() + static_cast<size_t>(y) * image.getBytesPerLine();
        switch (bits) {
        case 1: packedToPixels<1, 3>(src, width, mono, dst); break;
        case 2: packedToPixels<2, 3>(src, width, palette, dst); break;
        case 4: packedToPixels<4, 3>(src, width, palette, dst); break;
        case 8: indexedToPixels<3>(src, width, palette, dst); break;
        case 24: bgrToPixels<3>(src, width, dst); break;
        default: bgraToPixels<4>(src, width, dst); break;
        }
    }
}

// The run-length codes of both index sizes. Positions past the row are
// clamped to its end, where every pixel is dropped, and rows past the
// picture to its height, where nothing is stored; the image starts all zero,
// so rows the stream skips or never ends stay black. Only the written part
// of the row buffer is cleared after a row, so that a stream of line ends in
// a very wide picture costs no more than the pixels it writes.
bool decodeRunLength(FileData& file, int bits, const Palette& palette, Texture& image,
                     unsigned char* row, int rowWidth)
{
    const int height = image.getHeight();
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
    if (file->getLength() < headersSize)
        return nullptr;
    const unsigned char* header = file->getPtr(0);
    const uint32_t dataOffset = loadLE32(header + 10);
    const int32_t width = static_cast<int32_t>(loadLE32(header + 18));
    const int32_t height = static_cast<int32_t>(loadLE32(header + 22));
    const int planes = loadLE16(header + 26);
    const int bits = loadLE16(header + 28);
    const uint32_t compression = loadLE32(header + 30);

    if (loadLE16(header) != 0x4D42 || loadLE32(header + 14) != infoHeaderSize || planes != 1)
        return nullptr;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return nullptr;
    // A run-length stream only makes sense with the index size it encodes.
    if (!(compression == uncompressed || (compression == runLength8 && bits == 8)
          || (compression == runLength4 && bits == 4)))
        return nullptr;
    if (width < 0 || height < 0)
        return nullptr;

    Palette palette;
    if (bits <= 8) {
        file->seekAbs(paletteOffset);
        const unsigned char* entries = takeBytes(*file, 4 << bits);
        if (!entries)
            return nullptr;
        bgrxToRgba(entries, 1 << bits, palette.bytes());
    }
    if (dataOffset > static_cast<uint32_t>(file->getLength()))
        return nullptr;
    file->seekAbs(static_cast<int>(dataOffset));

    // Uncompressed rows must all be in the file; taking them before
    // allocating keeps a forged header from reserving memory for nothing.
    const unsigned char* rows = nullptr;
    if (compression == uncompressed) {
        rows = takeBytes(*file, rowStride(width, bits) * height);
        if (!rows)
            return nullptr;
    }

    std::unique_ptr<Texture> image(new Texture(width, height, bits == 32 ? 4 : 3));
    if (!image->getData())
        return nullptr;
    if (compression == uncompressed) {
        decodeUncompressed(rows, bits, palette, *image);
        return image.release();
    }

    // A picture without rows never stores one, so its row buffer may stay
    // empty however wide the header claims it is.
    const int rowWidth = height > 0 ? width : 0;
    RowBuffer row(rowWidth);
    if (!row.pixels)
        return nullptr;
    memset(image->getData(), 0, static_cast<size_t>(image->getBytesPerLine()) * height);
    if (!decodeRunLength(*file, bits, palette, *image, row.pixels, rowWidth))
        return nullptr;
    return image.release();
}
