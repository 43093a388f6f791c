/*
 * Checks Texture and CompressedTexture as blocks of memory, without uploading them: the format and
 * row length that follow from the component count, how setRow copies a row, which sizes get no
 * data, and what a compressed image reports. The setRow cases fill the block with a marker byte
 * first, so that a write outside the expected row shows.
 */
#include "texture/Texture.h"

#include "tests/texture/ImagePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace {

TEST(Texture, ComponentCountGivesTheFormat)
{
    const struct {
        int components;
        // GLenum(-1) is the answer for a count without a format. Such an image still has its row
        // length and a data pointer, even with 0 components and rows of 0 bytes.
        GLenum format;
    } cases[] = {{1, GL_ALPHA}, {3, GL_RGB}, {4, GL_RGBA}, {2, GLenum(-1)}, {0, GLenum(-1)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.components);
        const Texture image(3, 2, c.components);
        EXPECT_EQ(image.getFormat(), c.format);
        EXPECT_EQ(image.getBytesPerLine(), 3 * c.components);
        EXPECT_FALSE(image.isCompressed());
        EXPECT_EQ(image.getLevels(), 1);
        EXPECT_NE(image.getData(), nullptr);
    }
}

TEST(Texture, SetRowKeepsTheLeadingBytesOfEachGroup)
{
    // The source has four bytes for each pixel whatever the image holds: with 3 components 40 and
    // 80 are dropped, with 1 only 10 and 50 are kept.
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
        Texture image(2, 3, c.components);
        const size_t size = static_cast<size_t>(image.getBytesPerLine()) * 3;
        // 0xEE is not among the source bytes, so a stray copy into row 0 or row 2 cannot pass for
        // the fill.
        std::fill(image.getData(), image.getData() + size, 0xEE);
        image.setRow(1, groups);
        const Bytes rows(image.getData(), image.getData() + size);
        const Bytes untouched(c.row.size(), 0xEE);
        EXPECT_EQ(rows, untouched + c.row + untouched);
    }
}

TEST(Texture, SetRowOutsideTheImageChangesNothing)
{
    const unsigned char groups[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    Texture image(2, 2, 3);
    std::fill(image.getData(), image.getData() + 12, 0xEE);
    image.setRow(-1, groups);
    // Rows 0 and 1 exist, so 2 is the first index past the end.
    image.setRow(2, groups);
    EXPECT_EQ(Bytes(image.getData(), image.getData() + 12), Bytes(12, 0xEE));

    // Row 0 exists here, but two components have no format, and setRow leaves such an image alone.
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
    // 65536 x 65536 x 3 is three times 2^32, so its low 32 bits are 0. 46341 squared is
    // 2147488281, just over INT_MAX at 2147483647, while 46340 squared would still fit.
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
    // The size is given directly here. The 1 is widened before the shift, as an int cannot be
    // shifted by 32.
    EXPECT_EQ(CompressedTexture(65536, 65536, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1,
                                uint64_t(1) << 32).getData(),
              nullptr);

    // An image without pixels is still an image.
    EXPECT_NE(Texture(0, 7, 3).getData(), nullptr);
    // INT_MAX / 3 pixels of 3 bytes make a row of 2147483646 bytes, one below the limit, in
    // contrast to the refused INT_MAX row above.
    EXPECT_NE(Texture(INT_MAX / 3, 0, 3).getData(), nullptr);
}

TEST(Texture, CompressedTextureKeepsItsFormatAndLevels)
{
    // 32 bytes hold the three levels: 5 x 3 takes two blocks of 8, and 2 x 1 and 1 x 1 take one
    // each.
    const CompressedTexture image(5, 3, 3, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 32);
    EXPECT_TRUE(image.isCompressed());
    EXPECT_EQ(image.getWidth(), 5);
    EXPECT_EQ(image.getHeight(), 3);
    EXPECT_EQ(image.getNumComponents(), 3);
    EXPECT_EQ(image.getFormat(), GLenum(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    EXPECT_EQ(image.getLevels(), 3);
    EXPECT_NE(image.getData(), nullptr);
}

} // namespace
