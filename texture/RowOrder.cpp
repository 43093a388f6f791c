/*
 * Turns a picture upside down in memory without decoding it, and toggles the image's top-row-first
 * flag to match. canFlipRowOrder decides beforehand whether this is possible, so a refused image
 * is left unchanged. Plain images only need their rows exchanged. Block-compressed ones need two
 * steps: the rows of blocks are exchanged, then the pixel rows inside each block are reversed
 * through its index bits.
 */
#include "texture/RowOrder.h"

#include "texture/Texture.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

int levelSize(int size, int level)
{
    // Sizes halve rounding down but never below 1: 5 gives 5, 2, 1, 1.
    return std::max(1, size >> level);
}

enum class Blocks { none, bc1, bc2, bc3, bc4, bc5, other };

// Signed and unsigned variants share a kind because only the placement of the index bits matters
// here. Formats not listed become other, which canFlipRowOrder refuses.
Blocks blocksOf(const Texture& image)
{
    if (!image.isCompressed())
        return Blocks::none;
    switch (image.getFormat()) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: return Blocks::bc1;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return Blocks::bc2;
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return Blocks::bc3;
    case GL_COMPRESSED_RED_RGTC1:
    case GL_COMPRESSED_SIGNED_RED_RGTC1: return Blocks::bc4;
    case GL_COMPRESSED_RG_RGTC2:
    case GL_COMPRESSED_SIGNED_RG_RGTC2: return Blocks::bc5;
    default: return Blocks::other;
    }
}

// The first `rows` pixel rows of a block of 3-bit indices (BC3's alpha,
// BC4, BC5: 48 bits after two endpoint bytes, 12 bits a row) reversed.
void flipIndexRows3(unsigned char* block, int rows)
{
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    // Starting from a copy keeps the rows past `rows` as they were: with rows = 2, bits 0 to 11
    // and 12 to 23 change places and the upper 24 stay.
    uint64_t flipped = bits;
    for (int r = 0; r < rows; ++r) {
        const uint64_t row = (bits >> (12 * r)) & 0xFFF;
        const int to = rows - 1 - r;
        flipped = (flipped & ~(uint64_t(0xFFF) << (12 * to))) | (row << (12 * to));
    }
    for (int i = 0; i < 6; ++i)
        block[2 + i] = static_cast<unsigned char>(flipped >> (8 * i));
}

// The same for rows of `size` bytes starting at `at` (BC1's colour
// indices, one byte a row; BC2's explicit alpha, two).
void flipByteRows(unsigned char* at, int size, int rows)
{
    for (int r = 0; r < rows / 2; ++r)
        for (int k = 0; k < size; ++k)
            std::swap(at[r * size + k], at[(rows - 1 - r) * size + k]);
}

// Endpoints serve the whole block and are not moved. BC1 has 4 endpoint bytes before its indices;
// BC2 and BC3 put 8 alpha bytes ahead of such a colour block, hence offset 12; BC5 is two BC4
// blocks in a row.
void flipBlock(unsigned char* block, Blocks kind, int rows)
{
    switch (kind) {
    case Blocks::bc1: flipByteRows(block + 4, 1, rows); break;
    case Blocks::bc2:
        flipByteRows(block, 2, rows);
        flipByteRows(block + 12, 1, rows);
        break;
    case Blocks::bc3:
        flipIndexRows3(block, rows);
        flipByteRows(block + 12, 1, rows);
        break;
    case Blocks::bc4: flipIndexRows3(block, rows); break;
    case Blocks::bc5:
        flipIndexRows3(block, rows);
        flipIndexRows3(block + 8, rows);
        break;
    default: break;
    }
}

// Reverses `count` runs of `length` bytes at data.
void reverseRuns(unsigned char* data, size_t length, size_t count, std::vector<unsigned char>& scratch)
{
    // The caller passes the same scratch each time, so its memory is reused. With an odd count the
    // middle run stays in place.
    scratch.resize(length);
    for (size_t r = 0; r < count / 2; ++r) {
        unsigned char* a = data + r * length;
        unsigned char* b = data + (count - 1 - r) * length;
        std::memcpy(scratch.data(), a, length);
        std::memcpy(a, b, length);
        std::memcpy(b, scratch.data(), length);
    }
}

} // namespace

bool canFlipRowOrder(const Texture& image)
{
    if (!image.getData())
        return false;
    if (!image.isGpuReady())
        return true;
    const auto* gpu = dynamic_cast<const CompressedTexture*>(&image);
    if (!gpu)
        return false;
    const Blocks kind = blocksOf(image);
    if (kind == Blocks::none)
        return gpu->getGpuFormat().blockWidth == 1 && gpu->getGpuFormat().blockHeight == 1;
    if (kind == Blocks::other)
        return false;
    // A partly filled last row of blocks would have to become the first, moving pixels across
    // block borders. Height 12 fails at level 1, where 6 is not a multiple of 4; height 8 passes
    // with 8, 4, 2 and 1. Levels of up to 4 rows lie within one row of blocks.
    for (int level = 0; level < image.getLevels(); ++level) {
        const int h = levelSize(image.getHeight(), level);
        if (h > 4 && h % 4 != 0)
            return false;
    }
    return true;
}

bool flipRowOrder(Texture& image)
{
    if (!canFlipRowOrder(image))
        return false;
    std::vector<unsigned char> scratch;
    auto* gpu = dynamic_cast<CompressedTexture*>(&image);
    if (!image.isGpuReady() || !gpu) {
        reverseRuns(image.getData(), static_cast<size_t>(image.getBytesPerLine()),
                    static_cast<size_t>(image.getHeight()), scratch);
        image.setTopRowFirst(!image.isTopRowFirst());
        return true;
    }
    const GpuFormat& format = gpu->getGpuFormat();
    const Blocks kind = blocksOf(image);
    const size_t images = static_cast<size_t>(gpu->getLayers()) * static_cast<size_t>(gpu->getFaces());
    for (int level = 0; level < image.getLevels(); ++level) {
        const uint64_t size = gpu->getImageSize(level);
        // Ends the loop at a level whose images would run past the data, before any of its rows
        // are touched.
        if (gpu->getImageOffset(level, 0, 0) + size * images > gpu->getDataSize())
            break;
        const int w = levelSize(image.getWidth(), level), h = levelSize(image.getHeight(), level);
        const int d = levelSize(gpu->getDepth(), level);
        // Rounded up, since a partly covered block is stored whole: 10 pixels in blocks of 4 take
        // 3 blocks.
        const size_t blocksWide = static_cast<size_t>((w + format.blockWidth - 1) / format.blockWidth);
        const size_t rowBytes = blocksWide * static_cast<size_t>(format.bytesPerBlock);
        const size_t rows = static_cast<size_t>((h + format.blockHeight - 1) / format.blockHeight);
        for (size_t i = 0; i < images; ++i) {
            // The layers and faces of a level follow one another, size bytes apart, and the slices
            // of each are rowBytes * rows apart.
            unsigned char* at = image.getData() + gpu->getImageOffset(level, 0, 0) + i * size;
            for (int slice = 0; slice < d; ++slice, at += rowBytes * rows) {
                reverseRuns(at, rowBytes, rows, scratch);
                if (kind == Blocks::none)
                    continue;
                // A level 2 pixels high uses only the first two rows of its blocks, so just those
                // are swapped; reversing all four would bring padding into view.
                for (size_t b = 0; b < blocksWide * rows; ++b)
                    flipBlock(at + b * static_cast<size_t>(format.bytesPerBlock), kind, std::min(h, 4));
            }
        }
    }
    image.setTopRowFirst(!image.isTopRowFirst());
    return true;
}
