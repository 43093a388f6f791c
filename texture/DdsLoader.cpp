#include "texture/DdsLoader.h"

#include "files/FileData.h"
#include "system/Bytes.h"
#include "texture/PixelRows.h"
#include "texture/Texture.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// "DDS " and the 124-byte header; the pixel data follows directly.
const int fileHeaderSize = 128;

const uint32_t flagCaps = 0x1;
const uint32_t flagPitch = 0x8;
const uint32_t flagDepth = 0x800000;
const uint32_t pixelAlpha = 0x1;
const uint32_t pixelFourCC = 0x4;
const uint32_t capsComplexTexture = 0x1008;
const uint32_t capsCubeMap = 0x200;
// +X, -X, +Y, -Y, +Z, -Z
const uint32_t capsFaces[6] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};

const uint32_t fourCCDxt1 = 0x31545844;
const uint32_t fourCCDxt3 = 0x33545844;
const uint32_t fourCCDxt5 = 0x35545844;

struct Header {
    uint32_t flags;
    uint32_t height;
    uint32_t width;
    uint32_t pitch;
    uint32_t depth;
    int32_t mipmapCount;
    uint32_t pixelFlags;
    uint32_t fourCC;
    uint32_t bitsPerPixel;
    uint32_t redMask;
    uint32_t greenMask;
    uint32_t blueMask;
    uint32_t alphaMask;
    uint32_t caps1;
    uint32_t caps2;
};

// Leaves the cursor on the pixel data. A file too short for the header, or
// one whose size does not fit the image's int fields, is no DDS image.
bool readHeader(FileData& file, Header& header)
{
    unsigned char bytes[fileHeaderSize];
    file.seekAbs(0);
    if (file.getBytes(bytes, fileHeaderSize) != fileHeaderSize || memcmp(bytes, "DDS ", 4) != 0)
        return false;
    const unsigned char* fields = bytes + 4;
    header.flags = loadLE32(fields + 4);
    header.height = loadLE32(fields + 8);
    header.width = loadLE32(fields + 12);
    header.pitch = loadLE32(fields + 16);
    header.depth = loadLE32(fields + 20);
    header.mipmapCount = static_cast<int32_t>(loadLE32(fields + 24));
    header.pixelFlags = loadLE32(fields + 76);
    header.fourCC = loadLE32(fields + 80);
    header.bitsPerPixel = loadLE32(fields + 84);
    header.redMask = loadLE32(fields + 88);
    header.greenMask = loadLE32(fields + 92);
    header.blueMask = loadLE32(fields + 96);
    header.alphaMask = loadLE32(fields + 100);
    header.caps1 = loadLE32(fields + 104);
    header.caps2 = loadLE32(fields + 108);
    return header.width >= 1 && header.width <= INT_MAX && header.height >= 1
        && header.height <= INT_MAX;
}

// The mipmap count (at least 1), cut to the chain of levels down to 1 x 1:
// a count beyond it would only add 1 x 1 levels that no texture can hold.
int levelCount(const Header& header)
{
    int chain = 1;
    for (uint32_t size = std::max(header.width, header.height); size > 1; size /= 2)
        ++chain;
    return std::clamp(header.mipmapCount, 1, chain);
}

// The level walk: each level half the size of the one before, at least 1.
void nextLevel(uint64_t& width, uint64_t& height)
{
    width = std::max<uint64_t>(width / 2, 1);
    height = std::max<uint64_t>(height / 2, 1);
}

// Moves the cursor count bytes on, or to the end of the file.
void skipBytes(FileData& file, uint64_t count)
{
    const int pos = file.seekCur(0);
    const uint64_t left = static_cast<uint64_t>(file.getLength() - pos);
    file.seekAbs(pos + static_cast<int>(std::min(count, left)));
}

struct BlockFormat {
    GLenum format;
    int numComponents;
    int blockSize;
};

bool blockFormat(const Header& header, BlockFormat& block)
{
    switch (header.fourCC) {
    case fourCCDxt1:
        block = {(header.pixelFlags & pixelAlpha) ? GLenum(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT)
                                                  : GLenum(GL_COMPRESSED_RGB_S3TC_DXT1_EXT),
                 3, 8};
        return true;
    case fourCCDxt3:
        block = {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 16};
        return true;
    case fourCCDxt5:
        block = {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 16};
        return true;
    default:
        return false;
    }
}

// The blocks of every stored level, walked as CompressedTexture::upload
// walks them. The header's linear-size field is not trusted for this: the
// upload reads exactly these bytes whatever the field says.
Texture* readCompressed(FileData& file, const Header& header, const BlockFormat& block)
{
    const int levels = levelCount(header);
    uint64_t width = header.width;
    uint64_t height = header.height;
    uint64_t size = 0;
    for (int level = 0; level < levels; ++level, nextLevel(width, height))
        size += (width + 3) / 4 * ((height + 3) / 4) * static_cast<uint64_t>(block.blockSize);

    Texture* image = new CompressedTexture(static_cast<int>(header.width),
                                           static_cast<int>(header.height), block.numComponents,
                                           block.format, levels, size);
    if (!image->getData()) {
        delete image;
        return nullptr;
    }
    // The block exists, so its size fits an int.
    const int count = static_cast<int>(size);
    const int read = std::max(file.getBytes(image->getData(), count), 0);
    memset(image->getData() + read, 0, static_cast<size_t>(count - read));
    return image;
}

enum class Pixels { bgr, bgra, oneChannel, alpha, masked16 };

// One colour of a 16-bit pixel: the run of set bits that starts at the
// mask's lowest set bit, scaled from 0..2^bits - 1 to 0..255.
struct MaskedChannel {
    int shift = 0;
    uint32_t run = 0;                  // the largest run value a 16-bit pixel can hold
    std::vector<unsigned char> scaled; // run + 1 entries
};

MaskedChannel maskedChannel(uint32_t mask)
{
    MaskedChannel channel;
    int bits = 0;
    if (mask != 0) {
        while (!((mask >> channel.shift) & 1))
            ++channel.shift;
        while (channel.shift + bits < 32 && ((mask >> (channel.shift + bits)) & 1))
            ++bits;
    }
    // Truncating integer scaling; a mask of no bits gives 0 (divisor 1).
    const uint64_t maximum = std::max<uint64_t>((uint64_t(1) << bits) - 1, 1);
    if (mask != 0 && channel.shift < 16)
        channel.run = static_cast<uint32_t>(std::min<uint64_t>(maximum, 0xFFFFu >> channel.shift));
    channel.scaled.resize(channel.run + 1);
    for (uint32_t value = 0; value <= channel.run; ++value)
        channel.scaled[value] = static_cast<unsigned char>(value * 255 / maximum);
    return channel;
}

// How the rows of uncompressed data are stored and what they become.
struct Layout {
    Pixels pixels;
    int bytesPerPixel;
    int numComponents;
    int channel;              // oneChannel: the component (R, G or B) that gets the byte
    MaskedChannel masks[3];   // masked16: red, green, blue
    bool packed;              // rows not padded to a multiple of 4 bytes
};

// 8-bit files are looked at in two orders: the 2D and cube-map readings try
// the red, green and blue masks before the alpha mask, the volume reading
// the alpha mask first. Depths without a defined decoding (32 bits without
// the alpha flag, 8 bits without a full mask, any other count) are refused.
bool chooseLayout(const Header& header, bool alphaFirst, Layout& layout)
{
    layout.channel = 0;
    const uint32_t bits = header.bitsPerPixel;
    if (bits == 32 && (header.pixelFlags & pixelAlpha)) {
        layout.pixels = Pixels::bgra;
        layout.numComponents = 4;
    } else if (bits == 24) {
        layout.pixels = Pixels::bgr;
        layout.numComponents = 3;
    } else if (bits == 16) {
        layout.pixels = Pixels::masked16;
        layout.numComponents = 3;
        layout.masks[0] = maskedChannel(header.redMask);
        layout.masks[1] = maskedChannel(header.greenMask);
        layout.masks[2] = maskedChannel(header.blueMask);
    } else if (bits == 8) {
        const uint32_t colourMasks[3] = {header.redMask, header.greenMask, header.blueMask};
        const uint32_t* colour = std::find(colourMasks, colourMasks + 3, 0xFFu);
        const bool alpha = header.alphaMask == 0xFF;
        if (alpha && (alphaFirst || colour == colourMasks + 3)) {
            layout.pixels = Pixels::alpha;
            layout.numComponents = 1;
        } else if (colour != colourMasks + 3) {
            layout.pixels = Pixels::oneChannel;
            layout.numComponents = 3;
            layout.channel = static_cast<int>(colour - colourMasks);
        } else {
            return false;
        }
    } else {
        return false;
    }
    layout.bytesPerPixel = static_cast<int>(bits / 8);
    // Rows are padded to a multiple of 4 bytes unless the header's pitch says
    // the top level's rows hold exactly their pixels, as ImageMagick writes
    // them; the smaller levels then follow the same rule.
    layout.packed = (header.flags & flagPitch)
                 && header.pitch == uint64_t(header.width) * layout.bytesPerPixel;
    return true;
}

uint64_t rowStride(const Layout& layout, uint64_t width)
{
    const uint64_t bytes = width * static_cast<uint64_t>(layout.bytesPerPixel);
    return layout.packed ? bytes : (bytes + 3) / 4 * 4;
}

// count pixels of one stored row into numComponents bytes each.
void convertRow(const Layout& layout, const unsigned char* src, size_t count, unsigned char* dst)
{
    switch (layout.pixels) {
    case Pixels::bgr:
        bgrToPixels<3>(src, static_cast<int>(count), dst);
        break;
    case Pixels::bgra:
        bgraToPixels<4>(src, static_cast<int>(count), dst);
        break;
    case Pixels::oneChannel:
        memset(dst, 0, count * 3);
        for (size_t i = 0; i < count; ++i)
            dst[i * 3 + static_cast<size_t>(layout.channel)] = src[i];
        break;
    case Pixels::alpha:
        memcpy(dst, src, count);
        break;
    case Pixels::masked16:
        for (size_t i = 0; i < count; ++i, src += 2, dst += 3) {
            const uint32_t value = loadLE16(src);
            for (int c = 0; c < 3; ++c) {
                const MaskedChannel& channel = layout.masks[c];
                dst[c] = channel.scaled[(value >> channel.shift) & channel.run];
            }
        }
        break;
    }
}

// Decodes rows stored rows of width pixels from the cursor into dst and
// moves the cursor past them. Whatever the file does not hold (whole rows,
// or the end of the last row) comes out as zero bytes.
void decodeRows(FileData& file, const Layout& layout, int width, uint64_t rows, unsigned char* dst)
{
    const uint64_t stride = rowStride(layout, static_cast<uint64_t>(width));
    const size_t rowBytes = static_cast<size_t>(width) * static_cast<size_t>(layout.numComponents);
    const unsigned char* src = file.getCurPtr();
    const uint64_t available = static_cast<uint64_t>(file.getLength() - file.seekCur(0));
    for (uint64_t row = 0; row < rows; ++row, dst += rowBytes) {
        const uint64_t offset = row * stride;
        size_t count = 0;
        if (offset < available) {
            count = static_cast<size_t>(std::min<uint64_t>(
                static_cast<uint64_t>(width), (available - offset) / layout.bytesPerPixel));
            convertRow(layout, src + offset, count, dst);
        }
        const size_t written = count * static_cast<size_t>(layout.numComponents);
        memset(dst + written, 0, rowBytes - written);
    }
    skipBytes(file, rows * stride);
}

// The top level becomes the image; the smaller levels are skipped, since a
// cube map's next face follows them.
Texture* readUncompressed(FileData& file, const Header& header, const Layout& layout)
{
    Texture* image = new Texture(static_cast<int>(header.width), static_cast<int>(header.height),
                                 layout.numComponents);
    if (!image->getData()) {
        delete image;
        return nullptr;
    }
    decodeRows(file, layout, image->getWidth(), header.height, image->getData());

    uint64_t width = header.width;
    uint64_t height = header.height;
    uint64_t smaller = 0;
    const int levels = levelCount(header);
    for (int level = 1; level < levels; ++level) {
        nextLevel(width, height);
        smaller += height * rowStride(layout, width);
    }
    skipBytes(file, smaller);
    return image;
}

} // namespace

Texture* DdsLoader::load(FileData* file)
{
    Header header;
    if (!readHeader(*file, header))
        return nullptr;
    if (header.pixelFlags & pixelFourCC) {
        BlockFormat block;
        return blockFormat(header, block) ? readCompressed(*file, header, block) : nullptr;
    }
    Layout layout;
    return chooseLayout(header, false, layout) ? readUncompressed(*file, header, layout) : nullptr;
}

bool DdsLoader::loadCubeMap(FileData* file, Texture* faces[6])
{
    Header header;
    if (!readHeader(*file, header) || !(header.flags & flagCaps)
        || (header.caps1 & capsComplexTexture) != capsComplexTexture
        || !(header.caps2 & capsCubeMap))
        return false;

    const bool compressed = header.pixelFlags & pixelFourCC;
    BlockFormat block;
    Layout layout;
    if (compressed ? !blockFormat(header, block) : !chooseLayout(header, false, layout))
        return false;

    // An absent face takes no bytes in the file.
    Texture* read[6] = {};
    for (int face = 0; face < 6; ++face) {
        if (!(header.caps2 & capsFaces[face]))
            continue;
        read[face] = compressed ? readCompressed(*file, header, block)
                                : readUncompressed(*file, header, layout);
        if (!read[face]) {
            for (Texture* done : read)
                delete done;
            return false;
        }
    }
    std::copy(read, read + 6, faces);
    return true;
}

unsigned char* DdsLoader::loadVolume(FileData* file, int& width, int& height, int& depth,
                                     int& numComponents)
{
    Header header;
    Layout layout;
    if (!readHeader(*file, header) || (header.pixelFlags & pixelFourCC)
        || !(header.flags & flagDepth) || header.depth < 1 || header.depth > INT_MAX
        || !chooseLayout(header, true, layout))
        return nullptr;

    // Height x depth rows, slice after slice; the block is addressed with int
    // offsets like an image's.
    const uint64_t rows = uint64_t(header.height) * header.depth;
    const uint64_t rowBytes = uint64_t(header.width) * static_cast<uint64_t>(layout.numComponents);
    if (rows > INT_MAX || rowBytes > INT_MAX || rows * rowBytes > INT_MAX)
        return nullptr;
    unsigned char* voxels = static_cast<unsigned char*>(malloc(rows * rowBytes));
    if (!voxels)
        return nullptr;
    decodeRows(*file, layout, static_cast<int>(header.width), rows, voxels);

    width = static_cast<int>(header.width);
    height = static_cast<int>(header.height);
    depth = static_cast<int>(header.depth);
    numComponents = layout.numComponents;
    return voxels;
}
