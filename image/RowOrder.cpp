#include "image/RowOrder.h"

#include "image/GpuShape.h"
#include "image/Texture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

using namespace demokit::internal;

namespace {

// The block formats whose texel rows lie apart in their bits.
enum class BlockKind { none, bc1, bc2, bc3, bc4, bc5 };

BlockKind blockKind(GLenum internalFormat)
{
    switch (internalFormat) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT:
        return BlockKind::bc1;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT:
        return BlockKind::bc2;
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT:
        return BlockKind::bc3;
    case GL_COMPRESSED_RED_RGTC1:
    case GL_COMPRESSED_SIGNED_RED_RGTC1:
        return BlockKind::bc4;
    case GL_COMPRESSED_RG_RGTC2:
    case GL_COMPRESSED_SIGNED_RG_RGTC2:
        return BlockKind::bc5;
    default:
        return BlockKind::none;
    }
}

int blockBytes(BlockKind kind)
{
    return kind == BlockKind::bc1 || kind == BlockKind::bc4 ? 8 : 16;
}

// order[y] is the texel row of a block that becomes row y.
using RowOrder = std::array<int, 4>;

// A colour block (BC1, the second half of BC2 and BC3): two 16-bit
// endpoints, then one byte of 2-bit indices per row, row 0 first.
void reorderColour(unsigned char* block, const RowOrder& order)
{
    unsigned char rows[4];
    memcpy(rows, block + 4, 4);
    for (int y = 0; y < 4; ++y)
        block[4 + y] = rows[order[y]];
}

// BC2's alpha: 4 bits a texel, two bytes a row.
void reorderExplicitAlpha(unsigned char* block, const RowOrder& order)
{
    unsigned char rows[8];
    memcpy(rows, block, 8);
    for (int y = 0; y < 4; ++y) {
        block[2 * y] = rows[2 * order[y]];
        block[2 * y + 1] = rows[2 * order[y] + 1];
    }
}

// BC3's alpha, BC4 and each half of BC5: two 8-bit endpoints, then 48 bits
// of 3-bit indices, least significant first, 12 bits a row.
void reorderInterpolated(unsigned char* block, const RowOrder& order)
{
    uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= uint64_t(block[2 + i]) << (8 * i);
    uint64_t reordered = 0;
    for (int y = 0; y < 4; ++y)
        reordered |= ((bits >> (12 * order[y])) & 0xFFF) << (12 * y);
    for (int i = 0; i < 6; ++i)
        block[2 + i] = static_cast<unsigned char>(reordered >> (8 * i));
}

void reorderBlock(BlockKind kind, unsigned char* block, const RowOrder& order)
{
    switch (kind) {
    case BlockKind::bc1:
        reorderColour(block, order);
        break;
    case BlockKind::bc2:
        reorderExplicitAlpha(block, order);
        reorderColour(block + 8, order);
        break;
    case BlockKind::bc3:
        reorderInterpolated(block, order);
        reorderColour(block + 8, order);
        break;
    case BlockKind::bc4:
        reorderInterpolated(block, order);
        break;
    case BlockKind::bc5:
        reorderInterpolated(block, order);
        reorderInterpolated(block + 8, order);
        break;
    case BlockKind::none:
        break;
    }
}

// A level of blocks turns over exactly when its picture's rows fill whole
// blocks, or when one row of blocks holds them all (its first rows, the
// rest being padding that stays where it is).
bool blockRowsTurnOver(int height)
{
    return height % 4 == 0 || height < 4;
}

void flipPixelRows(unsigned char* slice, size_t rowBytes, size_t rows)
{
    for (size_t row = 0; row < rows / 2; ++row) {
        unsigned char* top = slice + row * rowBytes;
        std::swap_ranges(top, top + rowBytes, slice + (rows - 1 - row) * rowBytes);
    }
}

// One slice of width x height pixels in blocks of kind.
void flipBlockRows(unsigned char* slice, BlockKind kind, int width, int height)
{
    const size_t bytes = static_cast<size_t>(blockBytes(kind));
    const size_t across = (static_cast<size_t>(width) + 3) / 4;
    const size_t down = (static_cast<size_t>(height) + 3) / 4;
    RowOrder order = {3, 2, 1, 0};
    if (height < 4)
        for (int y = 0; y < 4; ++y)
            order[static_cast<size_t>(y)] = y < height ? height - 1 - y : y;
    flipPixelRows(slice, across * bytes, down);
    for (size_t block = 0; block < across * down; ++block)
        reorderBlock(kind, slice + block * bytes, order);
}

void flipGpuImage(CompressedTexture& image)
{
    const GpuFormat& format = image.getGpuFormat();
    const BlockKind kind = format.isCompressed() ? blockKind(format.internalFormat) : BlockKind::none;
    const uint64_t dataSize = image.getDataSize();
    for (int level = 0; level < std::max(image.getLevels(), 1); ++level) {
        const uint64_t size = image.getImageSize(level);
        const int width = levelSize(image.getWidth(), level);
        const int height = levelSize(image.getHeight(), level);
        const int slices = levelSize(image.getDepth(), level);
        const size_t sliceBytes = static_cast<size_t>(size) / static_cast<size_t>(slices);
        for (int layer = 0; layer < image.getLayers(); ++layer) {
            for (int face = 0; face < image.getFaces(); ++face) {
                const uint64_t offset = image.getImageOffset(level, layer, face);
                // Levels the data does not hold in full are never sent.
                if (size > dataSize || offset > dataSize - size)
                    return;
                for (int slice = 0; slice < slices; ++slice) {
                    unsigned char* bytes = image.getData() + offset + static_cast<size_t>(slice) * sliceBytes;
                    if (kind != BlockKind::none)
                        flipBlockRows(bytes, kind, width, height);
                    else
                        flipPixelRows(bytes, static_cast<size_t>(width) * static_cast<size_t>(format.bytesPerBlock),
                                      static_cast<size_t>(height));
                }
            }
        }
    }
}

} // namespace

bool canFlipRows(const Texture& image)
{
    if (!image.getData())
        return false;
    if (!image.isGpuReady())
        return true;
    const auto* gpu = dynamic_cast<const CompressedTexture*>(&image);
    if (!gpu)
        return false;
    const GpuFormat& format = gpu->getGpuFormat();
    if (!format.isCompressed())
        return format.blockWidth == 1 && format.blockHeight == 1;
    const BlockKind kind = blockKind(format.internalFormat);
    if (kind == BlockKind::none || format.blockWidth != 4 || format.blockHeight != 4
        || format.bytesPerBlock != blockBytes(kind))
        return false;
    for (int level = 0; level < std::max(image.getLevels(), 1); ++level)
        if (!blockRowsTurnOver(levelSize(image.getHeight(), level)))
            return false;
    return true;
}

bool flipRows(Texture& image)
{
    if (!canFlipRows(image))
        return false;
    if (image.isGpuReady())
        flipGpuImage(static_cast<CompressedTexture&>(image));
    else
        flipPixelRows(image.getData(), static_cast<size_t>(image.getBytesPerLine()),
                      static_cast<size_t>(image.getHeight()));
    image.setTopRowFirst(!image.isTopRowFirst());
    return true;
}

bool flipToBottomRowFirst(Texture& image)
{
    return !image.isTopRowFirst() || flipRows(image);
}
