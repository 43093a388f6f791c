/*
 * Checks the DDS decoder against files built in memory, against ImageMagick's decoding and against
 * the BMP decoder. Most tests walk a table of cases: header fields and data become a file, the
 * file is decoded through a small wrapper, and the result is compared byte by byte with expected
 * pixels or with the stored blocks. The sections cover compressed and uncompressed 2D images,
 * hostile headers, masked pixels, cube maps and volumes. Refusals are tested as carefully as
 * successes, including what is left in the caller's variables and which words reach standard
 * error. The wrappers own what the loader returns, so a failed assertion that leaves a test early
 * still frees it.
 */
#include "image/DdsLoader.h"

#include "system/Message.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/image/DdsFile.h"
#include "image/BmpLoader.h"
#include "image/TextureLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

using namespace demokit::internal;

namespace {

// Gives null when the loader refuses the bytes. The temporary memory file lives until the end of
// the full expression, so it is still there while load runs; the returned pointer takes ownership
// of the texture.
std::unique_ptr<Texture> decodeDds(const Bytes& bytes)
{
    DdsLoader loader;
    return std::unique_ptr<Texture>(loader.load(memoryFile(bytes).get()));
}

// The caller states the size, and nothing here checks it against the image. It must not exceed
// what the decoder allocated, so tests assert that the image exists, and pass a size worked out
// from the fields.
Bytes dataOf(const Texture& image, size_t size)
{
    return Bytes(image.getData(), image.getData() + size);
}

// ---- compressed 2D images ----

struct CompressedCase {
    const char* name;
    DdsFields fields;
    std::optional<DxgiFields> dxgi; // the extended header, when set
    GLenum format;
    int numComponents;
    int levels;
    // Bytes of all levels together, which is both what the test writes into the file and what it
    // expects to find in the image.
    size_t size;
    bool srgb;
};

DdsFields withLinearSize(DdsFields fields, uint32_t size)
{
    // Sets the value without the pitch flag that withPitch adds. The table uses it to show that a
    // right, a zero and an absurd linear size all lead to the size computed from the dimensions.
    fields.pitch = size;
    return fields;
}

DxgiFields dxgiFormat(uint32_t format)
{
    DxgiFields dxgi;
    dxgi.format = format;
    return dxgi;
}

// The file: the legacy header, or the extended one when the case has it.
Bytes fileOf(const DdsFields& fields, const std::optional<DxgiFields>& dxgi, const Bytes& data)
{
    return dxgi ? extendedDdsFile(fields, *dxgi, data) : ddsFile(fields, data);
}

// 8 x 8 with 2 levels: 4 blocks and 1.
DdsFields twoLevels(const char* fourCC)
{
    return compressedFields(fourCC, 8, 8, 2);
}

// Sizes count 4 x 4 blocks, at least one per level. 256 x 256 with 9 levels has 4096 + 1024 + 256
// + 64 + 16 + 4 + 1 + 1 + 1 = 5463 blocks, at 8 bytes each 43704. A 5 x 3 image rounds up to 2
// blocks, then 1 and 1. A 4 x 4 image ends after 3 levels whatever count the header gives. The
// DXT1 formats report 3 components even when the GL format has alpha.
const CompressedCase compressedCases[] = {
    {"256 x 256 DXT1, 9 levels", withLinearSize(compressedFields("DXT1", 256, 256, 9), 32768), {},
     GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 9, 43704, false},
    {"linear size 0 is computed", compressedFields("DXT1", 256, 256, 9), {},
     GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 9, 43704, false},
    {"DXT1 with the alpha flag", withAlphaFlag(compressedFields("DXT1", 256, 256, 9)), {},
     GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 3, 9, 43704, false},
    {"DXT3 8 x 8", compressedFields("DXT3", 8, 8, 1), {}, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 1,
     64, false},
    {"DXT5 with mipmap count 0", compressedFields("DXT5", 8, 8, 0), {},
     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 1, 64, false},
    {"5 x 3 DXT1, 3 levels", compressedFields("DXT1", 5, 3, 3), {}, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
     3, 3, 16 + 8 + 8, false},
    {"mipmap count beyond 1 x 1 is cut to the chain", compressedFields("DXT5", 4, 4, 1000000), {},
     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 3, 16 * 3, false},
    {"a huge linear size is not trusted", withLinearSize(compressedFields("DXT1", 4, 4, 1), ~0u),
     {}, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 1, 8, false},
    {"ATI1", twoLevels("ATI1"), {}, GL_COMPRESSED_RED_RGTC1, 3, 2, 5 * 8, false},
    {"BC4U", twoLevels("BC4U"), {}, GL_COMPRESSED_RED_RGTC1, 3, 2, 5 * 8, false},
    {"BC4S", twoLevels("BC4S"), {}, GL_COMPRESSED_SIGNED_RED_RGTC1, 3, 2, 5 * 8, false},
    {"ATI2", twoLevels("ATI2"), {}, GL_COMPRESSED_RG_RGTC2, 3, 2, 5 * 16, false},
    {"BC5U", twoLevels("BC5U"), {}, GL_COMPRESSED_RG_RGTC2, 3, 2, 5 * 16, false},
    {"BC5S", twoLevels("BC5S"), {}, GL_COMPRESSED_SIGNED_RG_RGTC2, 3, 2, 5 * 16, false},
    {"DXGI BC1", twoLevels("DX10"), dxgiFormat(71), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 3, 2, 5 * 8,
     false},
    {"DXGI BC1 sRGB", twoLevels("DX10"), dxgiFormat(72), GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 3, 2,
     5 * 8, true},
    {"DXGI BC2", twoLevels("DX10"), dxgiFormat(74), GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 2, 5 * 16,
     false},
    {"DXGI BC2 sRGB", twoLevels("DX10"), dxgiFormat(75), GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 2,
     5 * 16, true},
    {"DXGI BC3", twoLevels("DX10"), dxgiFormat(77), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 2, 5 * 16,
     false},
    {"DXGI BC3 sRGB", twoLevels("DX10"), dxgiFormat(78), GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 2,
     5 * 16, true},
    {"DXGI BC4", twoLevels("DX10"), dxgiFormat(80), GL_COMPRESSED_RED_RGTC1, 3, 2, 5 * 8, false},
    {"DXGI BC4 signed", twoLevels("DX10"), dxgiFormat(81), GL_COMPRESSED_SIGNED_RED_RGTC1, 3, 2,
     5 * 8, false},
    {"DXGI BC5", twoLevels("DX10"), dxgiFormat(83), GL_COMPRESSED_RG_RGTC2, 3, 2, 5 * 16, false},
    {"DXGI BC5 signed", twoLevels("DX10"), dxgiFormat(84), GL_COMPRESSED_SIGNED_RG_RGTC2, 3, 2,
     5 * 16, false},
    {"DXGI BC1, 5 x 3, 3 levels", compressedFields("DX10", 5, 3, 3), dxgiFormat(71),
     GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 3, 3, 16 + 8 + 8, false},
};

// Compressed data is expected to pass through unchanged, so the stored blocks themselves are the
// expected image and no block is ever decoded here.
TEST(DdsLoader, CompressedImagesKeepEveryStoredLevel)
{
    for (const CompressedCase& c : compressedCases) {
        SCOPED_TRACE(c.name);
        const Bytes blocks = patternBytes(c.size, 1);
        const std::unique_ptr<Texture> image = decodeDds(fileOf(c.fields, c.dxgi, blocks));
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->isCompressed());
        EXPECT_EQ(image->getFormat(), c.format);
        EXPECT_EQ(image->getNumComponents(), c.numComponents);
        EXPECT_EQ(image->isSrgb(), c.srgb);
        EXPECT_EQ(image->getWidth(), static_cast<int>(c.fields.width));
        EXPECT_EQ(image->getHeight(), static_cast<int>(c.fields.height));
        EXPECT_EQ(dataOf(*image, c.size), blocks);

        // The levels as CompressedTexture::upload sends them: a file with
        // one block less than that ends early and its last block is zero.
        const Bytes shorter(blocks.begin(), blocks.end() - 8);
        // Eight bytes are a whole block for the DXT1 and BC4 formats and half of one for those
        // with 16-byte blocks. In the 4 x 4 DXT1 case nothing is left of the data, and the image
        // must still come back, all zero.
        const std::unique_ptr<Texture> cut = decodeDds(fileOf(c.fields, c.dxgi, shorter));
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(dataOf(*cut, c.size), shorter + Bytes(8, 0));
    }
}

TEST(DdsLoader, CompressedDataMissingFromTheFileIsZero)
{
    const DdsFields fields = compressedFields("DXT1", 256, 256, 9);
    // 100 bytes stop in the middle of the thirteenth 8-byte block. The part of that block that is
    // present must be kept, not dropped with the rest.
    const Bytes some = patternBytes(100, 2);
    const std::unique_ptr<Texture> image = decodeDds(ddsFile(fields, some));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(dataOf(*image, 43704), some + Bytes(43704 - 100, 0));

    // Even a file that ends with its header gives an image here, because the 43704 bytes it lacks
    // are below the 64 KiB that may be missing from any file.
    const std::unique_ptr<Texture> none = decodeDds(ddsFile(fields, {}));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(dataOf(*none, 43704), Bytes(43704, 0));
}

// ---- uncompressed 2D images ----

struct UncompressedCase {
    const char* name;
    DdsFields fields;
    // The rows as the file stores them, including padding. Padding bytes are mostly 99, a value
    // that appears in no expected image, so a decoder that steps wrongly from row to row is
    // caught.
    Bytes data;
    int numComponents;
    Bytes pixels; // the image, row 0 first
    // This member and the next come last and have defaults, so that legacy cases can leave them
    // out and get the plain header without sRGB.
    std::optional<DxgiFields> dxgi = {};
    bool srgb = false;
};

DdsFields withPitch(DdsFields fields, uint32_t pitch)
{
    // 0x8 says that the pitch field holds the bytes of one row. The cases show that it is followed
    // only when it equals the unpadded pixel bytes: 9 for 3 pixels of 24 bits is used, while 7 for
    // 1 pixel is ignored and the row is padded to 4.
    fields.flags |= 0x8;
    fields.pitch = pitch;
    return fields;
}

DdsFields withoutAlphaFlag(DdsFields fields)
{
    // Only the flag goes; the alpha mask stays, which gives a header whose mask claims alpha that
    // the decoder must then ignore.
    fields.pixelFlags &= ~0x1u;
    return fields;
}

// Sizes only, for the extended header.
DdsFields sized(uint32_t width, uint32_t height)
{
    // Bits and masks can stay 0 because extendedDdsFile clears them in any case and the DXGI
    // format describes the pixels.
    return uncompressedFields(0, width, height, 0, 0, 0, 0);
}

// Legacy rows are padded to 4 bytes unless the pitch says otherwise. Masked channels are scaled to
// 0..255 and rounded to nearest: the bytes 0x10, 0x84 are the 5-6-5 value 0x8410, with red 16,
// green 32 and blue 16, so 131.6, 129.5 and 131.6 become 132, 130 and 132. A 12-bit 0x7FF gives
// 127.47, hence 127, and a 2-bit alpha of 2 gives 170. Byte-sized channels are only reordered, so
// 1, 2, 3 in blue, green, red order becomes 3, 2, 1.
const UncompressedCase uncompressedCases[] = {
    {"24-bit 3 x 1: 9 pixel bytes and 3 padding bytes",
     uncompressedFields(24, 3, 1, 0xFF0000, 0xFF00, 0xFF, 0),
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 99, 99, 99}, 3, {3, 2, 1, 6, 5, 4, 9, 8, 7}},
    {"24-bit rows in file order",
     uncompressedFields(24, 1, 3, 0xFF0000, 0xFF00, 0xFF, 0),
     {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99}, 3, {3, 2, 1, 6, 5, 4, 9, 8, 7}},
    {"24-bit rows as ImageMagick writes them, unpadded, as the pitch says",
     withPitch(uncompressedFields(24, 3, 2, 0xFF0000, 0xFF00, 0xFF, 0), 9),
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 3,
     {3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 19, 18, 17}},
    {"24-bit with a pitch that is not the pixel bytes: padded",
     withPitch(uncompressedFields(24, 1, 2, 0xFF0000, 0xFF00, 0xFF, 0), 7),
     {1, 2, 3, 99, 4, 5, 6, 99}, 3, {3, 2, 1, 6, 5, 4}},
    {"32-bit with alpha", withAlphaFlag(uncompressedFields(32, 2, 1, 0xFF0000, 0xFF00, 0xFF,
                                                           0xFF000000)),
     {1, 2, 3, 4, 5, 6, 7, 8}, 4, {3, 2, 1, 4, 7, 6, 5, 8}},
    {"8-bit red mask", uncompressedFields(8, 3, 2, 0xFF, 0, 0, 0),
     {10, 20, 30, 99, 40, 50, 60, 99}, 3,
     {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0, 50, 0, 0, 60, 0, 0}},
    {"8-bit green mask", uncompressedFields(8, 2, 1, 0, 0xFF, 0, 0), {10, 20, 99, 99}, 3,
     {0, 10, 0, 0, 20, 0}},
    {"8-bit blue mask", uncompressedFields(8, 2, 1, 0, 0, 0xFF, 0), {10, 20, 99, 99}, 3,
     {0, 0, 10, 0, 0, 20}},
    {"8-bit red and alpha masks: red first", uncompressedFields(8, 2, 1, 0xFF, 0, 0, 0xFF),
     {10, 20, 99, 99}, 3, {10, 0, 0, 20, 0, 0}},
    {"8-bit alpha mask", uncompressedFields(8, 3, 2, 0, 0, 0, 0xFF),
     {10, 20, 30, 99, 40, 50, 60, 99}, 1, {10, 20, 30, 40, 50, 60}},
    {"16-bit 5-6-5", uncompressedFields(16, 3, 1, 0xF800, 0x07E0, 0x001F, 0),
     {0xFF, 0xFF, 0x10, 0x84, 0x1F, 0x00, 99, 99}, 3,
     {255, 255, 255, 132, 130, 132, 0, 0, 255}},
    {"16-bit 1-5-5-5 without the alpha flag has no alpha",
     uncompressedFields(16, 2, 1, 0x7C00, 0x03E0, 0x001F, 0x8000), {0x00, 0xFC, 0xFF, 0x83}, 3,
     {255, 0, 0, 0, 255, 255}},
    {"16-bit 4-4-4 without a blue mask", uncompressedFields(16, 1, 1, 0x0F00, 0x00F0, 0, 0xF000),
     {0x80, 0xF3}, 3, {51, 136, 0}},
    {"16-bit with a 12-bit mask", uncompressedFields(16, 1, 1, 0x0FFF, 0, 0, 0), {0xFF, 0x07},
     3, {127, 0, 0}},
    {"16-bit A1R5G5B5 keeps its alpha",
     withAlphaFlag(uncompressedFields(16, 2, 1, 0x7C00, 0x03E0, 0x001F, 0x8000)),
     {0x00, 0xFC, 0xFF, 0x03}, 4, {255, 0, 0, 255, 0, 255, 255, 0}},
    {"16-bit A4R4G4B4 keeps its alpha",
     withAlphaFlag(uncompressedFields(16, 1, 1, 0x0F00, 0x00F0, 0x000F, 0xF000)),
     {0x3C, 0x8F, 99, 99}, 4, {255, 51, 204, 136}},
    {"16-bit with the alpha flag but no alpha mask",
     withAlphaFlag(uncompressedFields(16, 1, 1, 0xF800, 0x07E0, 0x001F, 0)), {0xFF, 0xFF, 99, 99},
     3, {255, 255, 255}},

    // Channels by their masks.
    {"24-bit in R, G, B order", uncompressedFields(24, 2, 1, 0xFF, 0xFF00, 0xFF0000, 0),
     {1, 2, 3, 4, 5, 6, 99, 99}, 3, {1, 2, 3, 4, 5, 6}},
    {"24-bit without masks is blue, green, red", uncompressedFields(24, 1, 1, 0, 0, 0, 0),
     {1, 2, 3, 99}, 3, {3, 2, 1}},
    {"24-bit with green in the first byte", uncompressedFields(24, 1, 1, 0xFF00, 0xFF, 0xFF0000, 0),
     {1, 2, 3, 99}, 3, {2, 1, 3}},
    {"32-bit R, G, B, A order",
     withAlphaFlag(uncompressedFields(32, 2, 1, 0xFF, 0xFF00, 0xFF0000, 0xFF000000)),
     {1, 2, 3, 4, 5, 6, 7, 8}, 4, {1, 2, 3, 4, 5, 6, 7, 8}},
    {"32-bit X8R8G8B8", uncompressedFields(32, 2, 1, 0xFF0000, 0xFF00, 0xFF, 0),
     {1, 2, 3, 4, 5, 6, 7, 8}, 3, {3, 2, 1, 7, 6, 5}},
    {"32-bit X8B8G8R8", uncompressedFields(32, 2, 1, 0xFF, 0xFF00, 0xFF0000, 0),
     {1, 2, 3, 4, 5, 6, 7, 8}, 3, {1, 2, 3, 5, 6, 7}},
    {"32-bit with an alpha mask but no alpha flag",
     uncompressedFields(32, 2, 1, 0xFF0000, 0xFF00, 0xFF, 0xFF000000), {1, 2, 3, 4, 5, 6, 7, 8},
     3, {3, 2, 1, 7, 6, 5}},
    {"32-bit with the alpha flag and no masks",
     withAlphaFlag(uncompressedFields(32, 2, 1, 0, 0, 0, 0)), {1, 2, 3, 4, 5, 6, 7, 8}, 4,
     {3, 2, 1, 4, 7, 6, 5, 8}},
    {"32-bit with the alpha flag and no alpha mask: alpha in the fourth byte",
     withAlphaFlag(uncompressedFields(32, 1, 1, 0xFF, 0xFF00, 0xFF0000, 0)), {1, 2, 3, 4}, 4,
     {1, 2, 3, 4}},
    {"32-bit A2B10G10R10",
     withAlphaFlag(uncompressedFields(32, 1, 1, 0x3FF, 0xFFC00, 0x3FF00000, 0xC0000000)),
     {0xFF, 0x03, 0x08, 0x80}, 4, {255, 128, 0, 170}},
    {"32-bit with a 24-bit mask: its top 16 bits count",
     uncompressedFields(32, 2, 1, 0xFFFFFF, 0, 0, 0), {0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 0}, 3,
     {255, 0, 0, 128, 0, 0}},

    // Luminance: grey, and alpha where the flag and mask say so.
    {"8-bit luminance", luminanceFields(8, 3, 2, 0xFF, 0), {10, 20, 30, 99, 40, 50, 60, 99}, 3,
     {10, 10, 10, 20, 20, 20, 30, 30, 30, 40, 40, 40, 50, 50, 50, 60, 60, 60}},
    {"8-bit luminance with alpha (A4L4)", luminanceFields(8, 2, 1, 0x0F, 0xF0),
     {0xF3, 0x0A, 99, 99}, 4, {51, 51, 51, 255, 170, 170, 170, 0}},
    {"16-bit luminance with alpha (A8L8)", luminanceFields(16, 2, 1, 0xFF, 0xFF00),
     {10, 200, 20, 100}, 4, {10, 10, 10, 200, 20, 20, 20, 100}},
    {"16-bit luminance (L16)", luminanceFields(16, 2, 1, 0xFFFF, 0), {0xFF, 0xFF, 0x00, 0x80}, 3,
     {255, 255, 255, 128, 128, 128}},
    {"16-bit luminance with an alpha mask but no alpha flag",
     withoutAlphaFlag(luminanceFields(16, 1, 1, 0xFF, 0xFF00)), {10, 200, 99, 99}, 3,
     {10, 10, 10}},

    // The extended header's formats; their rows are never padded.
    {"DXGI R8G8B8A8", sized(2, 1), {1, 2, 3, 4, 5, 6, 7, 8}, 4, {1, 2, 3, 4, 5, 6, 7, 8},
     dxgiFormat(28)},
    {"DXGI R8G8B8A8 sRGB", sized(2, 1), {1, 2, 3, 4, 5, 6, 7, 8}, 4, {1, 2, 3, 4, 5, 6, 7, 8},
     dxgiFormat(29), true},
    {"DXGI B8G8R8A8", sized(2, 1), {1, 2, 3, 4, 5, 6, 7, 8}, 4, {3, 2, 1, 4, 7, 6, 5, 8},
     dxgiFormat(87)},
    {"DXGI B8G8R8A8 sRGB", sized(2, 1), {1, 2, 3, 4, 5, 6, 7, 8}, 4, {3, 2, 1, 4, 7, 6, 5, 8},
     dxgiFormat(91), true},
    {"DXGI B8G8R8X8", sized(2, 1), {1, 2, 3, 4, 5, 6, 7, 8}, 3, {3, 2, 1, 7, 6, 5},
     dxgiFormat(88)},
    {"DXGI B8G8R8X8 sRGB", sized(2, 1), {1, 2, 3, 4, 5, 6, 7, 8}, 3, {3, 2, 1, 7, 6, 5},
     dxgiFormat(93), true},
    {"DXGI R8", sized(3, 2), {10, 20, 30, 40, 50, 60}, 3,
     {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0, 50, 0, 0, 60, 0, 0}, dxgiFormat(61)},
    {"DXGI R8G8", sized(3, 2), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, 3,
     {1, 2, 0, 3, 4, 0, 5, 6, 0, 7, 8, 0, 9, 10, 0, 11, 12, 0}, dxgiFormat(49)},
};

TEST(DdsLoader, UncompressedRowsBecomeRgbInFileOrder)
{
    for (const UncompressedCase& c : uncompressedCases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Texture> image = decodeDds(fileOf(c.fields, c.dxgi, c.data));
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->isCompressed());
        EXPECT_EQ(image->isSrgb(), c.srgb);
        EXPECT_EQ(image->getNumComponents(), c.numComponents);
        // One component means alpha alone, as an 8-bit alpha mask gives. Luminance does not end up
        // here: it is spread over three equal components, or four with alpha.
        EXPECT_EQ(image->getFormat(), GLenum(c.numComponents == 1 ? GL_ALPHA
                                             : c.numComponents == 3 ? GL_RGB : GL_RGBA));
        // The expected pixels also set how many bytes are compared, and they contain no padding,
        // so this checks that the rows are packed in memory.
        EXPECT_EQ(dataOf(*image, c.pixels.size()), c.pixels);
    }
}

TEST(DdsLoader, UncompressedDataMissingFromTheFileIsZero)
{
    // 2 x 3 at 24 bits, 8 bytes per row: the file stops inside the second
    // pixel of row 1, so that pixel and row 2 are zero.
    const DdsFields fields = uncompressedFields(24, 2, 3, 0xFF0000, 0xFF00, 0xFF, 0);
    const std::unique_ptr<Texture> image =
        decodeDds(ddsFile(fields, {1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(dataOf(*image, 18),
              (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // Two 16-bit pixels need 4 bytes and the file has 3. The half pixel must become zero as a
    // whole: filling up its high byte would give 0x00FF, which has blue 31 and some green, and the
    // comparison would fail.
    const std::unique_ptr<Texture> masked =
        decodeDds(ddsFile(uncompressedFields(16, 2, 1, 0xF800, 0x07E0, 0x001F, 0),
                          {0xFF, 0xFF, 0xFF}));
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(dataOf(*masked, 6), (Bytes{255, 255, 255, 0, 0, 0}));
}

// The zero-filling of a short file is no secret: one warning names the file
// as the program asked for it and the bytes it lacks; a whole file says
// nothing.
TEST(DdsLoader, ShortFilesSayWhatTheyLack)
{
    // 64 x 64 BC7 with its 7 levels: 4096 + 1024 + 256 + 64 + 3 x 16 bytes.
    const DdsFields bc7 = compressedFields("DX10", 64, 64, 7);
    const struct {
        const char* name;
        Bytes file;
        size_t missing;
        // Counts the data as the file stores it, with row padding: 2 x 3 pixels at 24 bits need 3
        // x 8 = 24 bytes, not the 18 bytes of the pixels.
        size_t needed;
    } cases[] = {
        {"BC7 with levels", extendedDdsFile(bc7, dxgiFormat(98), patternBytes(1200, 4)), 5488 - 1200, 5488},
        {"DXT1 with levels", ddsFile(compressedFields("DXT1", 256, 256, 9), patternBytes(100, 2)), 43704 - 100,
         43704},
        {"24-bit rows", ddsFile(uncompressedFields(24, 2, 3, 0xFF0000, 0xFF00, 0xFF, 0), patternBytes(13, 5)),
         24 - 13, 24},
        {"whole BC7", extendedDdsFile(bc7, dxgiFormat(98), patternBytes(5488, 4)), 0, 5488},
    };
    TempDir dir;
    // Working from inside the directory lets the test load by the relative name, so the warning
    // can be compared word for word without a path that changes from run to run.
    const ScopedCurrentDir inDir(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dir.write("maps/short.dds", c.file);
        // Declared inside the loop, so each case starts with no messages. The handler holds a
        // reference to it and must not outlive it.
        std::vector<std::pair<MessageLevel, std::string>> heard;
        setMessageHandler([&heard](MessageLevel level, const char*, const char* text) {
            heard.emplace_back(level, text);
        });
        const std::unique_ptr<Texture> image(loadImage("maps/short.dds"));
        // Removed before the first assertion: ASSERT_NE returns from the test on failure, and the
        // handler would otherwise stay installed with a reference to a vector that is gone.
        setMessageHandler(nullptr);
        ASSERT_NE(image, nullptr);
        if (c.missing == 0) {
            EXPECT_TRUE(heard.empty());
            continue;
        }
        // Exactly one warning is expected, not one per level or row. It is asserted because the
        // next lines read heard[0].
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard[0].first, MessageLevel::warning);
        EXPECT_EQ(heard[0].second, "DDS file \"maps/short.dds\": " + std::to_string(c.missing) + " of its "
                                       + std::to_string(c.needed) + " bytes of data are missing; they read as zero");
    }
}

// ImageMagick's file with its pixels stored in R, G, B (, A) order instead,
// as the masks then say: every level's bytes swapped in place (its rows
// are unpadded, so the pixels follow each other).
Bytes inRgbOrder(Bytes file, int bytesPerPixel)
{
    // Pixels start after the 128-byte legacy header. Swapping bytes 0 and 2 exchanges blue and
    // red, while green and any alpha stay where they are. The condition keeps the last step from
    // reaching past the end of the file.
    for (size_t i = 128; i + bytesPerPixel <= file.size(); i += bytesPerPixel)
        std::swap(file[i], file[i + 2]);
    // Offsets 92 and 100 hold the red and blue masks. Green at 96 remains 0xFF00, since its byte
    // did not move.
    storeLE32(&file[92], 0xFF);
    storeLE32(&file[100], 0xFF0000);
    return file;
}

Bytes withoutAlphaFlag(Bytes file)
{
    // Offset 80 holds the pixel flags. The alpha bytes stay in the data, so the 32-bit file turns
    // into one whose fourth byte has to be skipped.
    storeLE32(&file[80], loadLE32(&file[80]) & ~0x1u);
    return file;
}

// ImageMagick both writes these files and decodes them for comparison, so neither the input nor
// the expected pixels depend on this project's reading of the format. The remaining cases change
// such a file in a way that must leave its visible pixels the same.
TEST(DdsLoader, MatchesImageMagicksUncompressedFiles)
{
    TempDir dir;
    // An odd width makes ImageMagick's unpadded rows differ from padded ones.
    const std::string opaque = dir.file("opaque.png");
    const std::string alpha = dir.file("alpha.png");
    const std::string square = dir.file("square.png");
    ASSERT_TRUE(runConvert({"-size", "37x21", "-seed", "4", "plasma:fractal", opaque}));
    // Alpha grows from left to right across the image, so neighbouring pixels differ in it and
    // alpha taken from the wrong pixel shows up.
    ASSERT_TRUE(runConvert({opaque, "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel",
                            alpha}));
    ASSERT_TRUE(runConvert({"-size", "32x32", "-seed", "5", "plasma:fractal", square}));
    // Uses EXPECT_TRUE because ASSERT_TRUE returns without a value and cannot stand in a lambda
    // that returns a path. If the conversion fails, the test goes on to read the file and fails
    // there as well.
    const auto written = [&](const std::string& source, const char* mipmaps) {
        const std::string path = dir.file(source + mipmaps + ".dds");
        EXPECT_TRUE(runConvert({source, "-define", "dds:compression=none", "-define",
                                std::string("dds:mipmaps=") + mipmaps, path}));
        return path;
    };
    const std::string rgb = written(opaque, "0");
    const std::string rgba = written(alpha, "0");
    const std::string mipmapped = written(square, "6");
    const std::string alphaMipmapped = written(alpha, "3");
    // ImageMagick writes no luminance, but reads it: grey rows of 37 bytes,
    // unpadded as the pitch says.
    const ProcessResult grey =
        runProcess({"/usr/bin/convert", opaque, "-colorspace", "Gray", "-depth", "8", "gray:-"});
    ASSERT_EQ(grey.exitStatus, 0) << grey.err;
    // The 777 grey bytes are 21 rows of 37. Without the flagged pitch of 37 the decoder would
    // expect rows padded to 40 bytes and shift every row after the first.
    const std::string luminance = dir.write(
        "luminance.dds", ddsFile(withPitch(luminanceFields(8, 37, 21, 0xFF, 0), 37),
                                 Bytes(grey.out.begin(), grey.out.end())));

    struct Case {
        const char* name;
        Bytes file;
        std::string peer; // the file whose ImageMagick decoding is expected
        int numComponents;
    };
    // Reordered and rewritten files keep the unmodified file as their peer, since only the storage
    // changed. Cases without alpha name a peer that has it; the comparison stops after the third
    // component, so its alpha is not looked at.
    const Case cases[] = {
        {"24-bit", readBytes(rgb), rgb, 3},
        {"32-bit with alpha", readBytes(rgba), rgba, 4},
        {"24-bit with mipmaps", readBytes(mipmapped), mipmapped, 3},
        {"32-bit with mipmaps", readBytes(alphaMipmapped), alphaMipmapped, 4},
        {"8-bit luminance", readBytes(luminance), luminance, 3},
        {"24-bit in R, G, B order", inRgbOrder(readBytes(rgb), 3), rgb, 3},
        {"24-bit in R, G, B order with mipmaps", inRgbOrder(readBytes(mipmapped), 3), mipmapped, 3},
        {"32-bit in R, G, B, A order", inRgbOrder(readBytes(rgba), 4), rgba, 4},
        {"X8R8G8B8", withoutAlphaFlag(readBytes(rgba)), rgba, 3},
        {"X8B8G8R8", withoutAlphaFlag(inRgbOrder(readBytes(rgba), 4)), rgba, 3},
        {"DXGI B8G8R8A8", toExtended(readBytes(rgba), dxgiFormat(87)), rgba, 4},
        {"DXGI B8G8R8A8 with mipmaps", toExtended(readBytes(alphaMipmapped), dxgiFormat(87)),
         alphaMipmapped, 4},
        {"DXGI R8G8B8A8", toExtended(inRgbOrder(readBytes(rgba), 4), dxgiFormat(28)), rgba, 4},
        {"DXGI B8G8R8X8", toExtended(readBytes(rgba), dxgiFormat(88)), rgba, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Texture> image = decodeDds(c.file);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->getNumComponents(), c.numComponents);
        // Widened before the multiplication so that the product is computed as size_t. It covers
        // the first level only, which is also what the peer decoding returns.
        const size_t pixels = static_cast<size_t>(image->getWidth()) * image->getHeight();
        Bytes peer;
        ASSERT_TRUE(decodeWithImageMagick(c.peer, pixels, peer));
        // The peer has 4 bytes per pixel whatever the image has, so the two are indexed with
        // different steps: with 3 components, pixel 2 is at byte 6 of the image and byte 8 of the
        // peer. The assertion stops at the first difference instead of reporting thousands.
        for (size_t i = 0; i < pixels; ++i)
            for (int k = 0; k < c.numComponents; ++k)
                ASSERT_EQ(image->getData()[i * c.numComponents + k], peer[i * 4 + k])
                    << "pixel " << i << " component " << k;
    }
}

// Goes through loadImage instead of calling DdsLoader, so it covers the choice of decoder. The
// extension is in upper case on purpose, and the DXT5 format of the result shows that the DDS
// decoder did the work.
TEST(DdsLoader, IsTheDecoderOfDdsFiles)
{
    TempDir dir;
    const Bytes file = ddsFile(compressedFields("DXT5", 8, 8, 1), patternBytes(64, 9));
    const std::string path = dir.write("picture.DDS", std::string(file.begin(), file.end()));
    const std::unique_ptr<Texture> image(loadImage(path.c_str()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getFormat(), GLenum(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT));
}

DdsFields withBits(DdsFields fields, uint32_t bits)
{
    // The masks are left as they were, so only the depth is wrong: 12 bits with the usual 24-bit
    // masks.
    fields.bits = bits;
    return fields;
}

// The misc value stays 0, so the result is no cube map; tests that need one set the flag
// afterwards.
DxgiFields withShape(uint32_t format, uint32_t dimension, uint32_t arraySize)
{
    DxgiFields dxgi = dxgiFormat(format);
    dxgi.dimension = dimension;
    dxgi.arraySize = arraySize;
    return dxgi;
}

// Each case is a valid file with one thing wrong, so that a null result points to that one check.
// The small cases have more data than they need, 64 bytes where a 2 x 2 image of 24 bits takes 16,
// and so cannot be refused for being short.
TEST(DdsLoader, RefusesWhatItCannotDecode)
{
    const DdsFields rgb = uncompressedFields(24, 2, 2, 0xFF0000, 0xFF00, 0xFF, 0);
    const Bytes pixels = patternBytes(64, 3);
    Bytes wrongMagic = ddsFile(rgb, pixels);
    wrongMagic[3] = 'X';
    const Bytes whole = ddsFile(rgb, pixels);
    const Bytes extended = extendedDdsFile(sized(4, 4), dxgiFormat(71), pixels);
    // The two cut headers end one byte early: 127 of the 128 legacy bytes, and 147 of the 148 that
    // include the DXGI header. The oversized cases push the size arithmetic far beyond any buffer;
    // 0x10000 x 0x10000 pixels of 4 bytes are already 2^34 bytes.
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"wrong signature", wrongMagic},
        {"header cut short", Bytes(whole.begin(), whole.begin() + 127)},
        {"empty file", {}},
        {"unknown FourCC", ddsFile(compressedFields("DXT2", 4, 4, 1), pixels)},
        {"12 bits per pixel", ddsFile(withBits(rgb, 12), pixels)},
        {"8 bits without a full mask", ddsFile(uncompressedFields(8, 2, 2, 0xF0, 0, 0, 0), pixels)},
        {"luminance of 24 bits", ddsFile(luminanceFields(24, 2, 2, 0xFF, 0), pixels)},
        {"luminance without a mask", ddsFile(luminanceFields(8, 2, 2, 0, 0), pixels)},
        {"width 0", ddsFile(withSize(rgb, 0, 2), pixels)},
        {"height beyond an int", ddsFile(withSize(rgb, 2, 0x80000000u), pixels)},
        {"image too large to hold", ddsFile(withSize(rgb, 0xFFFFFF, 0xFFFFFF), pixels)},
        {"blocks too large to hold",
         ddsFile(compressedFields("DXT5", 0x7FFFFFFF, 0x7FFFFFFF, 40), pixels)},
        {"DXGI header cut short", Bytes(extended.begin(), extended.begin() + 147)},
        {"DXGI BC6H typeless", extendedDdsFile(sized(4, 4), dxgiFormat(94), pixels)},
        {"DXGI BC7 typeless", extendedDdsFile(sized(4, 4), dxgiFormat(97), pixels)},
        {"DXGI unknown", extendedDdsFile(sized(4, 4), dxgiFormat(0), pixels)},
        {"DXGI R32G32B32A32 typeless", extendedDdsFile(sized(4, 4), dxgiFormat(1), pixels)},
        {"DXGI D32 float", extendedDdsFile(sized(4, 4), dxgiFormat(40), pixels)},
        {"DXGI number beyond the list", extendedDdsFile(sized(4, 4), dxgiFormat(0xFFFFFFFF), pixels)},
        {"DXGI volume of depth 0", extendedDdsFile(sized(4, 4), withShape(71, 4, 1), pixels)},
        {"DXGI 1D texture", extendedDdsFile(sized(4, 1), withShape(71, 2, 1), pixels)},
        {"DXGI array size 0", extendedDdsFile(sized(4, 4), withShape(71, 3, 0), pixels)},
        {"DXGI blocks too large to hold",
         extendedDdsFile(compressedFields("DX10", 0x7FFFFFFF, 0x7FFFFFFF, 40), dxgiFormat(77),
                         pixels)},
        {"DXGI pixels too large to hold",
         extendedDdsFile(sized(0x10000, 0x10000), dxgiFormat(28), pixels)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeDds(c.file), nullptr);
    }
}

// ---- hostile headers ----

// True when the reading gives something.
bool readAs(DdsReading reading, const Bytes& bytes)
{
    // Held in a variable so that the file data lives through whichever branch reads it.
    const std::unique_ptr<FileData> file = memoryFile(bytes);
    switch (reading) {
    case DdsReading::image: {
        DdsLoader loader;
        return std::unique_ptr<Texture>(loader.load(file.get())) != nullptr;
    }
    case DdsReading::cubeMap: {
        // Starts as null pointers so that the loop below can delete every slot, even after a
        // refusal that filled none; deleting null does nothing.
        Texture* faces[6] = {};
        const bool read = DdsLoader::loadCubeMap(file.get(), faces);
        for (Texture* face : faces)
            delete face;
        return read;
    }
    default: {
        int width, height, depth, components;
        unsigned char* voxels = DdsLoader::loadVolume(file.get(), width, height, depth, components);
        free(voxels);
        return voxels != nullptr;
    }
    }
}

TEST(DdsLoader, HostileHeadersGiveNullAndSayWhy)
{
    for (const DdsHostileFile& c : ddsHostileFiles()) {
        SCOPED_TRACE(c.name);
        // The capture must begin before the decoder runs and end before the expectations, so that
        // a failure message of the test itself is not swallowed.
        testing::internal::CaptureStderr();
        const bool read = readAs(c.reading, c.file);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(read);
        // Searching backwards from position 0 can only match at the start, so this tests the
        // prefix. The words of the refusal may then stand anywhere after it.
        EXPECT_EQ(err.rfind("DDS data read from memory: ", 0), 0u) << err;
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
}

// A short file reads as zeros only while what it lacks is within the
// bytes it holds (and 64 KiB): 1 MB of a 3 MB image is refused, 2 MB of it
// read.
TEST(DdsLoader, ShortFilesAreReadWhileTheirDataCouldFillThem)
{
    const DdsFields rgba = sized(1024, 768);
    // 8 bytes per pixel make 6291456 bytes. A third, 2097152, leaves 4194304 missing, more than
    // the file holds, and is refused. One byte over half leaves 3145727 missing against 3145729
    // held, just enough to be read.
    const size_t whole = 1024 * 768 * 8;
    for (const auto& [present, accepted] :
         {std::pair{whole / 3, false}, {whole / 2 + 1, true}, {whole - 1, true}}) {
        SCOPED_TRACE(present);
        const Bytes data = patternBytes(present, 8);
        // Captured only to keep the decoder's messages out of the test output; the text is
        // dropped.
        testing::internal::CaptureStderr();
        const std::unique_ptr<Texture> image =
            decodeDds(extendedDdsFile(rgba, dxgiShape(10, 3, 1, 0), data));
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(image != nullptr, accepted);
        if (image) {
            // The 16-bit floats are passed on unconverted, so the data in the file is directly the
            // expected start of the image. The second comparison covers it again together with the
            // zeros behind it.
            EXPECT_EQ(dataOf(*image, present), data);
            EXPECT_EQ(dataOf(*image, whole), data + Bytes(whole - present, 0));
        }
    }
}

// ---- masks shared with BMP ----

// A bottom-up BMP of one row of 16-bit pixels with four bit masks (the
// 56-byte information header).
Bytes maskedBmp(const std::vector<uint16_t>& pixels, const uint32_t masks[4])
{
    // 14 bytes of file header and 56 of information header, whose last 16 are the four masks. The
    // pixels follow at once, at offset 70.
    const uint32_t dataOffset = 14 + 56;
    Bytes b{'B', 'M'};
    appendLE32(b, dataOffset + uint32_t(pixels.size()) * 2);
    appendLE32(b, 0);
    appendLE32(b, dataOffset);
    // Header size, width and height. A positive height means bottom-up, which makes no difference
    // with a single row.
    for (uint32_t value : {56u, uint32_t(pixels.size()), 1u})
        appendLE32(b, value);
    appendLE16(b, 1);
    appendLE16(b, 16);
    // Compression 3 selects bit masks. The row gets no padding, so the number of pixels must be
    // even for it to end on the 4-byte boundary that BMP rows need.
    for (uint32_t value : {3u, uint32_t(pixels.size()) * 2, 2835u, 2835u, 0u, 0u})
        appendLE32(b, value);
    for (int c = 0; c < 4; ++c)
        appendLE32(b, masks[c]);
    for (uint16_t pixel : pixels)
        appendLE16(b, pixel);
    return b;
}

// Every 16-bit value through the same masks in both formats gives the same
// bytes, widened to nearest: a 5-bit 30 is 247.
TEST(DdsLoader, MaskedPixelsWidenAsBmpPixelsDo)
{
    const struct {
        const char* name;
        uint32_t masks[4];
        int components;
    } cases[] = {
        {"5-6-5", {0xF800, 0x07E0, 0x001F, 0}, 3},
        {"1-5-5-5", {0x7C00, 0x03E0, 0x001F, 0x8000}, 4},
        {"4-4-4-4", {0x0F00, 0x00F0, 0x000F, 0xF000}, 4},
        {"X-5-5-5", {0x7C00, 0x03E0, 0x001F, 0}, 3},
        {"3-3-3-7", {0xE000, 0x1C00, 0x0380, 0x007F}, 4},
        {"12-bit red, 4-bit alpha", {0x0FFF, 0, 0, 0xF000}, 4},
    };
    // All 65536 values sit in one row of 131072 bytes. That is a multiple of 4, so neither format
    // has padding, and with a single row the order of rows cannot matter.
    std::vector<uint16_t> pixels(65536);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<uint16_t>(i);
    Bytes data;
    for (uint16_t pixel : pixels)
        appendLE16(data, pixel);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DdsFields fields = uncompressedFields(16, 65536, 1, c.masks[0], c.masks[1], c.masks[2],
                                              c.masks[3]);
        // A DDS alpha mask counts only together with the alpha flag. The BMP loader gets the mask
        // alone, so without the flag the DDS image would have 3 components and the BMP image 4.
        if (c.masks[3])
            fields.pixelFlags |= 0x1;
        const std::unique_ptr<Texture> dds = decodeDds(ddsFile(fields, data));
        BmpLoader bmpLoader;
        const std::unique_ptr<Texture> bmp(
            bmpLoader.load(memoryFile(maskedBmp(pixels, c.masks)).get()));
        ASSERT_NE(dds, nullptr);
        ASSERT_NE(bmp, nullptr);
        ASSERT_EQ(dds->getNumComponents(), c.components);
        ASSERT_EQ(bmp->getNumComponents(), c.components);
        const size_t size = pixels.size() * static_cast<size_t>(c.components);
        // This shows only that the two decoders agree; a rounding mistake they had in common would
        // pass. The fixed values after the loop pin the rounding itself.
        EXPECT_EQ(dataOf(*dds, size), dataOf(*bmp, size));
    }
    // 5-6-5 red 30 and green 24: 246.77 and 97.14 to nearest.
    const DdsFields red = uncompressedFields(16, 1, 1, 0xF800, 0x07E0, 0x001F, 0);
    // Red 30 and green 24 make the pixel 0xF300. Its low byte is 0, because green 24 has no bits
    // in its lower three, and its high byte is 30 << 3 | 24 >> 3 = 0xF3. The last two bytes are
    // row padding.
    const std::unique_ptr<Texture> one = decodeDds(ddsFile(red, {0x00, 30 << 3 | 24 >> 3, 0, 0}));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(dataOf(*one, 3), (Bytes{247, 97, 0}));
}

// ---- cube maps ----

// Six face slots that start out pointing at a marker image, so that a
// refused file can be seen to leave them alone.
struct Faces {
    Texture* faces[6];
    Faces() { std::fill(faces, faces + 6, &marker); }
    // The marker is static and was not allocated with new, so it must be left out. Other slots
    // hold a texture from the loader or null, and both can be deleted.
    ~Faces()
    {
        for (Texture* face : faces)
            if (face != &marker)
                delete face;
    }
    // Compares addresses, so a slot that was set to null counts as touched too. After a refusal
    // all six must still hold the marker.
    bool untouched() const
    {
        return std::all_of(faces, faces + 6, [](Texture* face) { return face == &marker; });
    }
    static Texture marker;
};
Texture Faces::marker;

// Pass a new Faces on each call: its slots must still hold the marker for untouched to mean
// anything, and textures from an earlier load would lose their owner when overwritten.
bool loadCubeMap(const Bytes& bytes, Faces& faces)
{
    return DdsLoader::loadCubeMap(memoryFile(bytes).get(), faces.faces);
}

TEST(DdsLoader, CubeMapFacesFollowEachOtherWithTheirLevels)
{
    // 4 x 4 DXT1 with 3 levels: 8 bytes each, 24 per face; only +X and -Z.
    const DdsFields dxt = cubeMapFields(compressedFields("DXT1", 4, 4, 3), 0x400 | 0x8000);
    const Bytes blocks = patternBytes(48, 4);
    Faces faces;
    ASSERT_TRUE(loadCubeMap(ddsFile(dxt, blocks), faces));
    // A successful load sets the slots of absent faces to null instead of leaving the marker in
    // them.
    for (int i : {1, 2, 3, 4})
        EXPECT_EQ(faces.faces[i], nullptr) << "face " << i;
    ASSERT_NE(faces.faces[0], nullptr);
    ASSERT_NE(faces.faces[5], nullptr);
    EXPECT_TRUE(faces.faces[0]->isCompressed());
    EXPECT_EQ(faces.faces[0]->getFormat(), GLenum(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    EXPECT_EQ(dataOf(*faces.faces[0], 24), Bytes(blocks.begin(), blocks.begin() + 24));
    // Stored faces follow each other without gaps for absent ones: -Z is slot 5 but comes second
    // in the file, so its data starts at byte 24.
    EXPECT_EQ(dataOf(*faces.faces[5], 24), Bytes(blocks.begin() + 24, blocks.end()));

    // 2 x 2 at 24 bits with 2 levels: 2 rows of 8 bytes, then 1 row of 4 that
    // is skipped; face k holds bytes k * 20 onwards.
    const DdsFields rgb =
        cubeMapFields(uncompressedFields(24, 2, 2, 0xFF0000, 0xFF00, 0xFF, 0), 0xFC00);
    DdsFields twoLevels = rgb;
    twoLevels.mipmaps = 2;
    const Bytes data = patternBytes(6 * 20, 5);
    Faces six;
    ASSERT_TRUE(loadCubeMap(ddsFile(twoLevels, data), six));
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(six.faces[k], nullptr);
        EXPECT_FALSE(six.faces[k]->isCompressed());
        const unsigned char* row0 = &data[k * 20];
        const unsigned char* row1 = row0 + 8;
        // Compares the 12 bytes of the first level. Bytes 6 and 7 of each stored row are padding
        // and are skipped, and the blue, green, red order is reversed within each pixel.
        EXPECT_EQ(dataOf(*six.faces[k], 12),
                  (Bytes{row0[2], row0[1], row0[0], row0[5], row0[4], row0[3],
                         row1[2], row1[1], row1[0], row1[5], row1[4], row1[3]}));
    }

    // Under the extended header the DXGI cube flag alone makes a cube, and
    // it holds all six faces: BC4 4 x 4 with 2 levels, 16 bytes a face.
    DxgiFields bc4Cube = dxgiFormat(80);
    // The legacy caps of this file name no cube and no faces, so the DXGI flag is the only thing
    // that makes it one.
    bc4Cube.misc = 0x4;
    const Bytes bc4 = patternBytes(6 * 16, 6);
    Faces extended;
    ASSERT_TRUE(loadCubeMap(extendedDdsFile(compressedFields("DX10", 4, 4, 2), bc4Cube, bc4),
                            extended));
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(extended.faces[k], nullptr);
        EXPECT_EQ(extended.faces[k]->getFormat(), GLenum(GL_COMPRESSED_RED_RGTC1));
        EXPECT_EQ(dataOf(*extended.faces[k], 16),
                  Bytes(bc4.begin() + k * 16, bc4.begin() + k * 16 + 16));
    }
    // 1 x 1 B8G8R8A8 sRGB: 4 bytes a face, each face sRGB.
    DxgiFields bgraCube = dxgiFormat(91);
    bgraCube.misc = 0x4;
    const Bytes bgra = patternBytes(6 * 4, 7);
    Faces pixels;
    ASSERT_TRUE(loadCubeMap(extendedDdsFile(sized(1, 1), bgraCube, bgra), pixels));
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(pixels.faces[k], nullptr);
        EXPECT_TRUE(pixels.faces[k]->isSrgb());
        // A pixel of 4 bytes needs no padding, so face k starts at byte k * 4. Red and blue change
        // places and alpha stays last.
        const unsigned char* p = &bgra[k * 4];
        EXPECT_EQ(dataOf(*pixels.faces[k], 4), (Bytes{p[2], p[1], p[0], p[3]}));
    }

    // Faces the file does not hold are zero.
    Faces shortFile;
    // 30 bytes hold the whole +X face and the first 6 bytes of -Z; the remaining 18 of that face
    // must read as zero.
    ASSERT_TRUE(loadCubeMap(ddsFile(dxt, Bytes(blocks.begin(), blocks.begin() + 30)), shortFile));
    EXPECT_EQ(dataOf(*shortFile.faces[5], 24),
              Bytes(blocks.begin() + 24, blocks.begin() + 30) + Bytes(18, 0));

    // A cube map whose caps name no face holds none, 8-bit or GPU-ready
    // (found by the fuzzer: its face count divided a size check).
    for (const DdsFields& none :
         {cubeMapFields(uncompressedFields(24, 2, 2, 0xFF0000, 0xFF00, 0xFF, 0), 0),
          cubeMapFields(compressedFields("DXT1", 4, 4, 1), 0),
          cubeMapFields(d3dFormatFields(113, 2, 2, 1), 0)}) {
        Faces empty;
        // This counts as a successful load, in contrast to a refusal: the function returns true
        // and replaces each marker with null. One case per kind of data is tried, 24-bit,
        // compressed and a Direct3D format number.
        ASSERT_TRUE(loadCubeMap(ddsFile(none, patternBytes(64, 1)), empty));
        for (Texture* face : empty.faces)
            EXPECT_EQ(face, nullptr);
    }
}

DdsFields withFlags(DdsFields fields, uint32_t flags, uint32_t caps1)
{
    // Both values replace the old ones instead of being added, so a case can leave out a bit that
    // the other functions set.
    fields.flags = flags;
    fields.caps1 = caps1;
    return fields;
}

// readCubeMap fills unique_ptr slots, so the test has nothing to delete. The faces are placed as
// loadCubeMap places them: bytes 8 to 15 belong to the second stored face and go to slot 5.
TEST(DdsLoader, ReadCubeMapOwnsTheFaces)
{
    const DdsFields dxt = cubeMapFields(compressedFields("DXT1", 4, 4, 1), 0x400 | 0x8000);
    const Bytes blocks = patternBytes(16, 4);
    std::unique_ptr<Texture> faces[6];
    ASSERT_TRUE(DdsLoader::readCubeMap(memoryFile(ddsFile(dxt, blocks)).get(), faces));
    ASSERT_NE(faces[0], nullptr);
    ASSERT_NE(faces[5], nullptr);
    EXPECT_EQ(faces[1], nullptr);
    EXPECT_EQ(dataOf(*faces[5], 8), Bytes(blocks.begin() + 8, blocks.end()));

    std::unique_ptr<Texture> none[6];
    // An ordinary DXT1 image is no cube map. The slots start empty and must stay so, since a face
    // left behind would look like a successful load.
    EXPECT_FALSE(DdsLoader::readCubeMap(memoryFile(ddsFile(compressedFields("DXT1", 4, 4, 1), blocks)).get(), none));
    EXPECT_TRUE(std::all_of(std::begin(none), std::end(none), [](const auto& face) { return !face; }));
}

TEST(DdsLoader, RefusesFilesThatAreNoCubeMap)
{
    const DdsFields cube = cubeMapFields(compressedFields("DXT1", 4, 4, 1), 0xFC00);
    DdsFields notCube = cube;
    // Drops only the cube-map bit 0x200 and keeps the six face bits, to show that face bits alone
    // do not make a cube map.
    notCube.caps2 = 0xFC00;
    const Bytes blocks = patternBytes(48, 6);
    // 0x1006 lacks the caps flag 0x1 in the header flags, and 0x1000 lacks the complex flag 0x8 in
    // caps1. The blocks hold 6 x 8 bytes, enough for all faces of the 4 x 4 DXT1 cases, so those
    // are refused for their header and not for missing data.
    const struct {
        const char* name;
        DdsFields fields;
    } cases[] = {
        {"no caps flag", withFlags(cube, 0x1006, 0x1008)},
        {"not complex", withFlags(cube, 0x1007, 0x1000)},
        {"no cube-map caps", notCube},
        {"unknown FourCC", cubeMapFields(compressedFields("DXT2", 4, 4, 1), 0xFC00)},
        {"no defined uncompressed decoding",
         cubeMapFields(uncompressedFields(12, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0), 0xFC00)},
        {"faces too large to hold", cubeMapFields(compressedFields("DXT1", 0x10000, 0x10000, 1),
                                                  0xFC00)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Faces faces;
        EXPECT_FALSE(loadCubeMap(ddsFile(c.fields, blocks), faces));
        // The return value alone would not show a loader that fills some slots before it gives up.
        EXPECT_TRUE(faces.untouched());
    }

    DxgiFields cubeOfTwo = withShape(71, 3, 2);
    cubeOfTwo.misc = 0x4;
    DxgiFields typelessCube = dxgiFormat(97);
    typelessCube.misc = 0x4;
    const struct {
        const char* name;
        DxgiFields dxgi;
    } extendedCases[] = {
        // The legacy cube caps do not count under the DXGI header.
        {"DXGI without the cube flag", dxgiFormat(71)},
        {"DXGI array of two cubes", cubeOfTwo},
        {"DXGI typeless BC7 cube", typelessCube},
    };
    for (const auto& c : extendedCases) {
        SCOPED_TRACE(c.name);
        Faces faces;
        // All of these carry the complete legacy cube caps of cube, so the result depends on the
        // DXGI header alone. The two that set its cube flag are refused for their array size and
        // their format.
        EXPECT_FALSE(loadCubeMap(extendedDdsFile(cube, c.dxgi, blocks), faces));
        EXPECT_TRUE(faces.untouched());
    }
}

// ---- volumes ----

DdsFields volumeFields(DdsFields fields, uint32_t depth)
{
    // Sets the depth flag and the depth but, unlike volumeOf, not the volume bit in caps2. The
    // tests that load such files therefore also show that the flag is enough.
    fields.flags |= 0x800000;
    fields.depth = depth;
    return fields;
}

// Owns the voxels, which come from malloc and so are released with free and not delete. It must
// not be copied, because both copies would free the same block.
struct Volume {
    int width = 0, height = 0, depth = 0, numComponents = 0;
    unsigned char* voxels = nullptr;
    ~Volume() { free(voxels); }
    Bytes bytes() const
    {
        // Casting the width first makes the whole product a size_t. Call this only after a
        // successful load, when the pointer and the four numbers belong together.
        return Bytes(voxels, voxels + static_cast<size_t>(width) * height * depth * numComponents);
    }
};

// The four numbers go straight into the members by reference; the test reads them only when this
// returns true.
bool loadVolume(const Bytes& bytes, Volume& volume)
{
    volume.voxels = DdsLoader::loadVolume(memoryFile(bytes).get(), volume.width, volume.height,
                                          volume.depth, volume.numComponents);
    return volume.voxels != nullptr;
}

TEST(DdsLoader, VolumesHoldEverySliceInFileOrder)
{
    // 2 x 1 x 3 at 24 bits: one padded row of 8 bytes per slice.
    const DdsFields rgb = volumeFields(uncompressedFields(24, 2, 1, 0xFF0000, 0xFF00, 0xFF, 0), 3);
    const Bytes rows{1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11, 12, 99, 99,
                     13, 14, 15, 16, 17, 18, 99, 99};
    Volume volume;
    ASSERT_TRUE(loadVolume(ddsFile(rgb, rows), volume));
    EXPECT_EQ(volume.width, 2);
    EXPECT_EQ(volume.height, 1);
    EXPECT_EQ(volume.depth, 3);
    EXPECT_EQ(volume.numComponents, 3);
    // The 99s are gone and each pixel is reversed to red, green, blue, with the slices packed one
    // after the other.
    EXPECT_EQ(volume.bytes(),
              (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}));

    // The 2D reading of the same file gives its first slice.
    const std::unique_ptr<Texture> slice = decodeDds(ddsFile(rgb, rows));
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(dataOf(*slice, 6), (Bytes{3, 2, 1, 6, 5, 4}));

    // Slices the file does not hold are zero.
    Volume cut;
    // 11 bytes are the padded first slice of 8 and one pixel of the second. The other pixel of
    // slice 1 and all of slice 2 must be zero.
    ASSERT_TRUE(loadVolume(ddsFile(rgb, Bytes(rows.begin(), rows.begin() + 11)), cut));
    EXPECT_EQ(cut.bytes(), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}) + Bytes(6, 0));
}

TEST(DdsLoader, VolumeVoxelForms)
{
    // Every volume has 2 slices of one row, and each row is padded to 4 bytes, so the second slice
    // starts at byte 4 of the data. With both an alpha and a red mask at 8 bits a volume gives
    // alpha, where the 2D table expects red for the same masks.
    const struct {
        const char* name;
        DdsFields fields;
        Bytes data;
        int numComponents;
        Bytes voxels;
    } cases[] = {
        {"32-bit with alpha",
         volumeFields(withAlphaFlag(uncompressedFields(32, 1, 1, 0xFF0000, 0xFF00, 0xFF,
                                                       0xFF000000)), 2),
         {1, 2, 3, 4, 5, 6, 7, 8}, 4, {3, 2, 1, 4, 7, 6, 5, 8}},
        {"8-bit alpha mask, tested before red",
         volumeFields(uncompressedFields(8, 2, 1, 0xFF, 0, 0, 0xFF), 2),
         {10, 20, 99, 99, 30, 40, 99, 99}, 1, {10, 20, 30, 40}},
        {"8-bit blue mask", volumeFields(uncompressedFields(8, 1, 1, 0, 0, 0xFF, 0), 2),
         {10, 99, 99, 99, 20, 99, 99, 99}, 3, {0, 0, 10, 0, 0, 20}},
        {"16-bit 5-6-5", volumeFields(uncompressedFields(16, 1, 1, 0xF800, 0x07E0, 0x001F, 0), 2),
         {0x10, 0x84, 99, 99, 0xFF, 0xFF, 99, 99}, 3, {132, 130, 132, 255, 255, 255}},
        {"32-bit X8B8G8R8", volumeFields(uncompressedFields(32, 1, 1, 0xFF, 0xFF00, 0xFF0000, 0), 2),
         {1, 2, 3, 4, 5, 6, 7, 8}, 3, {1, 2, 3, 5, 6, 7}},
        {"8-bit luminance", volumeFields(luminanceFields(8, 1, 1, 0xFF, 0), 2),
         {10, 99, 99, 99, 20, 99, 99, 99}, 3, {10, 10, 10, 20, 20, 20}},
        {"16-bit A1R5G5B5", volumeFields(withAlphaFlag(uncompressedFields(16, 1, 1, 0x7C00, 0x03E0,
                                                                          0x001F, 0x8000)), 2),
         {0x00, 0xFC, 99, 99, 0xFF, 0x03, 99, 99}, 4, {255, 0, 0, 255, 0, 255, 255, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Volume volume;
        ASSERT_TRUE(loadVolume(ddsFile(c.fields, c.data), volume));
        EXPECT_EQ(volume.numComponents, c.numComponents);
        EXPECT_EQ(volume.bytes(), c.voxels);
    }
}

// Refusal is seen as a null voxel pointer. The oversized cases multiply to far more than any
// buffer: 0x10000 in each direction is 2^48 voxels, and 0x7FFFFFFF rows in as many slices is close
// to 2^62 rows.
TEST(DdsLoader, RefusesFilesThatAreNoUncompressedVolume)
{
    const DdsFields rgb = uncompressedFields(24, 2, 2, 0xFF0000, 0xFF00, 0xFF, 0);
    const Bytes data = patternBytes(64, 7);
    const struct {
        const char* name;
        DdsFields fields;
    } cases[] = {
        {"no depth flag", rgb},
        {"depth 0", volumeFields(rgb, 0)},
        {"compressed", volumeFields(compressedFields("DXT1", 4, 4, 1), 2)},
        {"no defined decoding", volumeFields(withBits(rgb, 12), 2)},
        {"voxels too many to hold", volumeFields(withSize(rgb, 0x10000, 0x10000), 0x10000)},
        {"rows too many to hold", volumeFields(withSize(rgb, 1, 0x7FFFFFFF), 0x7FFFFFFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Volume volume;
        EXPECT_FALSE(loadVolume(ddsFile(c.fields, data), volume));
    }

    // Volumes under the extended header are not read, whatever they hold.
    for (const uint32_t dimension : {4u, 3u}) {
        SCOPED_TRACE(dimension);
        Volume volume;
        EXPECT_FALSE(loadVolume(extendedDdsFile(volumeFields(sized(2, 2), 2),
                                                withShape(28, dimension, 1), data),
                                volume));
    }
}

} // namespace
