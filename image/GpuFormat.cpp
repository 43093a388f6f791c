/*
 * Answers two questions about a GL format number: how its stored data is laid out, and which sRGB
 * format matches it. Two constant tables, one for compressed blocks and one for plain pixels, are
 * searched row by row, and a hit is copied into a GpuFormat. The ASTC formats are worked out by
 * arithmetic on their consecutive numbers instead of being listed. The size calculation then needs
 * only such a descriptor and the image's measurements, so a format that neither the tables nor the
 * ASTC ranges cover comes back as a default GpuFormat. Nothing here calls GL or keeps changing
 * state.
 */
#include "image/GpuFormat.h"

#include <iterator>

namespace {

// Extension names as GL spells them, shared by the table rows. They have to match GL's spelling
// letter for letter to be of use in a lookup.
const char* const s3tc = "GL_EXT_texture_compression_s3tc";
const char* const rgtc = "GL_ARB_texture_compression_rgtc";
const char* const bptc = "GL_ARB_texture_compression_bptc";
// ETC2 and EAC are core in GL 4.3 and OpenGL ES 3; older desktop drivers
// bring them with the ES 3 compatibility extension.
const char* const etc2 = "GL_ARB_ES3_compatibility";
const char* const astc = "GL_KHR_texture_compression_astc_ldr";
const char* const textureFloat = "GL_ARB_texture_float";
const char* const halfFloat = "GL_ARB_half_float_pixel";
const char* const textureRg = "GL_ARB_texture_rg";
const char* const snorm = "GL_EXT_texture_snorm";
const char* const integer = "GL_EXT_texture_integer";
const char* const packedFloat = "GL_EXT_packed_float";
const char* const sharedExponent = "GL_EXT_texture_shared_exponent";
const char* const srgb = "GL_EXT_texture_sRGB";

// One compressed format. The byte count is for a whole block, not a pixel: a 4x4 DXT1 block packs
// 16 pixels into 8 bytes. Components can differ where the layout does not, as in the RGB and RGBA
// forms of DXT1.
struct Block {
    GLenum internalFormat;
    int width;
    int height;
    int bytes;
    int components;
    const char* extension;
};

// Searched by internal format alone, so each number may appear once; a second row with the same
// number would never be reached.
const Block blocks[] = {
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 8, 3, s3tc},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 4, 4, 8, 4, s3tc},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 4, 16, 4, s3tc},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 4, 16, 4, s3tc},
    {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 4, 4, 8, 3, s3tc},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 4, 4, 8, 4, s3tc},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 4, 4, 16, 4, s3tc},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 4, 4, 16, 4, s3tc},
    {GL_COMPRESSED_RED_RGTC1, 4, 4, 8, 1, rgtc},
    {GL_COMPRESSED_SIGNED_RED_RGTC1, 4, 4, 8, 1, rgtc},
    {GL_COMPRESSED_RG_RGTC2, 4, 4, 16, 2, rgtc},
    {GL_COMPRESSED_SIGNED_RG_RGTC2, 4, 4, 16, 2, rgtc},
    {GL_COMPRESSED_RGBA_BPTC_UNORM, 4, 4, 16, 4, bptc},
    {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, 4, 4, 16, 4, bptc},
    {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 4, 4, 16, 3, bptc},
    {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 4, 4, 16, 3, bptc},
    {GL_COMPRESSED_RGB8_ETC2, 4, 4, 8, 3, etc2},
    {GL_COMPRESSED_SRGB8_ETC2, 4, 4, 8, 3, etc2},
    {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 4, 4, 8, 4, etc2},
    {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 4, 4, 8, 4, etc2},
    {GL_COMPRESSED_RGBA8_ETC2_EAC, 4, 4, 16, 4, etc2},
    {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 4, 4, 16, 4, etc2},
    {GL_COMPRESSED_R11_EAC, 4, 4, 8, 1, etc2},
    {GL_COMPRESSED_SIGNED_R11_EAC, 4, 4, 8, 1, etc2},
    {GL_COMPRESSED_RG11_EAC, 4, 4, 16, 2, etc2},
    {GL_COMPRESSED_SIGNED_RG11_EAC, 4, 4, 16, 2, etc2},
};

// The ASTC LDR footprints in the order of their GL numbers, which run on
// without gaps for the linear and for the sRGB formats.
const int astcFootprints[][2] = {{4, 4},  {5, 4},  {5, 5},  {6, 5},   {6, 6},   {8, 5},   {8, 6},
                                 {8, 8},  {10, 5}, {10, 6}, {10, 8},  {10, 10}, {12, 10}, {12, 12}};
// Taken from the table so that the range tests below and the array bounds cannot drift apart. With
// 14 footprints the valid offsets are 0 to 13.
const int astcCount = static_cast<int>(std::size(astcFootprints));

// One uncompressed layout. Bytes are per pixel as stored and can't be derived from the components:
// 5/6/5 has 3 components in 2 bytes, and RGB with a padding byte has 3 in 4.
struct Pixels {
    GLenum internalFormat;
    GLenum format;
    GLenum type;
    int bytes;
    int components;
    const char* extension;
};

// The key is the internal format, format and type together, because an internal format recurs with
// different channel orders or packings. A null extension means that the row names none.
const Pixels pixels[] = {
    // 8 bits per channel
    {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, nullptr},
    {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4, nullptr},
    {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, 3, nullptr},
    {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, 3, nullptr},
    // B, G, R and a padding byte, which GL drops.
    {GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 3, nullptr},
    {GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 2, textureRg},
    {GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 1, textureRg},
    {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 4, srgb},
    {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4, srgb},
    {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE, 3, 3, srgb},
    {GL_SRGB8, GL_BGR, GL_UNSIGNED_BYTE, 3, 3, srgb},
    {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4, 4, snorm},
    {GL_RGB8_SNORM, GL_RGB, GL_BYTE, 3, 3, snorm},
    {GL_RG8_SNORM, GL_RG, GL_BYTE, 2, 2, snorm},
    {GL_R8_SNORM, GL_RED, GL_BYTE, 1, 1, snorm},
    // 16-bit normalized
    {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, 4, nullptr},
    {GL_RGB16, GL_RGB, GL_UNSIGNED_SHORT, 6, 3, nullptr},
    {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, 2, textureRg},
    {GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, 1, textureRg},
    {GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, 8, 4, snorm},
    {GL_RGB16_SNORM, GL_RGB, GL_SHORT, 6, 3, snorm},
    {GL_RG16_SNORM, GL_RG, GL_SHORT, 4, 2, snorm},
    {GL_R16_SNORM, GL_RED, GL_SHORT, 2, 1, snorm},
    // half and float
    {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 4, halfFloat},
    {GL_RGB16F, GL_RGB, GL_HALF_FLOAT, 6, 3, halfFloat},
    {GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, 2, halfFloat},
    {GL_R16F, GL_RED, GL_HALF_FLOAT, 2, 1, halfFloat},
    {GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 4, textureFloat},
    {GL_RGB32F, GL_RGB, GL_FLOAT, 12, 3, textureFloat},
    {GL_RG32F, GL_RG, GL_FLOAT, 8, 2, textureFloat},
    {GL_R32F, GL_RED, GL_FLOAT, 4, 1, textureFloat},
    // packed
    {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 4, nullptr},
    {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 4, nullptr},
    {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 4,
     "GL_ARB_texture_rgb10_a2ui"},
    {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 4, 3, packedFloat},
    {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 4, 3, sharedExponent},
    {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 3, "GL_ARB_ES2_compatibility"},
    {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 4, nullptr},
    {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, 2, 4, nullptr},
    {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 4, nullptr},
    {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2, 4, nullptr},
    // integer
    {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4, 4, integer},
    {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, 4, 4, integer},
    {GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE, 3, 3, integer},
    {GL_RGB8I, GL_RGB_INTEGER, GL_BYTE, 3, 3, integer},
    {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, 2, 2, integer},
    {GL_RG8I, GL_RG_INTEGER, GL_BYTE, 2, 2, integer},
    {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1, 1, integer},
    {GL_R8I, GL_RED_INTEGER, GL_BYTE, 1, 1, integer},
    {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 8, 4, integer},
    {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, 8, 4, integer},
    {GL_RGB16UI, GL_RGB_INTEGER, GL_UNSIGNED_SHORT, 6, 3, integer},
    {GL_RGB16I, GL_RGB_INTEGER, GL_SHORT, 6, 3, integer},
    {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 4, 2, integer},
    {GL_RG16I, GL_RG_INTEGER, GL_SHORT, 4, 2, integer},
    {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 2, 1, integer},
    {GL_R16I, GL_RED_INTEGER, GL_SHORT, 2, 1, integer},
    {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 16, 4, integer},
    {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 16, 4, integer},
    {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, 12, 3, integer},
    {GL_RGB32I, GL_RGB_INTEGER, GL_INT, 12, 3, integer},
    {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, 8, 2, integer},
    {GL_RG32I, GL_RG_INTEGER, GL_INT, 8, 2, integer},
    {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 4, 1, integer},
    {GL_R32I, GL_RED_INTEGER, GL_INT, 4, 1, integer},
};

// Linear formats and their sRGB twins.
const GLenum srgbTwins[][2] = {
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT},
    {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT},
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT},
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT},
    {GL_COMPRESSED_RGBA_BPTC_UNORM, GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM},
    {GL_COMPRESSED_RGB8_ETC2, GL_COMPRESSED_SRGB8_ETC2},
    {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2},
    {GL_COMPRESSED_RGBA8_ETC2_EAC, GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC},
    {GL_RGBA8, GL_SRGB8_ALPHA8},
    {GL_RGB8, GL_SRGB8},
};

// Leaves format and type at GpuFormat's defaults, since compressed data is identified by its
// internal format alone.
GpuFormat blockFormat(GLenum internalFormat, int width, int height, int bytes, int components,
                      const char* extension)
{
    GpuFormat format;
    format.internalFormat = internalFormat;
    format.blockWidth = width;
    format.blockHeight = height;
    format.bytesPerBlock = bytes;
    format.numComponents = components;
    format.extension = extension;
    return format;
}

} // namespace

GpuFormat describeCompressedFormat(GLenum internalFormat)
{
    for (const Block& block : blocks)
        if (block.internalFormat == internalFormat)
            return blockFormat(internalFormat, block.width, block.height, block.bytes,
                               block.components, block.extension);
    // The linear and sRGB ASTC numbers form two separate runs in the same footprint order, so one
    // table serves both.
    for (GLenum first : {GLenum(GL_COMPRESSED_RGBA_ASTC_4x4_KHR),
                         GLenum(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR)}) {
        if (internalFormat >= first && internalFormat < first + astcCount) {
            // The offset into the run is the table index: the number 7 above the 4x4 one gives
            // entry 7, which is 8x8. The range test above keeps it within bounds.
            const int* footprint = astcFootprints[internalFormat - first];
            // An ASTC block takes 16 bytes whatever its footprint, so larger footprints only lower
            // the bits per pixel: 8 at 4x4, under 1 at 12x12.
            return blockFormat(internalFormat, footprint[0], footprint[1], 16, 4, astc);
        }
    }
    return GpuFormat();
}

// All three values must match one row exactly; a valid internal format with an unlisted format or
// type is not found. The block width and height are not set here and keep GpuFormat's defaults,
// which gpuImageSize divides by.
GpuFormat describePixelFormat(GLenum internalFormat, GLenum format, GLenum type)
{
    for (const Pixels& entry : pixels) {
        if (entry.internalFormat == internalFormat && entry.format == format && entry.type == type) {
            GpuFormat described;
            described.internalFormat = internalFormat;
            described.format = format;
            described.type = type;
            described.bytesPerBlock = entry.bytes;
            described.numComponents = entry.components;
            described.extension = entry.extension;
            return described;
        }
    }
    return GpuFormat();
}

// Bytes of one image level without row padding. Zero stands for an invalid format, a negative
// measurement, a total beyond 64 bits and an empty image alike, so callers can't tell these apart
// from the result.
uint64_t gpuImageSize(const GpuFormat& format, int width, int height, int depth)
{
    if (!format.isValid() || width < 0 || height < 0 || depth < 0)
        return 0;
    // The block counts are below 2^31 each, so their product fits; the
    // bytes and the depth may not.
    const uint64_t across = (static_cast<uint64_t>(width) + format.blockWidth - 1) / format.blockWidth;
    // Rounds up, as a partly covered block is stored whole: a 5x5 DXT1 image has (5 + 3) / 4 = 2
    // blocks each way, so 4 blocks and 32 bytes. The sum is done in 64 bits so that a height near
    // the int limit can't overflow.
    const uint64_t down = (static_cast<uint64_t>(height) + format.blockHeight - 1) / format.blockHeight;
    const uint64_t count = across * down;
    const uint64_t bytes = static_cast<uint64_t>(format.bytesPerBlock);
    // Dividing the limit tests the product before it can wrap. Nearly 2^62 one-pixel blocks of 16
    // bytes, for example, would pass 2^64.
    if (count > UINT64_MAX / bytes)
        return 0;
    const uint64_t slice = count * bytes;
    // Depth 0 has to skip the division; the product below then gives 0.
    if (depth != 0 && slice > UINT64_MAX / static_cast<uint64_t>(depth))
        return 0;
    return slice * static_cast<uint64_t>(depth);
}

// Returns its argument unchanged when there is no twin and also when it is already sRGB, because
// only the linear column is searched. Calling it twice is therefore harmless, but an unchanged
// result doesn't say which case applied.
GLenum srgbInternalFormat(GLenum internalFormat)
{
    for (const auto& twin : srgbTwins)
        if (twin[0] == internalFormat)
            return twin[1];
    // ASTC needs no twin rows: the offset within the linear run is carried over to the sRGB run,
    // so linear 8x8, at offset 7, becomes sRGB 8x8.
    if (internalFormat >= GL_COMPRESSED_RGBA_ASTC_4x4_KHR
        && internalFormat < GL_COMPRESSED_RGBA_ASTC_4x4_KHR + astcCount)
        return internalFormat - GL_COMPRESSED_RGBA_ASTC_4x4_KHR + GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR;
    return internalFormat;
}
