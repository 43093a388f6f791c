/*
 * Sends images through upload() and compares the driver's level sizes and bytes with the image's
 * own. Each case needs a current GL context and a BoundTexture made before the upload, since
 * upload() is given only a target. The pictures come from decodedPicture, dxt1Image or a fill by
 * hand, with patterns that show a shifted or swapped byte. The S3TC cases skip themselves when the
 * driver lacks the extension.
 */
#include "image/Texture.h"

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "tests/image/ImagePeer.h"
#include "tests/texture/TextureReadback.h"
#include "image/TgaLoader.h"
#include "tests/support/GlWindow.h"

#include <gtest/gtest.h>

using namespace demokit::internal;

namespace {

// A texture object bound to target for the case's lifetime, with tight
// pixel rows both ways.
class BoundTexture {
public:
    // The first bind fixes the kind of a new texture, so a case that changes target needs another
    // object.
    explicit BoundTexture(GLenum target) : target(target)
    {
        glGenTextures(1, &name);
        glBindTexture(target, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    ~BoundTexture()
    {
        // Leaves the target at texture 0 and the alignments at 1; unlike ReadbackTexture it does
        // not bring back earlier state.
        glBindTexture(target, 0);
        glDeleteTextures(1, &name);
    }
    // A copy would delete the same texture name twice.
    BoundTexture(const BoundTexture&) = delete;
    BoundTexture& operator=(const BoundTexture&) = delete;

private:
    GLenum target;
    GLuint name = 0;
};

// Inside this namespace this hides the function of the same name and parameters declared in
// TextureReadback.h.
GLint levelParameter(GLenum target, int level, GLenum parameter)
{
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, parameter, &value);
    return value;
}

// A picture decoded from a true-colour TGA whose bytes all differ.
std::unique_ptr<Texture> decodedPicture(int width, int height, int depth)
{
    // A TGA header has 18 bytes: these 12, then width and height in two bytes each, the depth and
    // a descriptor byte.
    Bytes file{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    appendLE16(file, width);
    appendLE16(file, height);
    file.insert(file.end(), {static_cast<unsigned char>(depth), 0});
    // 7 and 256 have no common factor, so the values repeat only after 256 bytes. The largest
    // picture used here, 7 x 5 at 32 bits, has 140.
    for (int i = 0; i < width * height * depth / 8; ++i)
        file.push_back(static_cast<unsigned char>(i * 7 + 3));
    TgaLoader loader;
    // The object memoryFile gives lives until the end of this statement, long enough for load() to
    // read from it. The caller owns the image and has to check it for null.
    return std::unique_ptr<Texture>(loader.load(memoryFile(file).get()));
}

Bytes readBack(GLenum target, int level, GLenum format, size_t size)
{
    // The fill makes bytes the driver did not write show up in the comparison. Rows come tight
    // only because BoundTexture set the pack alignment: seven RGB pixels take 21 bytes, which
    // alignment 4 would stretch to 24.
    Bytes pixels(size, 0xEE);
    glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

Bytes pixelBytes(const Texture& image, size_t size)
{
    return Bytes(image.getData(), image.getData() + size);
}

TEST(TextureUpload, DecodedImageReadsBackIdentical)
{
    for (int depth : {24, 32}) {
        SCOPED_TRACE(depth);
        const std::unique_ptr<Texture> image = decodedPicture(7, 5, depth);
        ASSERT_NE(image, nullptr);
        // Made inside the loop, so the second depth cannot pass on levels left by the first.
        const BoundTexture bound(GL_TEXTURE_2D);
        EXPECT_TRUE(image->upload(GL_TEXTURE_2D, false));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 7);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT), 5);
        // Width 0 means the level was never given an image: without mipmaps only level 0 is sent.
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);
        const size_t size = static_cast<size_t>(image->getBytesPerLine()) * 5;
        // Reading in the image's own format keeps the channel order, so the bytes compare
        // directly: 21 x 5 = 105 at 24 bits, 28 x 5 = 140 at 32.
        EXPECT_EQ(readBack(GL_TEXTURE_2D, 0, image->getFormat(), size), pixelBytes(*image, size));
    }
}

TEST(TextureUpload, OneComponentImagesKeepTheirBytes)
{
    // Power-of-two sides, so that GLU keeps level 0 as it is.
    Texture image(8, 4, 1);
    for (int i = 0; i < 32; ++i)
        image.getData()[i] = static_cast<unsigned char>(i * 17 + 1);
    for (bool mipmap : {false, true}) {
        SCOPED_TRACE(mipmap);
        const BoundTexture bound(GL_TEXTURE_2D);
        EXPECT_TRUE(image.upload(GL_TEXTURE_2D, mipmap));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // The read format is chosen by context, because a core profile has no GL_ALPHA images to
        // read.
        EXPECT_EQ(readBack(GL_TEXTURE_2D, 0, readFormatFor(1), 32), pixelBytes(image, 32));
    }
}

TEST(TextureUpload, MipmapsReachOnePixel)
{
    const std::unique_ptr<Texture> image = decodedPicture(8, 4, 24);
    ASSERT_NE(image, nullptr);
    const BoundTexture bound(GL_TEXTURE_2D);
    EXPECT_TRUE(image->upload(GL_TEXTURE_2D, true));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Each side halves and stops at 1, so the last step, from 2 x 1 to 1 x 1, changes only the
    // width.
    const int sizes[][2] = {{8, 4}, {4, 2}, {2, 1}, {1, 1}};
    for (int level = 0; level < 4; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), sizes[level][0]);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT), sizes[level][1]);
    }
    // 96 bytes are 8 x 4 pixels of 3; level 0 has to stay unchanged by the building of the smaller
    // levels.
    EXPECT_EQ(readBack(GL_TEXTURE_2D, 0, GL_RGB, 96), pixelBytes(*image, 96));
}

TEST(TextureUpload, OneDimensionalTargetsTakeRowZero)
{
    const std::unique_ptr<Texture> image = decodedPicture(8, 3, 24);
    ASSERT_NE(image, nullptr);
    for (bool mipmap : {false, true}) {
        SCOPED_TRACE(mipmap);
        const BoundTexture bound(GL_TEXTURE_1D);
        EXPECT_TRUE(image->upload(GL_TEXTURE_1D, mipmap));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH), 8);
        // Widths go 8, 4, 2, 1, so level 3 is the last of a full chain and is absent without
        // mipmaps.
        EXPECT_EQ(levelParameter(GL_TEXTURE_1D, 3, GL_TEXTURE_WIDTH), mipmap ? 1 : 0);
        // 24 bytes are one row of 8 RGB pixels. Rows 1 and 2 hold other values, so sending either
        // of them would fail here.
        EXPECT_EQ(readBack(GL_TEXTURE_1D, 0, GL_RGB, 24), pixelBytes(*image, 24));
    }
}

// Through the extension queries, which read a core profile's list too (its
// glGetString(GL_EXTENSIONS) is null).
bool haveS3tc()
{
    return isExtensionSupported("GL_EXT_texture_compression_s3tc");
}

// Two DXT1 blocks for level 0 and one for each smaller level, all different.
std::unique_ptr<CompressedTexture> dxt1Image(int levels)
{
    // The block has 32 bytes whatever levels says: 16 for 5 x 3, 8 for 2 x 1 and 8 for 1 x 1. With
    // levels 0 the same bytes are there but no level count is given.
    auto image = std::make_unique<CompressedTexture>(5, 3, 3, GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
                                                     levels, 32);
    for (int i = 0; i < 32; ++i)
        image->getData()[i] = static_cast<unsigned char>(i * 37 + 11);
    return image;
}

TEST(TextureUpload, CompressedLevelsAreSentWithTheirBlockSizes)
{
    if (!haveS3tc())
        GTEST_SKIP() << "driver without S3TC";
    const std::unique_ptr<CompressedTexture> image = dxt1Image(3);
    const BoundTexture bound(GL_TEXTURE_2D);
    EXPECT_TRUE(image->upload(GL_TEXTURE_2D, true));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    const struct {
        int width, height, size, offset;
    } levels[] = {{5, 3, 16, 0}, {2, 1, 8, 16}, {1, 1, 8, 24}};
    for (int level = 0; level < 3; ++level) {
        SCOPED_TRACE(level);
        const auto& l = levels[level];
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), l.width);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT), l.height);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), l.size);
        Bytes sent(l.size);
        glGetCompressedTexImageARB(GL_TEXTURE_2D, level, sent.data());
        // Compares the compressed blocks themselves, so a level sent from the wrong offset fails
        // even when its size is right.
        EXPECT_EQ(sent, Bytes(image->getData() + l.offset, image->getData() + l.offset + l.size));
    }
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 3, GL_TEXTURE_WIDTH), 0);
}

TEST(TextureUpload, CompressedWithoutMipmapsSendsTheBaseLevel)
{
    if (!haveS3tc())
        GTEST_SKIP() << "driver without S3TC";
    const BoundTexture bound(GL_TEXTURE_2D);
    EXPECT_TRUE(dxt1Image(3)->upload(GL_TEXTURE_2D, false));
    // 16 bytes are the two blocks of 5 x 3; the two smaller levels stored in the image are not
    // sent.
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 16);
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);

    // 8 x 8 at DXT5: four blocks of 16 bytes.
    CompressedTexture dxt5(8, 8, 4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 1, 64);
    // Only the size is checked below, so the content of the blocks does not matter.
    std::fill(dxt5.getData(), dxt5.getData() + 64, 0);
    // Replaces level 0 of the texture that still holds the DXT1 image, so the size read next has
    // to change from 16 to 64.
    EXPECT_TRUE(dxt5.upload(GL_TEXTURE_2D, false));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE), 64);
}

TEST(TextureUpload, CompressedWithoutStoredLevelsLetsGlDeriveThem)
{
    if (!haveS3tc())
        GTEST_SKIP() << "driver without S3TC";
    const BoundTexture bound(GL_TEXTURE_2D);
    // With a level count of 0 the image has no smaller levels to send, yet mipmaps are asked for:
    // level 0 is sent and the rest is left to GL.
    EXPECT_TRUE(dxt1Image(0)->upload(GL_TEXTURE_2D, true));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH), 5);
    if (isCoreProfileContext()) {
        // A core profile derives levels only of formats it can render to:
        // the blocks keep their one level, named as the last, so that the
        // texture stays complete.
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 0);
        GLint maxLevel = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        EXPECT_EQ(maxLevel, 0);
        return;
    }
    // GL_GENERATE_MIPMAP is a compatibility parameter that a core profile does not have, so it is
    // queried only after the return above.
    GLint generate = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_GENERATE_MIPMAP, &generate);
    EXPECT_EQ(generate, GL_TRUE);
    // 5 halves to 2, rounded down; a width here shows that the driver did derive the level.
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH), 2);
}

} // namespace
