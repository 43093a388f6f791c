/*
 * Turns a KTX2 file into a CompressedTexture holding its mip levels, ready in GL's terms, or
 * refuses it with a reason. Ktx2Loader::load drives everything: it reads the header, asks
 * readDescriptor for the colour model and transfer function, and has findFormat translate the
 * file's vkFormat into GL names. It then goes through the level index twice. The first pass checks
 * each level's sizes and place without decoding, so the texture is allocated for sizes that have
 * already been checked; the second copies or decompresses each level into it. Both passes share
 * the array of checked places, so the second must not run before the first has finished.
 */
#include "image/Ktx2Loader.h"

#include "files/FileData.h"
#include "system/Bytes.h"
#include "system/DecodeLimit.h"
#include "image/GpuFormat.h"
#include "image/GpuShape.h"
#include "image/Texture.h"

#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

using namespace demokit::internal;

namespace {

const unsigned char identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB, '\r', '\n', 0x1A, '\n'};
// The level index starts right after these 80 bytes. load takes its fields from the first 64; the
// last 16 place the supercompression global data, which neither accepted scheme uses.
const int headerSize = 80;
// Three 64-bit numbers for each level: the offset of its data, the bytes stored there and the
// bytes they make once decompressed.
const int levelEntrySize = 24;

// Values of the header's supercompression field. Only no scheme and Zstandard are decoded; BasisLZ
// and zlib are listed so that load can refuse them by name.
const uint32_t schemeNone = 0;
const uint32_t schemeBasisLZ = 1;
const uint32_t schemeZstandard = 2;
const uint32_t schemeZlib = 3;
// No Zstandard data makes more bytes than this per byte it holds: a block
// makes 128 KiB at most and takes 4 bytes at least (a run-length block), so
// a level's image is reserved only once its data could fill it.
const uint64_t zstdMostPerByte = 128 * 1024 / 4;

// Of the data format descriptor's basic block.
const uint8_t modelUastc = 166;
const uint8_t transferSrgb = 2;

const char* const kind = "KTX2";

// Needs 8 readable bytes at p. The upper half is widened before the shift, as shifting a 32-bit
// value by 32 is undefined. The bytes 01 00 00 00 02 00 00 00 give 0x200000001.
uint64_t loadLE64(const unsigned char* p)
{
    return uint64_t(loadLE32(p)) | uint64_t(loadLE32(p + 4)) << 32;
}

// A vkFormat (by its number in the VkFormat enumeration) as GL names the
// same bytes; format and type 0 for blocks. _SRGB formats map to their
// linear twin, marked.
struct VkFormatCode {
    uint32_t vkFormat;
    // The linear format, also when srgb is true; load passes the sRGB mark to the texture
    // separately.
    GLenum internalFormat;
    // Zero also tells load to describe the entry as a compressed format instead of a pixel format.
    GLenum format;
    GLenum type;
    bool srgb;
};

// findFormat scans this from the top, so the order does not matter but a number may appear only
// once to have effect. A number found neither here nor in the ASTC range below makes load refuse
// the file. Several numbers may share one GL layout, as 37 and 51 do.
const VkFormatCode vkFormats[] = {
    {2, GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, false},           // R4G4B4A4_UNORM_PACK16
    {4, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, false},             // R5G6B5_UNORM_PACK16
    {6, GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, false},         // R5G5B5A1_UNORM_PACK16
    {8, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, false},     // A1R5G5B5_UNORM_PACK16
    {9, GL_R8, GL_RED, GL_UNSIGNED_BYTE, false},                        // R8_UNORM
    {10, GL_R8_SNORM, GL_RED, GL_BYTE, false},                          // R8_SNORM
    {13, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, false},             // R8_UINT
    {14, GL_R8I, GL_RED_INTEGER, GL_BYTE, false},                       // R8_SINT
    {16, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, false},                       // R8G8_UNORM
    {17, GL_RG8_SNORM, GL_RG, GL_BYTE, false},                          // R8G8_SNORM
    {20, GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, false},             // R8G8_UINT
    {21, GL_RG8I, GL_RG_INTEGER, GL_BYTE, false},                       // R8G8_SINT
    {23, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, false},                     // R8G8B8_UNORM
    {24, GL_RGB8_SNORM, GL_RGB, GL_BYTE, false},                        // R8G8B8_SNORM
    {27, GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, false},           // R8G8B8_UINT
    {28, GL_RGB8I, GL_RGB_INTEGER, GL_BYTE, false},                     // R8G8B8_SINT
    {29, GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, true},                      // R8G8B8_SRGB
    {30, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, false},                     // B8G8R8_UNORM
    {36, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, true},                      // B8G8R8_SRGB
    {37, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false},                   // R8G8B8A8_UNORM
    {38, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, false},                      // R8G8B8A8_SNORM
    {41, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, false},         // R8G8B8A8_UINT
    {42, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, false},                   // R8G8B8A8_SINT
    {43, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true},                    // R8G8B8A8_SRGB
    {44, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false},                   // B8G8R8A8_UNORM
    {50, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, true},                    // B8G8R8A8_SRGB
    // A8B8G8R8 packed in 32 bits is R, G, B, A in memory on every machine
    // the files are written for: KTX2 is little-endian.
    {51, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false},                   // A8B8G8R8_UNORM_PACK32
    {52, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, false},                      // A8B8G8R8_SNORM_PACK32
    {55, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, false},         // A8B8G8R8_UINT_PACK32
    {56, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, false},                   // A8B8G8R8_SINT_PACK32
    {57, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, true},                    // A8B8G8R8_SRGB_PACK32
    {64, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, false},  // A2B10G10R10_UNORM_PACK32
    {68, GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, false}, // A2B10G10R10_UINT_PACK32
    {70, GL_R16, GL_RED, GL_UNSIGNED_SHORT, false},                     // R16_UNORM
    {71, GL_R16_SNORM, GL_RED, GL_SHORT, false},                        // R16_SNORM
    {74, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, false},           // R16_UINT
    {75, GL_R16I, GL_RED_INTEGER, GL_SHORT, false},                     // R16_SINT
    {76, GL_R16F, GL_RED, GL_HALF_FLOAT, false},                        // R16_SFLOAT
    {77, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, false},                     // R16G16_UNORM
    {78, GL_RG16_SNORM, GL_RG, GL_SHORT, false},                        // R16G16_SNORM
    {81, GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, false},           // R16G16_UINT
    {82, GL_RG16I, GL_RG_INTEGER, GL_SHORT, false},                     // R16G16_SINT
    {83, GL_RG16F, GL_RG, GL_HALF_FLOAT, false},                        // R16G16_SFLOAT
    {84, GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT, false},                   // R16G16B16_UNORM
    {85, GL_RGB16_SNORM, GL_RGB, GL_SHORT, false},                      // R16G16B16_SNORM
    {88, GL_RGB16UI, GL_RGB_INTEGER, GL_UNSIGNED_SHORT, false},         // R16G16B16_UINT
    {89, GL_RGB16I, GL_RGB_INTEGER, GL_SHORT, false},                   // R16G16B16_SINT
    {90, GL_RGB16F, GL_RGB, GL_HALF_FLOAT, false},                      // R16G16B16_SFLOAT
    {91, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, false},                 // R16G16B16A16_UNORM
    {92, GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, false},                    // R16G16B16A16_SNORM
    {95, GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, false},       // R16G16B16A16_UINT
    {96, GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, false},                 // R16G16B16A16_SINT
    {97, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, false},                    // R16G16B16A16_SFLOAT
    {98, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, false},             // R32_UINT
    {99, GL_R32I, GL_RED_INTEGER, GL_INT, false},                       // R32_SINT
    {100, GL_R32F, GL_RED, GL_FLOAT, false},                            // R32_SFLOAT
    {101, GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, false},            // R32G32_UINT
    {102, GL_RG32I, GL_RG_INTEGER, GL_INT, false},                      // R32G32_SINT
    {103, GL_RG32F, GL_RG, GL_FLOAT, false},                            // R32G32_SFLOAT
    {104, GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, false},          // R32G32B32_UINT
    {105, GL_RGB32I, GL_RGB_INTEGER, GL_INT, false},                    // R32G32B32_SINT
    {106, GL_RGB32F, GL_RGB, GL_FLOAT, false},                          // R32G32B32_SFLOAT
    {107, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, false},        // R32G32B32A32_UINT
    {108, GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, false},                  // R32G32B32A32_SINT
    {109, GL_RGBA32F, GL_RGBA, GL_FLOAT, false},                        // R32G32B32A32_SFLOAT
    {122, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, false}, // B10G11R11_UFLOAT_PACK32
    {123, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, false},      // E5B9G9R9_UFLOAT_PACK32
    {131, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, false},                // BC1_RGB_UNORM_BLOCK
    {132, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, true},                 // BC1_RGB_SRGB_BLOCK
    {133, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, false},               // BC1_RGBA_UNORM_BLOCK
    {134, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, true},                // BC1_RGBA_SRGB_BLOCK
    {135, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, false},               // BC2_UNORM_BLOCK
    {136, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, true},                // BC2_SRGB_BLOCK
    {137, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, false},               // BC3_UNORM_BLOCK
    {138, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, true},                // BC3_SRGB_BLOCK
    {139, GL_COMPRESSED_RED_RGTC1, 0, 0, false},                        // BC4_UNORM_BLOCK
    {140, GL_COMPRESSED_SIGNED_RED_RGTC1, 0, 0, false},                 // BC4_SNORM_BLOCK
    {141, GL_COMPRESSED_RG_RGTC2, 0, 0, false},                         // BC5_UNORM_BLOCK
    {142, GL_COMPRESSED_SIGNED_RG_RGTC2, 0, 0, false},                  // BC5_SNORM_BLOCK
    {143, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0, false},          // BC6H_UFLOAT_BLOCK
    {144, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 0, 0, false},            // BC6H_SFLOAT_BLOCK
    {145, GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, false},                  // BC7_UNORM_BLOCK
    {146, GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, true},                   // BC7_SRGB_BLOCK
    {147, GL_COMPRESSED_RGB8_ETC2, 0, 0, false},                        // ETC2_R8G8B8_UNORM_BLOCK
    {148, GL_COMPRESSED_RGB8_ETC2, 0, 0, true},                         // ETC2_R8G8B8_SRGB_BLOCK
    {149, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, false},    // ETC2_R8G8B8A1_UNORM_BLOCK
    {150, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0, true},     // ETC2_R8G8B8A1_SRGB_BLOCK
    {151, GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, false},                   // ETC2_R8G8B8A8_UNORM_BLOCK
    {152, GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0, true},                    // ETC2_R8G8B8A8_SRGB_BLOCK
    {153, GL_COMPRESSED_R11_EAC, 0, 0, false},                          // EAC_R11_UNORM_BLOCK
    {154, GL_COMPRESSED_SIGNED_R11_EAC, 0, 0, false},                   // EAC_R11_SNORM_BLOCK
    {155, GL_COMPRESSED_RG11_EAC, 0, 0, false},                         // EAC_R11G11_UNORM_BLOCK
    {156, GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0, false},                  // EAC_R11G11_SNORM_BLOCK
    {1000340000, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, false}, // A4R4G4B4_UNORM_PACK16
};

// ASTC_4x4_UNORM_BLOCK to ASTC_12x12_SRGB_BLOCK: UNORM and SRGB in turn for
// each block size, in the order of GL's ASTC formats.
const uint32_t vkAstcFirst = 157;
// 157 to 184 makes 28 numbers, a linear and an sRGB one for each of 14 block sizes.
const uint32_t vkAstcLast = 184;

// Computes the entry for the ASTC range and looks up the others in vkFormats. When it returns
// false, code is left as it was, so the caller must not use it.
bool findFormat(uint32_t vkFormat, VkFormatCode& code)
{
    if (vkFormat >= vkAstcFirst && vkFormat <= vkAstcLast) {
        const uint32_t index = vkFormat - vkAstcFirst;
        // This relies on GL numbering its ASTC formats one after another in the same order of
        // block sizes. For vkFormat 160 the index is 3: 3 / 2 = 1 picks the second block size,
        // 5x4, and the odd index marks it as sRGB.
        code = {vkFormat, GL_COMPRESSED_RGBA_ASTC_4x4_KHR + index / 2, 0, 0, index % 2 == 1};
        return true;
    }
    for (const VkFormatCode& entry : vkFormats)
        if (entry.vkFormat == vkFormat) {
            code = entry;
            return true;
        }
    return false;
}

// The header fields as the file gives them, in the machine's byte order. Nothing here has been
// checked yet: the sizes and counts pass through checkGpuShape, and the two offset and length
// pairs are checked by the functions that use them.
struct Header {
    uint32_t vkFormat;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t layers;
    uint32_t faces;
    uint32_t levels;
    uint32_t scheme;
    // Offsets count bytes from the start of the file, here to the data format descriptor.
    uint32_t dfdOffset;
    uint32_t dfdLength;
    // Where the key/value data lies, which topRowFirst searches for the orientation.
    uint32_t kvdOffset;
    uint32_t kvdLength;
};

// The colour model and transfer function of the descriptor's basic block,
// or false when the file holds no such block.
bool readDescriptor(const FileData& file, const Header& header, uint8_t& model, uint8_t& transfer)
{
    // The total size, then the block's vendor/type word, version and size,
    // then model, primaries, transfer and flags.
    const uint64_t end = uint64_t(header.dfdOffset) + header.dfdLength;
    // 16 bytes reach to the end of the flags, past both bytes read below. The end is summed in 64
    // bits so that a large offset cannot wrap: 0xFFFFFFF0 + 32 would be 16 in 32 bits and pass.
    if (header.dfdLength < 16 || end > static_cast<uint64_t>(file.getLength()))
        return false;
    const unsigned char* dfd = file.getPtr(static_cast<int>(header.dfdOffset));
    // 4 bytes of total size and two 4-byte words come first, so the model is byte 12, the
    // primaries byte 13 and the transfer function byte 14.
    model = dfd[12];
    transfer = dfd[14];
    return true;
}

// KTXorientation holds one letter per dimension, the direction its texture
// coordinate grows in: "rd" for the common top row first, "ru" for the
// bottom row first.
bool topRowFirst(const FileData& file, const Header& header)
{
    const uint64_t end = uint64_t(header.kvdOffset) + header.kvdLength;
    // Missing key/value data, or data that reaches past the file, is no reason to refuse the
    // picture: the common orientation is assumed.
    if (header.kvdLength == 0 || end > static_cast<uint64_t>(file.getLength()))
        return true;
    const std::string orientation =
        keyValueText(file.getPtr(static_cast<int>(header.kvdOffset)), header.kvdLength, false, "KTXorientation");
    // The second letter is the vertical direction. "ru" gives false and "rd" true; a missing
    // entry, or the single letter of a one-dimensional texture, also gives true. The length is
    // tested first so that the second letter exists when it is read.
    return orientation.size() < 2 || orientation[1] != 'u';
}

} // namespace

// Gives a texture the caller owns, or null when the file is refused. The order of the checks
// matters: the format and shape must be known before a level's expected size can be computed, and
// each level must be checked before memory is reserved or its data is touched.
Texture* Ktx2Loader::load(FileData* file)
{
    unsigned char bytes[headerSize];
    // The header is read from the start of the file, wherever an earlier reader left the position.
    file->seekAbs(0);
    if (file->getBytes(bytes, headerSize) != headerSize)
        return refuseFile(kind, *file, "shorter than its header");
    // Tested before any field is used, so that a file of another kind is refused for that and not
    // for a meaningless format or size.
    if (memcmp(bytes, identifier, sizeof identifier) != 0)
        return refuseFile(kind, *file, "no KTX 2.0 identifier");
    Header header;
    // Fields follow the 12 identifier bytes. Bytes 16 to 19, the type size, are passed over, which
    // is why the width starts at 20.
    header.vkFormat = loadLE32(bytes + 12);
    header.width = loadLE32(bytes + 20);
    header.height = loadLE32(bytes + 24);
    header.depth = loadLE32(bytes + 28);
    header.layers = loadLE32(bytes + 32);
    header.faces = loadLE32(bytes + 36);
    header.levels = loadLE32(bytes + 40);
    header.scheme = loadLE32(bytes + 44);
    header.dfdOffset = loadLE32(bytes + 48);
    header.dfdLength = loadLE32(bytes + 52);
    header.kvdOffset = loadLE32(bytes + 56);
    header.kvdLength = loadLE32(bytes + 60);

    uint8_t model = 0;
    uint8_t transfer = 0;
    // A missing descriptor does not refuse the file. It only means that UASTC data cannot be named
    // below and that sRGB is known from the vkFormat alone.
    const bool described = readDescriptor(*file, header, model, transfer);
    if (header.scheme == schemeBasisLZ)
        return refuseFile(kind, *file, "BasisLZ data needs transcoding, which this library does not do");
    // Such files carry vkFormat 0, which findFormat does not know. Testing here, before the
    // lookup, gives the real reason instead of an unread format number.
    if (header.vkFormat == 0 && described && model == modelUastc)
        return refuseFile(kind, *file, "UASTC data needs transcoding, which this library does not do");
    if (header.scheme == schemeZlib)
        return refuseFile(kind, *file, "zlib supercompression is not read");
    // From here on the scheme is either none or Zstandard, and the level loops below distinguish
    // just these two.
    if (header.scheme != schemeNone && header.scheme != schemeZstandard)
        return refuseFile(kind, *file, "unknown supercompression scheme %u", header.scheme);

    VkFormatCode code;
    if (!findFormat(header.vkFormat, code))
        return refuseFile(kind, *file, "vkFormat %u is not read", header.vkFormat);
    const GpuFormat format = code.format == 0 ? describeCompressedFormat(code.internalFormat)
                                              : describePixelFormat(code.internalFormat, code.format, code.type);
    // Being in the table is not enough: the description of the format must be valid too, since the
    // level sizes are computed from it.
    if (!format.isValid())
        return refuseFile(kind, *file, "vkFormat %u is not read", header.vkFormat);
    // Either the vkFormat or the descriptor can mark the data as sRGB. The descriptor counts only
    // where srgbInternalFormat gives a different format, that is, where an sRGB twin exists;
    // otherwise the mark would have nothing to select.
    const bool srgb = code.srgb
                   || (described && transfer == transferSrgb && srgbInternalFormat(code.internalFormat) != code.internalFormat);

    GpuShape shape;
    if (!checkGpuShape(kind, *file, header.width, header.height, header.depth, header.layers, header.faces,
                       header.levels, "layers", shape))
        return nullptr;
    const int levels = shape.levels;
    const uint64_t imagesPerLevel = shape.imagesPerLevel;

    const uint64_t length = static_cast<uint64_t>(file->getLength());
    // Must come before the loop reads the entries through getPtr. Three levels, for instance, need
    // 80 + 3 x 24 = 152 bytes.
    if (uint64_t(headerSize) + uint64_t(levels) * levelEntrySize > length)
        return refuseFile(kind, *file, "ends inside its level index");
    struct Level {
        uint64_t offset;
        uint64_t length;
    };
    // Enough for the full chain of any 32-bit size, as 2^31 halves down to 1 in 32 levels. The
    // loops index it by shape.levels, which must not exceed that.
    Level placed[32];
    uint64_t total = 0;
    // The first pass only checks and adds up. A file with one bad entry is refused before the
    // texture is made.
    for (int level = 0; level < levels; ++level) {
        const unsigned char* entry = file->getPtr(headerSize + level * levelEntrySize);
        const uint64_t offset = loadLE64(entry);
        const uint64_t stored = loadLE64(entry + 8);
        const uint64_t uncompressed = loadLE64(entry + 16);
        const uint64_t image = gpuLevelImageSize(format, shape, level);
        // Dividing the limit avoids a product that could itself overflow. The factor 8 keeps each
        // level's size below 2^61, leaving headroom for the running total.
        if (image == 0 || image > UINT64_MAX / 8 / imagesPerLevel)
            return refuseFile(kind, *file, "level %d does not fit 64 bits", level);
        const uint64_t expected = image * imagesPerLevel;
        // The uncompressed size must match in both schemes. Without a scheme the stored size must
        // match as well, because the second pass then copies the full level size straight from the
        // file.
        if (uncompressed != expected || (header.scheme == schemeNone && stored != expected))
            return refuseFile(kind, *file, "level %d: %llu bytes in the level index, but %llu for its size and format",
                              level,
                              static_cast<unsigned long long>(header.scheme == schemeNone ? stored : uncompressed),
                              static_cast<unsigned long long>(expected));
        // Written as a subtraction because offset + stored could wrap in 64 bits. In a file of
        // 1000 bytes, offset 900 with 200 stored is refused, as only 100 remain.
        if (offset > length || stored > length - offset)
            return refuseFile(kind, *file, "level %d lies outside the file", level);
        // The check above has held stored to the file's length, so the product stays small. 100
        // stored bytes can make at most 100 x 32768 = 3276800; an empty level is refused here too,
        // as expected is not 0.
        if (header.scheme == schemeZstandard && expected > stored * zstdMostPerByte)
            return refuseFile(kind, *file, "level %d: %llu bytes of Zstandard data cannot make its %llu bytes",
                              level, static_cast<unsigned long long>(stored),
                              static_cast<unsigned long long>(expected));
        placed[level] = {offset, stored};
        total += expected;
    }
    // Held by a unique_ptr so that a refusal in the decoding loop frees the texture on its way
    // out.
    std::unique_ptr<CompressedTexture> texture(makeGpuTexture(kind, *file, format, shape, total));
    if (!texture)
        return nullptr;
    texture->setSrgb(srgb);
    // The orientation is only recorded with the texture; the rows are stored in the file's order
    // and not flipped here.
    texture->setTopRowFirst(topRowFirst(*file, header));
    for (int level = 0; level < levels; ++level) {
        // The level's layers and faces are written as one run starting at its first image, so the
        // texture must keep them together and in the file's order.
        unsigned char* dst = texture->getData() + texture->getImageOffset(level, 0, 0);
        const size_t size = static_cast<size_t>(texture->getImageSize(level) * imagesPerLevel);
        // The offset is 64 bits wide and is added to the pointer of the file's first byte; the
        // first pass has shown that the whole range lies inside the file.
        const unsigned char* src = file->getPtr(0) + placed[level].offset;
        const size_t stored = static_cast<size_t>(placed[level].length);
        if (header.scheme == schemeNone) {
            memcpy(dst, src, size);
            continue;
        }
        // The result is either a byte count or an error code in the same type, so it must go
        // through ZSTD_isError before it is used as a size. Passing size as the capacity stops the
        // library from writing beyond this level.
        const size_t made = ZSTD_decompress(dst, size, src, stored);
        if (ZSTD_isError(made)) {
            // The capacity is exactly what the level should take, so running out of room means
            // that the file's data is too long. The library's own text would speak of a buffer
            // instead.
            if (ZSTD_getErrorCode(made) == ZSTD_error_dstSize_tooSmall)
                return refuseFile(kind, *file, "Zstandard level %d decompresses to more than its %zu bytes", level,
                                  size);
            return refuseFile(kind, *file, "Zstandard level %d: %s", level, ZSTD_getErrorName(made));
        }
        // Data that ends early is no error to the library, but would leave the rest of the level
        // without pixels from the file.
        if (made != size)
            return refuseFile(kind, *file, "Zstandard level %d decompresses to %zu bytes, not %zu", level, made, size);
    }
    // Ownership passes to the caller, now that every level is filled.
    return texture.release();
}
