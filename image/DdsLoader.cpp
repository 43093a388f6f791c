#include "image/DdsLoader.h"

#include "files/FileData.h"
#include "system/Bytes.h"
#include "system/DecodeLimit.h"
#include "system/Message.h"
#include "image/GpuShape.h"
#include "image/PixelRows.h"
#include "image/Texture.h"

#include <algorithm>
#include <climits>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>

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
const uint32_t pixelRgb = 0x40;
const uint32_t pixelLuminance = 0x20000;
const uint32_t capsComplexTexture = 0x1008;
const uint32_t capsCubeMap = 0x200;
const uint32_t capsVolume = 0x200000;
// +X, -X, +Y, -Y, +Z, -Z
const uint32_t capsFaces[6] = {0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
const uint32_t capsAllFaces = 0xFC00;

const uint32_t dimension1D = 2;
const uint32_t dimension2D = 3;
const uint32_t dimension3D = 4;
const uint32_t miscTextureCube = 0x4;

// A file may be shorter than its header says, and what it lacks reads as
// zero; but a header alone must not make the process reserve what the file
// could never fill. Data missing beyond the bytes present (and this much
// more, for small images) is refused instead.
const uint64_t shortfallAllowance = 64 * 1024;

constexpr uint32_t fourCC(const char (&code)[5])
{
    return static_cast<uint32_t>(code[0]) | static_cast<uint32_t>(code[1]) << 8
         | static_cast<uint32_t>(code[2]) << 16 | static_cast<uint32_t>(code[3]) << 24;
}

// Every refusal says what it refuses, naming the file; the caller sees
// only its failure result, which a refusal turns into.
struct Refusal {
    operator bool() const { return false; }
    template <typename T>
    operator T*() const
    {
        return nullptr;
    }
    template <typename T>
    operator std::unique_ptr<T>() const
    {
        return nullptr;
    }
};

const char* const kind = "DDS";

DEMOKIT_PRINTF_FORMAT(2, 3) Refusal refuse(const FileData& file, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    char reason[512];
    vsnprintf(reason, sizeof reason, format, arguments);
    va_end(arguments);
    refuseFile(kind, file, "%s", reason);
    return Refusal();
}

struct Header {
    // The file the header was read from, which refusals name.
    const FileData* file;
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
    header.file = &file;
    file.seekAbs(0);
    if (file.getBytes(bytes, fileHeaderSize) != fileHeaderSize || memcmp(bytes, "DDS ", 4) != 0)
        return refuse(file, "no DDS signature and header");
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
    header.dxgiFormat = header.dimension = header.miscFlag = 0;
    header.arraySize = 1;
    if (header.extended) {
        unsigned char dxgi[extendedHeaderSize];
        if (file.getBytes(dxgi, extendedHeaderSize) != extendedHeaderSize)
            return refuse(file, "DXGI header cut short");
        header.dxgiFormat = loadLE32(dxgi);
        header.dimension = loadLE32(dxgi + 4);
        header.miscFlag = loadLE32(dxgi + 8);
        header.arraySize = loadLE32(dxgi + 12);
    }
    if (header.width < 1 || header.width > INT_MAX || header.height < 1 || header.height > INT_MAX)
        return refuse(file, "size %u x %u", header.width, header.height);
    return true;
}

// What the data holds: bytes that go to GL as stored (gpu), or pixels that
// become 8-bit components, described as a legacy pixel format would
// describe them. The DXGI 8-bit formats are both: 8-bit images on their
// own, GPU-ready as layers of an array or slices of a volume, which an
// 8-bit image cannot hold.
struct Format {
    bool gpu = false;
    GpuFormat gpuFormat;
    bool eightBit = false;
    uint32_t pixelFlags = 0;
    uint32_t bits = 0;
    uint32_t masks[4] = {}; // red, green, blue, alpha
    bool unpaddedRows = false;
    bool srgb = false;
};

// A format by its FourCC, DXGI or Direct3D number: GL's internal format,
// and pixel format and type for uncompressed data (0 for blocks).
struct GpuCode {
    uint32_t code;
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};

// The block formats of the legacy header. "ATI2" blocks are BC5 blocks as
// they stand, red (x) in the first half, the mapping Direct3D has always
// used for it.
const GpuCode fourCCBlocks[] = {
    {fourCC("DXT1"), GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0},
    {fourCC("DXT3"), GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0},
    {fourCC("DXT5"), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0},
    {fourCC("ATI1"), GL_COMPRESSED_RED_RGTC1, 0, 0},
    {fourCC("BC4U"), GL_COMPRESSED_RED_RGTC1, 0, 0},
    {fourCC("BC4S"), GL_COMPRESSED_SIGNED_RED_RGTC1, 0, 0},
    {fourCC("ATI2"), GL_COMPRESSED_RG_RGTC2, 0, 0},
    {fourCC("BC5U"), GL_COMPRESSED_RG_RGTC2, 0, 0},
    {fourCC("BC5S"), GL_COMPRESSED_SIGNED_RG_RGTC2, 0, 0},
    // ETC1, read as the ETC2 RGB8 it is a part of.
    {fourCC("ETC "), GL_COMPRESSED_RGB8_ETC2, 0, 0},
};

// Direct3D 9 format numbers that writers put in the FourCC field for what
// the legacy masks cannot say (half and float channels, signed ones) or
// instead of the masks. A16B16G16R16 and its kin name the highest channel
// first, so R is in the lowest bits, as in GL's RGBA; A1R5G5B5, A4R4G4B4
// and A2R10G10B10 hold B lowest, GL's BGRA with the reversed packed types.
const GpuCode d3dPixels[] = {
    {23, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},                   // R5G6B5
    {25, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},           // A1R5G5B5
    {26, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},             // A4R4G4B4
    {31, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},         // A2B10G10R10
    {34, GL_RG16, GL_RG, GL_UNSIGNED_SHORT},                            // G16R16
    {35, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV},         // A2R10G10B10
    {36, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT},                        // A16B16G16R16
    {60, GL_RG8_SNORM, GL_RG, GL_BYTE},                                 // V8U8
    {63, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE},                             // Q8W8V8U8
    {64, GL_RG16_SNORM, GL_RG, GL_SHORT},                               // V16U16
    {110, GL_RGBA16_SNORM, GL_RGBA, GL_SHORT},                          // Q16W16V16U16
    {111, GL_R16F, GL_RED, GL_HALF_FLOAT},                              // R16F
    {112, GL_RG16F, GL_RG, GL_HALF_FLOAT},                              // G16R16F
    {113, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},                          // A16B16G16R16F
    {114, GL_R32F, GL_RED, GL_FLOAT},                                   // R32F
    {115, GL_RG32F, GL_RG, GL_FLOAT},                                   // G32R32F
    {116, GL_RGBA32F, GL_RGBA, GL_FLOAT},                               // A32B32G32R32F
};

// DXGI formats by their numbers in the DXGI_FORMAT enumeration. BC1 under
// the DXGI header always has its one-bit alpha, as Direct3D 10 decodes it.
// The 8-bit formats here are their GPU-ready form (see dxgiEightBit).
const GpuCode dxgiFormats[] = {
    {2, GL_RGBA32F, GL_RGBA, GL_FLOAT},
    {3, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT},
    {4, GL_RGBA32I, GL_RGBA_INTEGER, GL_INT},
    {6, GL_RGB32F, GL_RGB, GL_FLOAT},
    {7, GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT},
    {8, GL_RGB32I, GL_RGB_INTEGER, GL_INT},
    {10, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT},
    {11, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT},
    {12, GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT},
    {13, GL_RGBA16_SNORM, GL_RGBA, GL_SHORT},
    {14, GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT},
    {16, GL_RG32F, GL_RG, GL_FLOAT},
    {17, GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT},
    {18, GL_RG32I, GL_RG_INTEGER, GL_INT},
    {24, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV},
    {25, GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV},
    {26, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV},
    {28, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {29, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE},
    {30, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
    {31, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE},
    {32, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE},
    {34, GL_RG16F, GL_RG, GL_HALF_FLOAT},
    {35, GL_RG16, GL_RG, GL_UNSIGNED_SHORT},
    {36, GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT},
    {37, GL_RG16_SNORM, GL_RG, GL_SHORT},
    {38, GL_RG16I, GL_RG_INTEGER, GL_SHORT},
    {41, GL_R32F, GL_RED, GL_FLOAT},
    {42, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT},
    {43, GL_R32I, GL_RED_INTEGER, GL_INT},
    {49, GL_RG8, GL_RG, GL_UNSIGNED_BYTE},
    {50, GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE},
    {51, GL_RG8_SNORM, GL_RG, GL_BYTE},
    {52, GL_RG8I, GL_RG_INTEGER, GL_BYTE},
    {54, GL_R16F, GL_RED, GL_HALF_FLOAT},
    {56, GL_R16, GL_RED, GL_UNSIGNED_SHORT},
    {57, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT},
    {58, GL_R16_SNORM, GL_RED, GL_SHORT},
    {59, GL_R16I, GL_RED_INTEGER, GL_SHORT},
    {61, GL_R8, GL_RED, GL_UNSIGNED_BYTE},
    {62, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE},
    {63, GL_R8_SNORM, GL_RED, GL_BYTE},
    {64, GL_R8I, GL_RED_INTEGER, GL_BYTE},
    {67, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV},
    {71, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0},
    {72, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0},
    {74, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0},
    {75, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0},
    {77, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0},
    {78, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0},
    {80, GL_COMPRESSED_RED_RGTC1, 0, 0},
    {81, GL_COMPRESSED_SIGNED_RED_RGTC1, 0, 0},
    {83, GL_COMPRESSED_RG_RGTC2, 0, 0},
    {84, GL_COMPRESSED_SIGNED_RG_RGTC2, 0, 0},
    {85, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {86, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {87, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {88, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE},
    {91, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {93, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE},
    {95, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0},
    {96, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 0, 0},
    {98, GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0},
    {99, GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0},
    {115, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
};

// Linear formats of sRGB-encoded DXGI data, which the upload asks the
// driver to linearise.
const uint32_t dxgiSrgb[] = {29, 72, 75, 78, 91, 93, 99};

// A format whose bytes a legacy pixel format can describe: R8G8B8A8,
// B8G8R8A8, B8G8R8X8, R8G8 and R8 under the DXGI header, the 8-bit
// Direct3D numbers in the FourCC field. These decode into 8-bit images.
struct PixelCode {
    uint32_t code;
    uint32_t pixelFlags;
    uint32_t bits;
    uint32_t masks[4];
};

const PixelCode dxgiEightBit[] = {
    {28, pixelAlpha, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {29, pixelAlpha, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {87, pixelAlpha, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {91, pixelAlpha, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {88, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0}},
    {93, 0, 32, {0xFF0000, 0xFF00, 0xFF, 0}},
    {49, 0, 16, {0xFF, 0xFF00, 0, 0}},
    {61, 0, 8, {0xFF, 0, 0, 0}},
};

const PixelCode d3dEightBit[] = {
    {20, pixelRgb, 24, {0xFF0000, 0xFF00, 0xFF, 0}},                          // R8G8B8
    {21, pixelRgb | pixelAlpha, 32, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},    // A8R8G8B8
    {22, pixelRgb, 32, {0xFF0000, 0xFF00, 0xFF, 0}},                          // X8R8G8B8
    {28, pixelAlpha, 8, {0, 0, 0, 0xFF}},                                     // A8
    {32, pixelRgb | pixelAlpha, 32, {0xFF, 0xFF00, 0xFF0000, 0xFF000000}},    // A8B8G8R8
    {33, pixelRgb, 32, {0xFF, 0xFF00, 0xFF0000, 0}},                          // X8B8G8R8
    {50, pixelLuminance, 8, {0xFF, 0, 0, 0}},                                 // L8
    {51, pixelLuminance | pixelAlpha, 16, {0xFF, 0, 0, 0xFF00}},              // A8L8
};

template <typename Code, size_t N>
const Code* findCode(const Code (&codes)[N], uint32_t code)
{
    const Code* found =
        std::find_if(codes, codes + N, [code](const Code& entry) { return entry.code == code; });
    return found == codes + N ? nullptr : found;
}

// The GL description of a table entry. Blocks of the formats read before
// the GPU-ready ones keep the component count they always reported: 3 for
// the colour-only ones (RGTC included), 4 with alpha.
GpuFormat gpuFormatOf(const GpuCode& code)
{
    if (code.format != 0)
        return describePixelFormat(code.internalFormat, code.format, code.type);
    GpuFormat format = describeCompressedFormat(code.internalFormat);
    switch (code.internalFormat) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RED_RGTC1:
    case GL_COMPRESSED_SIGNED_RED_RGTC1:
    case GL_COMPRESSED_RG_RGTC2:
    case GL_COMPRESSED_SIGNED_RG_RGTC2:
        format.numComponents = 3;
        break;
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
        // Under the DXGI header it is BC1, reported as before.
        format.numComponents = 3;
        break;
    default:
        break;
    }
    return format;
}

void setGpu(Format& format, const GpuCode& code)
{
    format.gpu = true;
    format.gpuFormat = gpuFormatOf(code);
}

void setPixels(Format& format, const PixelCode& code)
{
    format.eightBit = true;
    format.pixelFlags = code.pixelFlags;
    format.bits = code.bits;
    std::copy(code.masks, code.masks + 4, format.masks);
}

// A FourCC of four printable characters is named as such, any other value
// as the Direct3D format number it would be.
Refusal refuseFourCC(const Header& header, uint32_t code)
{
    char text[5] = {};
    for (int i = 0; i < 4; ++i)
        text[i] = static_cast<char>(code >> (8 * i));
    if (std::all_of(text, text + 4, [](char c) { return c >= 0x20 && c < 0x7F; }))
        return refuse(*header.file, "FourCC \"%s\" is not a format read here", text);
    return refuse(*header.file, "Direct3D format %u is not a format read here", code);
}

// gpuOnly: the image has layers or slices, so a format that has both forms
// takes its GPU-ready one.
bool describe(const Header& header, bool gpuOnly, Format& format)
{
    if (header.extended) {
        const GpuCode* gpu = findCode(dxgiFormats, header.dxgiFormat);
        const PixelCode* pixels = gpuOnly ? nullptr : findCode(dxgiEightBit, header.dxgiFormat);
        if (!gpu)
            return refuse(*header.file, "DXGI format %u is not a format read here", header.dxgiFormat);
        format.unpaddedRows = true;
        format.srgb = std::find(std::begin(dxgiSrgb), std::end(dxgiSrgb), header.dxgiFormat)
                   != std::end(dxgiSrgb);
        if (pixels)
            setPixels(format, *pixels);
        else
            setGpu(format, *gpu);
        return true;
    }
    if (header.pixelFlags & pixelFourCC) {
        if (const GpuCode* blocks = findCode(fourCCBlocks, header.fourCC)) {
            setGpu(format, *blocks);
            if (header.fourCC == fourCC("DXT1") && (header.pixelFlags & pixelAlpha))
                format.gpuFormat.internalFormat = GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
        } else if (const GpuCode* pixels = findCode(d3dPixels, header.fourCC)) {
            setGpu(format, *pixels);
        } else if (const PixelCode* eightBit = findCode(d3dEightBit, header.fourCC)) {
            setPixels(format, *eightBit);
        } else {
            return refuseFourCC(header, header.fourCC);
        }
        return true;
    }
    format.eightBit = true;
    format.pixelFlags = header.pixelFlags;
    format.bits = header.bitsPerPixel;
    const uint32_t masks[4] = {header.redMask, header.greenMask, header.blueMask, header.alphaMask};
    std::copy(masks, masks + 4, format.masks);
    return true;
}

// What the file holds besides one 2D image: cube faces (the faces present,
// as legacy caps bits), layers of an array, slices of a volume.
struct Shape {
    bool cube = false;
    uint32_t faces = 0;
    int layers = 1;
    int depth = 1;
};

bool legacyCube(const Header& header)
{
    return (header.flags & flagCaps) && (header.caps1 & capsComplexTexture) == capsComplexTexture
        && (header.caps2 & capsCubeMap);
}

// Refuses what no GL texture can be: 1D files, arrays of volumes, array
// sizes of 0 or beyond what GL counts, and (for volumes) depths beyond an
// int.
bool readShape(const Header& header, Shape& shape)
{
    if (header.extended) {
        if (header.dimension == dimension1D)
            return refuse(*header.file, "1D textures are not read");
        if (header.dimension != dimension2D && header.dimension != dimension3D)
            return refuse(*header.file, "resource dimension %u", header.dimension);
        if (header.arraySize < 1)
            return refuse(*header.file, "array size 0");
        shape.cube = header.dimension == dimension2D && (header.miscFlag & miscTextureCube);
        shape.faces = shape.cube ? capsAllFaces : 0;
        const uint64_t images = uint64_t(header.arraySize) * (shape.cube ? 6 : 1);
        if (images > INT_MAX)
            return refuse(*header.file, "array of %u %s", header.arraySize,
                          shape.cube ? "cube maps" : "layers");
        shape.layers = static_cast<int>(header.arraySize);
        if (header.dimension == dimension3D) {
            if (header.arraySize != 1)
                return refuse(*header.file, "array of %u volumes", header.arraySize);
            if (header.depth < 1 || header.depth > INT_MAX)
                return refuse(*header.file, "volume depth %u", header.depth);
            shape.depth = static_cast<int>(header.depth);
        }
        return true;
    }
    if (legacyCube(header)) {
        shape.cube = true;
        shape.faces = header.caps2 & capsAllFaces;
    } else if ((header.flags & flagDepth) && (header.caps2 & capsVolume) && header.depth > 1) {
        if (header.depth > INT_MAX)
            return refuse(*header.file, "volume depth %u", header.depth);
        shape.depth = static_cast<int>(header.depth);
    }
    return true;
}

// The mipmap count (at least 1), cut to the chain of levels down to 1 x 1
// (x 1): a count beyond it would only add 1 x 1 levels that no texture can
// hold.
int levelCount(const Header& header, uint32_t depth)
{
    int chain = 1;
    for (uint32_t size = std::max({header.width, header.height, depth}); size > 1; size /= 2)
        ++chain;
    return std::clamp(header.mipmapCount, 1, chain);
}

// The level walk: each level half the size of the one before, at least 1.
void nextLevel(uint64_t& width, uint64_t& height)
{
    width = std::max<uint64_t>(width / 2, 1);
    height = std::max<uint64_t>(height / 2, 1);
}

uint64_t bytesLeft(FileData& file)
{
    return static_cast<uint64_t>(file.getLength() - file.seekCur(0));
}

// Moves the cursor count bytes on, or to the end of the file.
void skipBytes(FileData& file, uint64_t count)
{
    const int pos = file.seekCur(0);
    file.seekAbs(pos + static_cast<int>(std::min(count, bytesLeft(file))));
}

// The rule for short files (see shortfallAllowance) for needed bytes from
// the cursor on.
bool fillable(FileData& file, uint64_t needed)
{
    const uint64_t present = bytesLeft(file);
    if (needed <= present)
        return true;
    if (needed - present <= present + shortfallAllowance) {
        warnAboutFile(kind, file, "%" PRIu64 " of its %" PRIu64 " bytes of data are missing; they read as zero",
                      needed - present, needed);
        return true;
    }
    return refuse(file, "the header asks for %" PRIu64 " bytes of data, the file holds %" PRIu64, needed,
                  present);
}

// ---- GPU-ready data ----

// Bytes of one stored image (one face of one layer with all its levels), 0
// when it overflows.
uint64_t storedImageSize(const GpuFormat& format, const Header& header, int depth, int levels)
{
    uint64_t total = 0;
    for (int level = 0; level < levels; ++level) {
        const int shift = std::min(level, 31);
        const uint64_t size = gpuImageSize(format, std::max(static_cast<int>(header.width) >> shift, 1),
                                           std::max(static_cast<int>(header.height) >> shift, 1),
                                           std::max(depth >> shift, 1));
        if (size == 0 || size > UINT64_MAX - total)
            return 0;
        total += size;
    }
    return total;
}

// The image for layers x faces stored images of the file's format, size
// and levels, once the file is known to fill it: the caller has checked
// dataFits for everything it reads.
std::unique_ptr<CompressedTexture> newGpuImage(const Header& header, const Format& format,
                                               int depth, int layers, int faces)
{
    auto image = std::make_unique<CompressedTexture>(
        format.gpuFormat, static_cast<int>(header.width), static_cast<int>(header.height), depth,
        layers, faces, levelCount(header, static_cast<uint32_t>(depth)));
    if (!image->getData())
        return refuse(*header.file, "%u x %u x %d, %d layers: the image cannot be held", header.width,
                      header.height, depth, layers);
    image->setSrgb(format.srgb);
    image->setTopRowFirst(true);
    return image;
}

// Whether count stored images from the cursor can be read: refused when
// their size overflows, passes the decode limit or is beyond what the file
// can fill.
bool dataFits(FileData& file, const Header& header, const Format& format, int depth,
              uint64_t count)
{
    const uint64_t image = storedImageSize(format.gpuFormat, header, depth,
                                           levelCount(header, static_cast<uint32_t>(depth)));
    if (image == 0 || (count != 0 && image > UINT64_MAX / count))
        return refuse(*header.file, "%u x %u x %d is too large to hold", header.width,
                      header.height, depth);
    const uint64_t needed = image * count;
    if (!withinDecodeLimit(needed))
        return refuse(*header.file, "%" PRIu64 " bytes of data pass the decode limit", needed);
    return fillable(file, needed);
}

// Copies the next stored image from the cursor (its levels, largest first)
// into its place in each level of the level-major image; what the file
// lacks is zero.
void readStoredImage(FileData& file, CompressedTexture& image, int layer, int face)
{
    for (int level = 0; level < image.getLevels(); ++level) {
        const size_t size = static_cast<size_t>(image.getImageSize(level));
        unsigned char* dst = image.getData() + image.getImageOffset(level, layer, face);
        const size_t read = static_cast<size_t>(std::max(file.getBytes(dst, static_cast<int>(size)), 0));
        memset(dst + read, 0, size - read);
    }
}

int faceCount(uint32_t faces)
{
    return static_cast<int>(std::count_if(std::begin(capsFaces), std::end(capsFaces),
                                          [faces](uint32_t face) { return faces & face; }));
}

// The file stores layer after layer, each face after face, each with all
// its levels; the image keeps the first layers x faces of them, level-major.
Texture* readGpu(FileData& file, const Header& header, const Format& format, int depth,
                 int layers, int faces)
{
    if (depth > 1 && format.gpuFormat.isCompressed())
        return refuse(*header.file, "block-compressed volumes are not read");
    if (!dataFits(file, header, format, depth, uint64_t(layers) * uint64_t(faces)))
        return nullptr;
    std::unique_ptr<CompressedTexture> image = newGpuImage(header, format, depth, layers, faces);
    if (!image)
        return nullptr;
    for (int layer = 0; layer < layers; ++layer)
        for (int face = 0; face < faces; ++face)
            readStoredImage(file, *image, layer, face);
    return image.release();
}

// ---- 8-bit images ----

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
    MaskChannel masks[4];    // masked pixels: red, green, blue, alpha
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
            const MaskChannel& channel = layout.masks[c];
            dst[c] = channel.levels[(value >> channel.shift) & channel.mask];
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
                layout.masks[c] = maskChannel(masks[c], static_cast<int>(bits), 0);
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

uint64_t layoutStride(const Layout& layout, uint64_t width)
{
    return rowStride(width, static_cast<unsigned>(layout.bytesPerPixel) * 8, layout.packed ? 1 : 4);
}

// Decodes rows stored rows of width pixels from the cursor into dst and
// moves the cursor past them. Whatever the file does not hold (whole rows,
// or the end of the last row) comes out as zero bytes.
void decodeRows(FileData& file, const Layout& layout, int width, uint64_t rows, unsigned char* dst)
{
    const uint64_t stride = layoutStride(layout, static_cast<uint64_t>(width));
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
// cube map's next face follows them. The caller has checked that the file
// can fill what is read (topLevelBytes).
Texture* readUncompressed(FileData& file, const Header& header, const Format& format,
                          const Layout& layout)
{
    auto image = std::make_unique<Texture>(static_cast<int>(header.width),
                                           static_cast<int>(header.height), layout.numComponents);
    if (!image->getData())
        return refuse(*header.file, "%u x %u pixels cannot be held", header.width, header.height);
    image->setSrgb(format.srgb);
    image->setTopRowFirst(true);
    decodeRows(file, layout, image->getWidth(), header.height, image->getData());

    uint64_t width = header.width;
    uint64_t height = header.height;
    uint64_t smaller = 0;
    const int levels = levelCount(header, 1);
    for (int level = 1; level < levels; ++level) {
        nextLevel(width, height);
        smaller += height * layoutStride(layout, width);
    }
    skipBytes(file, smaller);
    return image.release();
}

// The stored bytes of rows of the top level, and the output they make,
// checked against the file and the decode limit.
bool eightBitFits(FileData& file, const Header& header, const Layout& layout, uint64_t rows,
                  uint64_t count)
{
    const uint64_t stored = rows * layoutStride(layout, header.width);
    const uint64_t output = rows * header.width * static_cast<uint64_t>(layout.numComponents);
    // rows is below 2^62 and each factor below 2^35, so count is the one
    // product that may overflow; a cube map may hold no faces at all.
    if (count != 0 && (stored > UINT64_MAX / count || output > UINT64_MAX / count))
        return refuse(*header.file, "%u x %u is too large to hold", header.width, header.height);
    if (!withinDecodeLimit(output * count))
        return refuse(*header.file, "%" PRIu64 " bytes of pixels pass the decode limit", output * count);
    return fillable(file, stored * count);
}

} // namespace

Texture* DdsLoader::load(FileData* file)
{
    Header header;
    Shape shape;
    if (!readHeader(*file, header) || !readShape(header, shape))
        return nullptr;
    // Layers, and the slices of a DXGI volume, take the GPU-ready form.
    const bool layered = shape.layers > 1 || (header.extended && shape.depth > 1);
    Format format;
    if (!describe(header, layered, format))
        return nullptr;
    if (format.gpu) {
        if (shape.layers > 1)
            return readGpu(*file, header, format, 1, shape.layers, shape.cube ? 6 : 1);
        return readGpu(*file, header, format, shape.depth, 1, 1);
    }
    Layout layout;
    if (!chooseLayout(header, format, false, layout))
        return refuse(*file, "no decoding of %u-bit pixels with masks %08x %08x %08x %08x",
                      format.bits, format.masks[0], format.masks[1], format.masks[2],
                      format.masks[3]);
    if (!eightBitFits(*file, header, layout, header.height, 1))
        return nullptr;
    return readUncompressed(*file, header, format, layout);
}

bool DdsLoader::loadCubeMap(FileData* file, Texture* faces[6])
{
    Header header;
    Shape shape;
    Format format;
    if (!readHeader(*file, header) || !readShape(header, shape))
        return false;
    // Programs ask files of every kind whether they are cube maps: the
    // answer no is no fault.
    if (!shape.cube)
        return false;
    if (shape.layers > 1)
        return refuse(*file, "an array of %d cube maps is read as one image, not as faces",
                      shape.layers);
    if (!describe(header, false, format))
        return false;
    Layout layout;
    if (format.gpu ? !dataFits(*file, header, format, 1, uint64_t(faceCount(shape.faces)))
                   : !chooseLayout(header, format, false, layout)
                         || !eightBitFits(*file, header, layout, header.height,
                                          uint64_t(faceCount(shape.faces))))
        return false;

    // An absent face takes no bytes in the file.
    std::unique_ptr<Texture> read[6];
    for (int face = 0; face < 6; ++face) {
        if (!(shape.faces & capsFaces[face]))
            continue;
        if (format.gpu) {
            std::unique_ptr<CompressedTexture> image = newGpuImage(header, format, 1, 1, 1);
            if (image)
                readStoredImage(*file, *image, 0, 0);
            read[face] = std::move(image);
        } else {
            read[face].reset(readUncompressed(*file, header, format, layout));
        }
        if (!read[face])
            return false;
    }
    for (int face = 0; face < 6; ++face)
        faces[face] = read[face].release();
    return true;
}

bool DdsLoader::readCubeMap(FileData* file, std::unique_ptr<Texture> (&faces)[6])
{
    Texture* read[6];
    if (!loadCubeMap(file, read))
        return false;
    for (int face = 0; face < 6; ++face)
        faces[face].reset(read[face]);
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
    if (!readHeader(*file, header))
        return nullptr;
    // As for cube maps, a file that is no such volume is no fault.
    if ((header.pixelFlags & pixelFourCC) || !(header.flags & flagDepth) || header.depth < 1
        || header.depth > INT_MAX)
        return nullptr;
    if (!describe(header, false, format) || !chooseLayout(header, format, true, layout))
        return nullptr;

    // Height x depth rows, slice after slice; the block is addressed with int
    // offsets like an image's.
    const uint64_t rows = uint64_t(header.height) * header.depth;
    const uint64_t rowBytes = uint64_t(header.width) * static_cast<uint64_t>(layout.numComponents);
    if (rows > INT_MAX || rowBytes > INT_MAX || rows * rowBytes > INT_MAX)
        return refuse(*file, "a volume of %u x %u x %u is too large to hold", header.width,
                      header.height, header.depth);
    if (!eightBitFits(*file, header, layout, rows, 1))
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
