/*
 * Pins down how images are sized, laid out and refused before pixels reach OpenGL. Plain images
 * are built from a width, height and component count and filled row by row, while compressed ones
 * are described by a GPU format that gives bytes per block and from that the size of each image
 * and its offset. The format tests check those descriptions and the size arithmetic on their own,
 * and the last test combines them into levels, layers, faces and slices. A refused image is still
 * an object, but its data pointer is null, so that pointer is what callers must test. The decode
 * limit is state shared between constructions, so the test that changes it also resets it.
 */
#include "image/Texture.h"

#include "system/DecodeLimit.h"
#include "tests/image/ImagePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace {

TEST(Texture, ComponentCountGivesTheFormat)
{
    // Counts of 2 and 0 have no format and report GLenum(-1), yet the image still gets a data
    // pointer, even when 0 components make its block 3 * 2 * 0 = 0 bytes.
    const struct {
        int components;
        GLenum format;
    } cases[] = {{1, GL_ALPHA}, {3, GL_RGB}, {4, GL_RGBA}, {2, GLenum(-1)}, {0, GLenum(-1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.components);
        const Texture image(3, 2, c.components);
        EXPECT_EQ(image.getFormat(), c.format);
        // Rows are packed without padding: three RGB pixels take 9 bytes, not 12 as a four-byte
        // row alignment would give.
        EXPECT_EQ(image.getBytesPerLine(), 3 * c.components);
        EXPECT_FALSE(image.isCompressed());
        EXPECT_FALSE(image.isGpuReady());
        EXPECT_EQ(image.getLevels(), 1);
        EXPECT_NE(image.getData(), nullptr);
    }
}

TEST(Texture, SetRowKeepsTheLeadingBytesOfEachGroup)
{
    // The source has four bytes per pixel whatever the image stores, so the second pixel starts at
    // 50 in each case. With 3 components 40 and 80 are dropped; with 1 only 10 and 50 remain.
    const unsigned char groups[] = {10, 20, 30, 40, 50, 60, 70, 80};
    const struct {
        int components;
        Bytes row;
    } cases[] = {
        {4, {10, 20, 30, 40, 50, 60, 70, 80}},
        {3, {10, 20, 30, 50, 60, 70}},
        {1, {10, 50}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.components);
        // Three rows give the middle one a neighbour on both sides, so a write that starts early
        // or runs long shows up.
        Texture image(2, 3, c.components);
        const size_t size = static_cast<size_t>(image.getBytesPerLine()) * 3;
        // 0xEE appears in none of the groups, so a byte that still holds it was not written.
        std::fill(image.getData(), image.getData() + size, 0xEE);
        image.setRow(1, groups);
        const Bytes rows(image.getData(), image.getData() + size);
        const Bytes untouched(c.row.size(), 0xEE);
        // Row 1 starts one row length into the block, and each expected row is exactly that long:
        // 8, 6 or 2 bytes. Comparing the whole block checks the position as well as the values.
        EXPECT_EQ(rows, untouched + c.row + untouched);
    }
}

TEST(Texture, SetRowOutsideTheImageChangesNothing)
{
    const unsigned char groups[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Texture image(2, 2, 3);
    std::fill(image.getData(), image.getData() + 12, 0xEE);
    // Valid rows are 0 and 1, so -1 and 2 are the nearest indices outside on each side. All 12
    // bytes (2 * 2 * 3) must keep their fill.
    image.setRow(-1, groups);
    image.setRow(2, groups);
    EXPECT_EQ(Bytes(image.getData(), image.getData() + 12), Bytes(12, 0xEE));

    // Here the row index is valid but two components have no format, so setRow must leave the 4
    // bytes alone.
    Texture odd(2, 1, 2);
    std::fill(odd.getData(), odd.getData() + 4, 0xEE);
    odd.setRow(0, groups);
    EXPECT_EQ(Bytes(odd.getData(), odd.getData() + 4), Bytes(4, 0xEE));
}

// The block size is worked out in 64 bits: a block or a single row that a
// 32-bit signed length cannot hold gives no data rather than a small block
// that the loaders would overrun.
TEST(Texture, BlocksBeyondA32BitLengthAreNotAllocated)
{
    // The limits are tight: 46341 * 46341 is 2147488281, just over the INT_MAX of 2147483647. The
    // row length is checked apart from the total, since INT_MAX x 0 has a total of 0 while one row
    // would need three times INT_MAX bytes.
    const struct {
        int width, height, components;
    } refused[] = {
        {65536, 65536, 4},     // 2^34: wraps to 0 in 32 bits
        {65536, 65536, 3},     // wraps to 0 as well
        {46341, 46341, 1},     // just above INT_MAX
        {INT_MAX, 0, 3},       // no rows, but a row would not fit
        {-1, 4, 3},
        {4, -1, 3},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.components);
        EXPECT_EQ(Texture(c.width, c.height, c.components).getData(), nullptr);
    }
    // The size passed in is the true one: 16384 * 16384 blocks of 16 bytes are 2^32, which would
    // become 0 if cut to 32 bits. The cast comes before the shift because a 32-bit int cannot be
    // shifted that far.
    EXPECT_EQ(CompressedTexture(65536, 65536, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1,
                                uint64_t(1) << 32).getData(),
              nullptr);

    // An image without pixels is still an image.
    EXPECT_NE(Texture(0, 7, 3).getData(), nullptr);
    // The accepted counterpart of the INT_MAX x 0 case: a row of 715827882 * 3 = 2147483646 bytes
    // still fits a signed 32-bit length.
    EXPECT_NE(Texture(INT_MAX / 3, 0, 3).getData(), nullptr);
}

TEST(Texture, CompressedTextureKeepsItsFormatAndLevels)
{
    // The final 32 is the byte size of all three levels. 5 x 3 needs 2 x 1 blocks, or 16 bytes; 2
    // x 1 and 1 x 1 need one block of 8 each, so 16 + 8 + 8 = 32.
    const CompressedTexture image(5, 3, 3, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 32);
    EXPECT_TRUE(image.isCompressed());
    EXPECT_EQ(image.getWidth(), 5);
    EXPECT_EQ(image.getHeight(), 3);
    EXPECT_EQ(image.getNumComponents(), 3);
    EXPECT_EQ(image.getFormat(), GLenum(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    EXPECT_EQ(image.getLevels(), 3);
    EXPECT_NE(image.getData(), nullptr);
    // It is the 2D case of a GPU-ready image.
    EXPECT_TRUE(image.isGpuReady());
    EXPECT_EQ(image.getGpuFormat().bytesPerBlock, 8);
    EXPECT_EQ(image.getImageSize(0), 16u);
    // Level 2 starts after the 16 bytes of level 0 and the 8 of level 1.
    EXPECT_EQ(image.getImageOffset(2, 0, 0), 24u);
}

TEST(GpuFormat, BlockFormatsKnowTheirFootprintAndExtension)
{
    // Block width and height are listed separately because ASTC footprints need not be square; a
    // 10 x 6 entry would expose swapped values.
    const struct {
        GLenum format;
        int width, height, bytes;
        const char* extension;
    } cases[] = {
        {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 4, 4, 8, "GL_EXT_texture_compression_s3tc"},
        {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 4, 4, 16, "GL_EXT_texture_compression_s3tc"},
        {GL_COMPRESSED_SIGNED_RED_RGTC1, 4, 4, 8, "GL_ARB_texture_compression_rgtc"},
        {GL_COMPRESSED_RGBA_BPTC_UNORM, 4, 4, 16, "GL_ARB_texture_compression_bptc"},
        {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 4, 4, 16, "GL_ARB_texture_compression_bptc"},
        {GL_COMPRESSED_RGB8_ETC2, 4, 4, 8, "GL_ARB_ES3_compatibility"},
        {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 4, 4, 16, "GL_ARB_ES3_compatibility"},
        {GL_COMPRESSED_SIGNED_RG11_EAC, 4, 4, 16, "GL_ARB_ES3_compatibility"},
        {GL_COMPRESSED_R11_EAC, 4, 4, 8, "GL_ARB_ES3_compatibility"},
        {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 4, 4, 16, "GL_KHR_texture_compression_astc_ldr"},
        {GL_COMPRESSED_RGBA_ASTC_10x6_KHR, 10, 6, 16, "GL_KHR_texture_compression_astc_ldr"},
        {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 12, 12, 16, "GL_KHR_texture_compression_astc_ldr"},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x4_KHR, 5, 4, 16, "GL_KHR_texture_compression_astc_ldr"},
        {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x10_KHR, 12, 10, 16,
         "GL_KHR_texture_compression_astc_ldr"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        const GpuFormat format = describeCompressedFormat(c.format);
        // An assertion, because the fields compared below mean nothing for an unknown format.
        ASSERT_TRUE(format.isValid());
        EXPECT_TRUE(format.isCompressed());
        EXPECT_EQ(format.blockWidth, c.width);
        EXPECT_EQ(format.blockHeight, c.height);
        EXPECT_EQ(format.bytesPerBlock, c.bytes);
        EXPECT_STREQ(format.extension, c.extension);
    }
    // Neither pixels nor the numbers past the ASTC runs are blocks.
    for (GLenum other : {GLenum(GL_RGBA8), GLenum(GL_COMPRESSED_RGBA_ASTC_12x12_KHR + 1),
                         GLenum(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR - 1), GLenum(0)})
        EXPECT_FALSE(describeCompressedFormat(other).isValid()) << other;
}

TEST(GpuFormat, PixelFormatsAreKnownByTheirWholeCombination)
{
    // Bytes cover a whole pixel. Separate channels multiply, as in GL_RGB32F with 3 * 4 = 12,
    // whereas a packed type holds all channels in one word, as in GL_RGB565 with 3 components in 2
    // bytes. A null extension means that none is named for the format.
    const struct {
        GLenum internalFormat, format, type;
        int bytes, components;
        const char* extension;
    } cases[] = {
        {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 4, "GL_ARB_half_float_pixel"},
        {GL_RGB32F, GL_RGB, GL_FLOAT, 12, 3, "GL_ARB_texture_float"},
        {GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, 2, "GL_ARB_texture_rg"},
        {GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, 4, nullptr},
        {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 4, nullptr},
        {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 4, 3, "GL_EXT_packed_float"},
        {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 4, 3, "GL_EXT_texture_shared_exponent"},
        {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 3, "GL_ARB_ES2_compatibility"},
        {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 4, nullptr},
        {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 2, 4, nullptr},
        {GL_R8_SNORM, GL_RED, GL_BYTE, 1, 1, "GL_EXT_texture_snorm"},
        {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 16, 4, "GL_EXT_texture_integer"},
        {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 4,
         "GL_ARB_texture_rgb10_a2ui"},
        {GL_SRGB8_ALPHA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 4, "GL_EXT_texture_sRGB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.internalFormat);
        const GpuFormat format = describePixelFormat(c.internalFormat, c.format, c.type);
        ASSERT_TRUE(format.isValid());
        EXPECT_FALSE(format.isCompressed());
        EXPECT_EQ(format.bytesPerBlock, c.bytes);
        EXPECT_EQ(format.numComponents, c.components);
        EXPECT_EQ(format.blockWidth, 1);
        if (c.extension)
            EXPECT_STREQ(format.extension, c.extension);
        else
            EXPECT_EQ(format.extension, nullptr);
    }
    // A type that does not store the internal format as it is.
    EXPECT_FALSE(describePixelFormat(GL_RGBA16F, GL_RGBA, GL_FLOAT).isValid());
    // Each part is known by itself, but three-component pixels do not match a four-component
    // internal format, so the lookup must compare all three values.
    EXPECT_FALSE(describePixelFormat(GL_RGBA8, GL_RGB, GL_UNSIGNED_BYTE).isValid());
    EXPECT_FALSE(describePixelFormat(GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0).isValid());
}

TEST(GpuFormat, ImageSizesCountWholeBlocks)
{
    const GpuFormat astc = describeCompressedFormat(GL_COMPRESSED_RGBA_ASTC_12x10_KHR);
    // Partial blocks count in full: 13 x 11 spills over a 12 x 10 block in both directions, giving
    // 2 x 2 blocks.
    EXPECT_EQ(gpuImageSize(astc, 13, 11, 1), 2u * 2 * 16);
    EXPECT_EQ(gpuImageSize(astc, 1, 1, 3), 3u * 16);
    const GpuFormat shared = describePixelFormat(GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV);
    EXPECT_EQ(gpuImageSize(shared, 3, 2, 2), 48u);
    const GpuFormat wide = describePixelFormat(GL_RGBA32F, GL_RGBA, GL_FLOAT);
    // The largest product here is about 2^61 and fits in 64 bits, so a correct size must not be
    // refused merely for being huge.
    EXPECT_EQ(gpuImageSize(wide, INT_MAX, 65536, 1024), uint64_t(INT_MAX) * 65536 * 16 * 1024);
    // About 2^62 pixels of 16 bytes come to 2^66. Zero stands for a size that cannot be expressed,
    // so callers must not read it as an empty image.
    EXPECT_EQ(gpuImageSize(wide, INT_MAX, INT_MAX, 1), 0u) << "past 64 bits";
    // One slice is about 2^51 bytes and fits; only multiplying by the depth overflows, so that
    // step needs its own check.
    EXPECT_EQ(gpuImageSize(wide, INT_MAX, 65536, INT_MAX), 0u) << "past 64 bits with the depth";
    EXPECT_EQ(gpuImageSize(GpuFormat(), 4, 4, 1), 0u);

    EXPECT_EQ(srgbInternalFormat(GL_COMPRESSED_RGBA_BPTC_UNORM),
              GLenum(GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM));
    EXPECT_EQ(srgbInternalFormat(GL_COMPRESSED_RGBA_ASTC_8x6_KHR),
              GLenum(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x6_KHR));
    EXPECT_EQ(srgbInternalFormat(GL_COMPRESSED_RGB8_ETC2), GLenum(GL_COMPRESSED_SRGB8_ETC2));
    EXPECT_EQ(srgbInternalFormat(GL_RGBA8), GLenum(GL_SRGB8_ALPHA8));
    // Formats for which no sRGB counterpart is expected come back unchanged, so callers can pass
    // any of these without testing first.
    EXPECT_EQ(srgbInternalFormat(GL_RGBA16F), GLenum(GL_RGBA16F));
    EXPECT_EQ(srgbInternalFormat(GL_COMPRESSED_RED_RGTC1), GLenum(GL_COMPRESSED_RED_RGTC1));
}

// Data is ordered by level, then layer, then face. An offset is therefore the size of all earlier
// levels plus (layer * faces + face) images of the current level.
TEST(Texture, GpuReadyImagesAreLevelMajor)
{
    // 8 x 8 BC1, 2 layers of 6 faces, 3 levels: images of 32, 8 and 8 bytes.
    const CompressedTexture image(describeCompressedFormat(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT), 8, 8,
                                  1, 2, 6, 3);
    ASSERT_NE(image.getData(), nullptr);
    EXPECT_TRUE(image.isGpuReady());
    EXPECT_TRUE(image.isCompressed());
    EXPECT_EQ(image.getLayers(), 2);
    EXPECT_EQ(image.getFaces(), 6);
    EXPECT_EQ(image.getDataSize(), 12u * (32 + 8 + 8));
    EXPECT_EQ(image.getImageSize(0), 32u);
    EXPECT_EQ(image.getImageSize(2), 8u);
    EXPECT_EQ(image.getImageOffset(0, 1, 0), 6u * 32);
    EXPECT_EQ(image.getImageOffset(1, 0, 0), 12u * 32);
    // Level 1 begins at 12 * 32 = 384; layer 1, face 2 is the ninth image there, so 8 images of 8
    // bytes precede it, giving 448.
    EXPECT_EQ(image.getImageOffset(1, 1, 2), 12u * 32 + (6 + 2) * 8);
    // One level past the last is accepted and gives the end of the data, so a level's extent can
    // be taken as the difference of two offsets.
    EXPECT_EQ(image.getImageOffset(3, 0, 0), image.getDataSize());

    // A volume's level holds its slices: 4 x 2 x 4 RGBA16F, then 2 x 1 x 2.
    const CompressedTexture volume(describePixelFormat(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT), 4, 2,
                                   4, 1, 1, 3);
    ASSERT_NE(volume.getData(), nullptr);
    EXPECT_FALSE(volume.isCompressed());
    // The image size of a volume spans all its slices, 256 bytes here, and depth halves along with
    // width and height down to 1.
    EXPECT_EQ(volume.getImageSize(0), 4u * 2 * 4 * 8);
    EXPECT_EQ(volume.getImageSize(1), 2u * 1 * 2 * 8);
    EXPECT_EQ(volume.getImageSize(2), 1u * 1 * 1 * 8);

    const GpuFormat bc7 = describeCompressedFormat(GL_COMPRESSED_RGBA_BPTC_UNORM);
    // Each row breaks one rule. 8 x 8 has four levels (8, 4, 2, 1), so five is one too many. 16384
    // x 16384 takes 2^28 bytes, and 64 layers raise that to 2^34, which 64 bits can hold but the
    // decode limit does not allow.
    const struct {
        const char* name;
        GpuFormat format;
        int width, height, depth, layers, faces, levels;
    } refused[] = {
        {"no format", GpuFormat(), 4, 4, 1, 1, 1, 1},
        {"two faces", bc7, 4, 4, 1, 1, 2, 1},
        {"no layers", bc7, 4, 4, 1, 0, 1, 1},
        {"no levels", bc7, 4, 4, 1, 1, 1, 0},
        {"levels past 1 x 1", bc7, 8, 8, 1, 1, 1, 5},
        {"width 0", bc7, 0, 4, 1, 1, 1, 1},
        {"past the decode limit", bc7, 16384, 16384, 1, 64, 1, 1},
        {"past 64 bits", bc7, INT_MAX, INT_MAX, 1, INT_MAX, 6, 1},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        const CompressedTexture none(c.format, c.width, c.height, c.depth, c.layers, c.faces,
                                     c.levels);
        EXPECT_EQ(none.getData(), nullptr);
        EXPECT_EQ(none.getDataSize(), 0u);
    }
    // The limit a program sets counts too.
    setDecodeLimit(1000);
    // 32 x 32 is 8 * 8 blocks of 16 bytes, or 1024, just over the limit of 1000. A non-fatal check
    // lets the reset below run even if this fails; otherwise the low limit would carry over into
    // later tests.
    EXPECT_EQ(CompressedTexture(bc7, 32, 32, 1, 1, 1, 1).getData(), nullptr);
    setDecodeLimit(0);
    // The same image succeeds again, which shows that 0 lifts the limit of 1000 rather than
    // forbidding every allocation.
    EXPECT_NE(CompressedTexture(bc7, 32, 32, 1, 1, 1, 1).getData(), nullptr);
}

} // namespace
