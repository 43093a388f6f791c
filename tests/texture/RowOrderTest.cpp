// Turning images upside down in memory, checked against the driver: the
// original and the turned image are sent to GL as stored and read back
// decoded; row r of one must be row height - 1 - r of the other, at every
// level. Block data is random, so every bit of every block counts.

#include "glext/EntryPoints.h"
#include "texture/RowOrder.h"
#include "texture/Texture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

// The RGBA8 pixels the driver decodes from level of image.
std::vector<unsigned char> decoded(Texture& image, int level)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    image.upload(GL_TEXTURE_2D, true);
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return pixels;
}

std::unique_ptr<CompressedTexture> randomBlocks(GLenum format, int width, int height, int levels, unsigned seed)
{
    uint64_t size = 0;
    const int block = CompressedTexture::blockSize(format);
    for (int l = 0; l < levels; ++l)
        size += uint64_t((std::max(1, width >> l) + 3) / 4) * uint64_t((std::max(1, height >> l) + 3) / 4)
              * static_cast<uint64_t>(block);
    auto image = std::make_unique<CompressedTexture>(width, height, 4, format, levels, size);
    std::mt19937 random(seed);
    for (uint64_t i = 0; i < size; ++i)
        image->getData()[i] = static_cast<unsigned char>(random());
    image->setTopRowFirst(true);
    return image;
}

void expectMirrored(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b, int width, int height)
{
    ASSERT_EQ(a.size(), b.size());
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height; ++y)
        EXPECT_EQ(std::memcmp(&a[static_cast<size_t>(y) * row], &b[static_cast<size_t>(height - 1 - y) * row], row), 0)
            << "row " << y;
}

} // namespace

TEST(RowOrder, BlocksAndPixelsTurnOverAtEveryLevel)
{
    loadExtensions();
    const struct {
        const char* name;
        GLenum format;
        int width, height, levels;
    } cases[] = {
        { "BC1", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8, 16, 5 },
        { "BC2", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 12, 8, 4 },
        { "BC3", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 8, 8, 4 },
        { "BC4", GL_COMPRESSED_RED_RGTC1, 8, 12, 1 },
        { "BC5", GL_COMPRESSED_RG_RGTC2, 4, 2, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto original = randomBlocks(c.format, c.width, c.height, c.levels, c.format);
        auto turned = randomBlocks(c.format, c.width, c.height, c.levels, c.format);
        ASSERT_TRUE(canFlipRowOrder(*turned));
        ASSERT_TRUE(flipRowOrder(*turned));
        EXPECT_FALSE(turned->isTopRowFirst());
        for (int level = 0; level < c.levels; ++level) {
            SCOPED_TRACE(level);
            expectMirrored(decoded(*original, level), decoded(*turned, level), std::max(1, c.width >> level),
                           std::max(1, c.height >> level));
        }
    }

    Texture plain(3, 5, 3);
    for (int i = 0; i < 45; ++i)
        plain.getData()[i] = static_cast<unsigned char>(i * 5);
    ASSERT_TRUE(flipRowOrder(plain));
    EXPECT_TRUE(plain.isTopRowFirst());
    for (int y = 0; y < 5; ++y)
        EXPECT_EQ(plain.getData()[y * 9], (4 - y) * 45) << y;
}

TEST(RowOrder, BlocksThatCannotTurnOverAreLeftAsTheyAre)
{
    const struct {
        const char* name;
        std::unique_ptr<CompressedTexture> image;
    } cases[] = {
        { "BC7", randomBlocks(GL_COMPRESSED_RGBA_BPTC_UNORM, 8, 8, 1, 1) },
        { "BC1 six rows high", randomBlocks(GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8, 6, 1, 2) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> before(c.image->getData(), c.image->getData() + c.image->getDataSize());
        EXPECT_FALSE(canFlipRowOrder(*c.image));
        EXPECT_FALSE(flipRowOrder(*c.image));
        EXPECT_TRUE(c.image->isTopRowFirst());
        EXPECT_EQ(std::memcmp(before.data(), c.image->getData(), before.size()), 0);
    }
}
