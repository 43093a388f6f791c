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
#include <iterator>
#include <vector>

using namespace demokit::internal;

namespace {

// "DDS " and the 124-byte header; the pixel data follows directly, or after
// the 20-byte DXGI header when the FourCC is "DX10".
const int fileHeaderSize = 128;
const int extendedHeaderSize = 20;

const uint32_t flagCaps = 0x1;
const uint32_t flagPitch = 0x8;
const uint32_t flagDepth = 0x800000;
const uint32_t pixelAlpha = 0x1;
const uint32_t pixelFourCC = 0x4;
const uint32_t pixelLuminance = 0x20000;
const uint32_t capsComplexTexture = 0x1008;
const uint32_t capsCubeMap = 0x200;
// +X, -X, +Y, -Y, +Z, -Z
const uint32_t capsFaces[6] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
const uint32_t capsAllFaces = 0xFC00;

constexpr uint32_t fourCC(const char (&code)[5])
{
    return static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8
         | static_cast<uint32_t>(code[2]) << 16 | static_cast<uint32_t>(code[3]) << 24;
}

// The DXGI formats read, by their numbers in the DXGI_FORMAT enumeration.
enum : uint32_t {
    dxgiR8G8B8A8 = 28,
    dxgiR8G8B8A8Srgb = 29,
    dxgiR8G8 = 49,
    dxgiR8 = 61,
    dxgiBc1 = 71,
    dxgiBc1Srgb = 72,
    dxgiBc2 = 74,
    dxgiBc2Srgb = 75,
    dxgiBc3 = 77,
    dxgiBc3Srgb = 78,
    dxgiBc4 = 80,
    dxgiBc4Signed = 81,
    dxgiBc5 = 83,
    dxgiBc5Signed = 84,
    dxgiB8G8R8A8 = 87,
    dxgiB8G8R8X8 = 88,
    dxgiB8G8R8A8Srgb = 91,
};
const uint32_t dimensionTexture2D = 3;
const uint32_t miscTextureCube = 0x4;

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
    // The DXGI header, when there is one.
    bool extended;
    uint32_t dxgiFormat;
    uint32_t dimension;
    uint32_t miscFlag;
    uint32_t arraySize;
};

// Leaves the cursor on the pixel data. A file too short for its headers, or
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

    header.extended = (header.pixelFlags & pixelFourCC) && header.fourCC == fourCC("DX10");
    if (header.extended) {
        unsigned char dxgi[extendedHeaderSize];
        if (file.getBytes(dxgi, extendedHeaderSize) != extendedHeaderSize)
            return false;
        header.dxgiFormat = loadLE32(dxgi);
        header.dimension = loadLE32(dxgi + 4);
        header.miscFlag = loadLE32(dxgi + 8);
        header.arraySize = loadLE32(dxgi + 12);
    }
    return header.width >= 1 && header.width <= INT_MAX && header.height >= 1
        && header.height <= INT_MAX;
}

// What the data holds, from the legacy pixel format or the DXGI format:
// blocks of a GL compressed format, or pixels described as a legacy pixel
// format would describe them.
struct Format {
    bool compressed = false;
    GLenum blockFormat = 0;
    int numComponents = 0; // of block data: 3 for RGB-like formats, 4 with alpha
    uint32_t pixelFlags = 0;
    uint32_t bits = 0;
    uint32_t masks[4] = {}; // red, green, blue, alpha
    bool unpaddedRows = false;
    bool srgb = false;
};

// A block format by its FourCC or DXGI number.
struct BlockCode {
    uint32_t code;
    GLenum format;
    int numComponents;
};

// "ATI2" blocks are BC5 blocks as they stand, red (x) in the first half,
// the mapping Direct3D has always used for it.
const BlockCode fourCCBlocks[] = {
    {fourCC("DXT1"), GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3},
    {fourCC("DXT3"), GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4},
    {fourCC("DXT5"), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4},
    {fourCC("ATI1"), GL_COMPRESSED_RED_RGTC1, 3},
    {fourCC("BC4U"), GL_COMPRESSED_RED_RGTC1, 3},
    {fourCC("BC4S"), GL_COMPRESSED_SIGNED_RED_RGTC1, 3},
    {fourCC("ATI2"), GL_COMPRESSED_RG_RGTC2, 3},
    {fourCC("BC5U"), GL_COMPRESSED_RG_RGTC2, 3},
    {fourCC("BC5S"), GL_COMPRESSED_SIGNED_RG_RGTC2, 3},
};

// BC1 under the DXGI header always has its one-bit alpha, as Direct3D 10
// decodes it.
const BlockCode dxgiBlocks[] = {
    {dxgiBc1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 3},
    {dxgiBc1Srgb, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 3},
    {dxgiBc2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4},
    {dxgiBc2Srgb, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4},
    {dxgiBc3, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4},
    {dxgiBc3Srgb, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4},
    {dxgiBc4, GL_COMPRESSED_RED_RGTC1, 3},
    {dxgiBc4Signed, GL_COMPRESSED_SIGNED_RED_RGTC1, 3},
    {dxgiBc5, GL_COMPRESSED_RG_RGTC2, 3},
    {dxgiBc5Signed, GL_COMPRESSED_SIGNED_RG_RGTC2, 3},
};

// An uncompressed DXGI format as the legacy pixel format that stores the
// same bytes.
struct PixelCode {
    uint32_t code;
    uint32_t pixelFlags;
    uint32_t bits;
    uint32_t masks[4];
};

const PixelCode dxgiPixels[] = {
    {dxgiR8G8B8A8, pixelAlpha, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {dxgiR8G8B8A8Srgb, pixelAlpha, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {dxgiB8G8R8A8, pixelAlpha, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {dxgiB8G8R8A8Srgb, pixelAlpha, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {dxgiB8G8R8X8, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0}},
    {dxgiR8G8, 0, 16, {0xFF, 0xFF00, 0, 0}},
    {dxgiR8, 0, 8, {0xFF, 0, 0, 0}},
};

const uint32_t dxgiSrgb[] = {dxgiBc1Srgb, dxgiBc2Srgb, dxgiBc3Srgb, dxgiR8G8B8A8Srgb,
                             dxgiB8G8R8A8Srgb};

template <typename Code, size_t N>
const Code* findCode(const Code (&codes)[N], uint32_t code)
{
    const Code* found =
        std::find_if(codes, codes + N, [code](const Code& entry) { return entry.code == code; });
    return found == codes + N ? nullptr : found;
}

bool setBlocks(Format& format, const BlockCode* block)
{
    if (!block)
        return false;
    format.compressed = true;
    format.blockFormat = block->format;
    format.numComponents = block->numComponents;
    return true;
}

void setPixels(Format& format, uint32_t pixelFlags, uint32_t bits, const uint32_t masks[4])
{
    format.pixelFlags = pixelFlags;
    format.bits = bits;
    std::copy(masks, masks + 4, format.masks);
}

bool dxgiFormat(uint32_t dxgi, Format& format)
{
    format.unpaddedRows = true;
    format.srgb = std::find(std::begin(dxgiSrgb), std::end(dxgiSrgb), dxgi) != std::end(dxgiSrgb);
    if (const PixelCode* pixels = findCode(dxgiPixels, dxgi)) {
        setPixels(format, pixels->pixelFlags, pixels->bits, pixels->masks);
        return true;
    }
    return setBlocks(format, findCode(dxgiBlocks, dxgi));
}

// Refuses what the extended header describes beyond one 2D texture or cube.
bool describe(const Header& header, Format& format)
{
    if (header.extended)
        return header.dimension == dimensionTexture2D && header.arraySize == 1
            && dxgiFormat(header.dxgiFormat, format);
    if (header.pixelFlags & pixelFourCC) {
        if (!setBlocks(format, findCode(fourCCBlocks, header.fourCC)))
            return false;
        if (header.fourCC == fourCC("DXT1") && (header.pixelFlags & pixelAlpha))
            format.blockFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        return true;
    }
    const uint32_t masks[4] = {header.redMask, header.greenMask, header.blueMask, header.alphaMask};
    setPixels(format, header.pixelFlags, header.bitsPerPixel, masks);
    return true;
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

// The blocks of every stored level, walked as CompressedTexture::upload
// walks them. The header's linear-size field is not trusted for this: the
// upload reads exactly these bytes whatever the field says.
Texture* readCompressed(FileData& file, const Header& header, const Format& format)
{
    const int levels = levelCount(header);
    const uint64_t blockSize = static_cast<uint64_t>(CompressedTexture::blockSize(format.blockFormat));
    uint64_t width = header.width;
    uint64_t height = header.height;
    uint64_t size = 0;
    for (int level = 0; level < levels; ++level, nextLevel(width, height))
        size += (width + 3) / 4 * ((height + 3) / 4) * blockSize;

    Texture* image = new CompressedTexture(static_cast<int>(header.width),
                                           static_cast<int>(header.height), format.numComponents,
                                           format.blockFormat, levels, size);
    if (!image->getData()) {
        delete image;
        return nullptr;
    }
    image->setSrgb(format.srgb);
    // The block exists, so its size fits an int.
    const int count = static_cast<int>(size);
    const int read = std::max(file.getBytes(image->getData(), count), 0);
    memset(image->getData() + read, 0, static_cast<size_t>(count - read));
    return image;
}

// One channel of a masked pixel: the run of set bits that starts at the
// mask's lowest set bit, scaled from 0..2^bits - 1 to 0..255.
struct MaskedChannel {
    int shift = 0;
    uint32_t run = 0;                  // the largest run value a pixel can hold
    std::vector<unsigned char> scaled; // run + 1 entries
};

MaskedChannel maskedChannel(uint32_t mask, uint32_t pixelBits)
{
    MaskedChannel channel;
    int bits = 0;
    if (mask != 0) {
        while (!((mask >> channel.shift) & 1))
            ++channel.shift;
        while (channel.shift + bits < 32 && ((mask >> (channel.shift + bits)) & 1))
            ++bits;
    }
    // Of a run longer than 16 bits (only 24 and 32-bit pixels hold one) the
    // top 16 bits are plenty for 8 and keep the table small.
    if (pixelBits > 16 && bits > 16) {
        channel.shift += bits - 16;
        bits = 16;
    }
    // Truncating integer scaling; a mask of no bits gives 0 (divisor 1).
    const uint64_t maximum = std::max<uint64_t>((uint64_t(1) << bits) - 1, 1);
    const uint64_t pixelMaximum = (uint64_t(1) << pixelBits) - 1;
    if (mask != 0 && static_cast<uint32_t>(channel.shift) < pixelBits)
        channel.run = static_cast<uint32_t>(std::min(maximum, pixelMaximum >> channel.shift));
    channel.scaled.resize(channel.run + 1);
    for (uint32_t value = 0; value <= channel.run; ++value)
        channel.scaled[value] = static_cast<unsigned char>(value * 255 / maximum);
    return channel;
}

struct Layout;
// count pixels of one stored row into numComponents bytes each.
using RowConverter = void (*)(const Layout& layout, const unsigned char* src, size_t count,
                              unsigned char* dst);

// How the rows of uncompressed data are stored and what they become.
struct Layout {
    RowConverter convert;
    int bytesPerPixel;
    int numComponents;
    int channel;             // one colour channel: the component (R, G or B) that gets the byte
    MaskedChannel masks[4];  // masked pixels: red, green, blue, alpha
    bool packed;             // rows not padded to a multiple of 4 bytes
};

void bgrRow(const Layout&, const unsigned char* src, size_t count, unsigned char* dst)
{
    bgrToPixels<3>(src, static_cast<int>(count), dst);
}

template <int N>
void bgraRow(const Layout&, const unsigned char* src, size_t count, unsigned char* dst)
{
    bgraToPixels<N>(src, static_cast<int>(count), dst);
}

// Pixels already in R, G, B (, A) order.
void copyRow(const Layout& layout, const unsigned char* src, size_t count, unsigned char* dst)
{
    memcpy(dst, src, count * static_cast<size_t>(layout.numComponents));
}

void oneChannelRow(const Layout& layout, const unsigned char* src, size_t count, unsigned char* dst)
{
    memset(dst, 0, count * 3);
    for (size_t i = 0; i < count; ++i)
        dst[i * 3 + static_cast<size_t>(layout.channel)] = src[i];
}

void alphaRow(const Layout&, const unsigned char* src, size_t count, unsigned char* dst)
{
    memcpy(dst, src, count);
}

// Little-endian pixels of Bytes bytes, each of the N components through its
// mask.
template <int Bytes, int N>
void maskedRow(const Layout& layout, const unsigned char* src, size_t count, unsigned char* dst)
{
    for (size_t i = 0; i < count; ++i, src += Bytes, dst += N) {
        uint32_t value = src[0];
        if constexpr (Bytes > 1)
            value |= static_cast<uint32_t>(src[1]) << 8;
        if constexpr (Bytes > 2)
            value |= static_cast<uint32_t>(src[2]) << 16;
        if constexpr (Bytes > 3)
            value |= static_cast<uint32_t>(src[3]) << 24;
        for (int c = 0; c < N; ++c) {
            const MaskedChannel& channel = layout.masks[c];
            dst[c] = channel.scaled[(value >> channel.shift) & channel.run];
        }
    }
}

template <int N>
RowConverter maskedConverter(int bytesPerPixel)
{
    switch (bytesPerPixel) {
    case 1: return maskedRow<1, N>;
    case 2: return maskedRow<2, N>;
    case 3: return maskedRow<3, N>;
    default: return maskedRow<4, N>;
    }
}

// Luminance, 16, 24 and 32-bit pixels go through their masks, the common
// orders through the faster byte shuffles. 8-bit files are looked at in two
// orders: the 2D and cube-map readings try the red, green and blue masks
// before the alpha mask, the volume reading the alpha mask first. Depths
// without a defined decoding (8 bits without a full mask, any count but
// 8, 16, 24 and 32) are refused.
bool chooseLayout(const Header& header, const Format& format, bool alphaFirst, Layout& layout)
{
    layout.channel = 0;
    const uint32_t bits = format.bits;
    uint32_t masks[4] = {format.masks[0], format.masks[1], format.masks[2], format.masks[3]};
    const bool alphaFlag = format.pixelFlags & pixelAlpha;
    bool masked = false;
    if (format.pixelFlags & pixelLuminance) {
        // The luminance mask sits in the red mask's place.
        if ((bits != 8 && bits != 16) || masks[0] == 0)
            return false;
        masks[1] = masks[2] = masks[0];
        masked = true;
    } else if (bits == 8) {
        const uint32_t* colour = std::find(masks, masks + 3, 0xFFu);
        const bool alpha = masks[3] == 0xFF;
        if (alpha && (alphaFirst || colour == masks + 3)) {
            layout.convert = alphaRow;
            layout.numComponents = 1;
        } else if (colour != masks + 3) {
            layout.convert = oneChannelRow;
            layout.numComponents = 3;
            layout.channel = static_cast<int>(colour - masks);
        } else {
            return false;
        }
    } else if (bits == 16 || bits == 24 || bits == 32) {
        if (bits != 16 && (masks[0] | masks[1] | masks[2]) == 0) {
            masks[0] = 0xFF0000;
            masks[1] = 0xFF00;
            masks[2] = 0xFF;
        }
        if (bits == 32 && alphaFlag && masks[3] == 0
            && !((masks[0] | masks[1] | masks[2]) & 0xFF000000))
            masks[3] = 0xFF000000;
        masked = true;
    } else {
        return false;
    }
    layout.bytesPerPixel = static_cast<int>(bits / 8);

    if (masked) {
        layout.numComponents = alphaFlag && masks[3] != 0 ? 4 : 3;
        const bool bgr = masks[0] == 0xFF0000 && masks[1] == 0xFF00 && masks[2] == 0xFF;
        const bool rgb = masks[0] == 0xFF && masks[1] == 0xFF00 && masks[2] == 0xFF0000;
        const bool fourthByteAlpha = layout.numComponents == 4 && masks[3] == 0xFF000000;
        const bool luminance = format.pixelFlags & pixelLuminance;
        if (!luminance && bits == 24 && layout.numComponents == 3 && (bgr || rgb)) {
            layout.convert = bgr ? bgrRow : copyRow;
        } else if (!luminance && bits == 32 && fourthByteAlpha && (bgr || rgb)) {
            layout.convert = bgr ? bgraRow<4> : copyRow;
        } else if (!luminance && bits == 32 && layout.numComponents == 3 && bgr) {
            layout.convert = bgraRow<3>;
        } else {
            for (int c = 0; c < layout.numComponents; ++c)
                layout.masks[c] = maskedChannel(masks[c], bits);
            layout.convert = layout.numComponents == 4 ? maskedConverter<4>(layout.bytesPerPixel)
                                                       : maskedConverter<3>(layout.bytesPerPixel);
        }
    }
    // Legacy rows are padded to a multiple of 4 bytes unless the header's
    // pitch says the top level's rows hold exactly their pixels, as
    // ImageMagick writes them; the smaller levels then follow the same rule.
    layout.packed = format.unpaddedRows
                 || ((header.flags & flagPitch)
                     && header.pitch == uint64_t(header.width) * layout.bytesPerPixel);
    return true;
}

uint64_t rowStride(const Layout& layout, uint64_t width)
{
    const uint64_t bytes = width * static_cast<uint64_t>(layout.bytesPerPixel);
    return layout.packed ? bytes : (bytes + 3) / 4 * 4;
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
            layout.convert(layout, src + offset, count, dst);
        }
        const size_t written = count * static_cast<size_t>(layout.numComponents);
        memset(dst + written, 0, rowBytes - written);
    }
    skipBytes(file, rows * stride);
}

// The top level becomes the image; the smaller levels are skipped, since a
// cube map's next face follows them.
Texture* readUncompressed(FileData& file, const Header& header, const Format& format,
                          const Layout& layout)
{
    Texture* image = new Texture(static_cast<int>(header.width), static_cast<int>(header.height),
                                 layout.numComponents);
    if (!image->getData()) {
        delete image;
        return nullptr;
    }
    image->setSrgb(format.srgb);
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
    Format format;
    if (!readHeader(*file, header) || !describe(header, format))
        return nullptr;
    if (format.compressed)
        return readCompressed(*file, header, format);
    Layout layout;
    return chooseLayout(header, format, false, layout) ? readUncompressed(*file, header, format, layout)
                                                       : nullptr;
}

bool DdsLoader::loadCubeMap(FileData* file, Texture* faces[6])
{
    Header header;
    Format format;
    Layout layout;
    if (!readHeader(*file, header) || !describe(header, format)
        || (!format.compressed && !chooseLayout(header, format, false, layout)))
        return false;

    // The DXGI header marks a cube by its own flag, and a cube there holds
    // every face.
    uint32_t presentFaces = capsAllFaces;
    if (header.extended) {
        if (!(header.miscFlag & miscTextureCube))
            return false;
    } else {
        if (!(header.flags & flagCaps) || (header.caps1 & capsComplexTexture) != capsComplexTexture
            || !(header.caps2 & capsCubeMap))
            return false;
        presentFaces = header.caps2;
    }

    // An absent face takes no bytes in the file.
    Texture* read[6] = {};
    for (int face = 0; face < 6; ++face) {
        if (!(presentFaces & capsFaces[face]))
            continue;
        read[face] = format.compressed ? readCompressed(*file, header, format)
                                       : readUncompressed(*file, header, format, layout);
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
    // Volumes are read from the legacy header only; "DX10" is a FourCC, so
    // the extended header is refused with the compressed formats.
    Header header;
    Format format;
    Layout layout;
    if (!readHeader(*file, header) || (header.pixelFlags & pixelFourCC)
        || !(header.flags & flagDepth) || header.depth < 1 || header.depth > INT_MAX
        || !describe(header, format) || !chooseLayout(header, format, true, layout))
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
