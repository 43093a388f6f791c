// What 8-bit images become on the context the configuration gives: on a core
// profile one-channel images are GL_R8 with a swizzle that samples as
// GL_ALPHA did, and mipmaps come from glGenerateMipmap with sizes that are
// not powers of two kept; on a compatibility context the formats and GLU's
// levels of old.

#include "image/Texture.h"
#include "texture/TextureCreation.h"

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "tests/support/GlQueries.h"
#include "tests/support/GlWindow.h"
#include "tests/support/TempDir.h"
#include "tests/image/ImagePeer.h"
#include "tests/texture/TextureReadback.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A plain image of the size, every byte numbered.
Texture* numberedImage(int width, int height, int components)
{
    auto* image = new Texture(width, height, components);
    const int bytes = width * height * components;
    for (int i = 0; i < bytes; ++i)
        image->getData()[i] = static_cast<unsigned char>(i * 7 + 3);
    return image;
}

} // namespace

TEST(CoreUpload, OneChannelImagesSampleAsAlpha)
{
    const std::unique_ptr<Texture> image(numberedImage(3, 2, 1));
    const GLuint texture = newTexture(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    ASSERT_TRUE(image->upload(GL_TEXTURE_2D, false));
    if (isCoreProfileContext()) {
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_R8);
        GLint swizzle[4] = {};
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        EXPECT_EQ(std::vector<GLint>(swizzle, swizzle + 4), (std::vector<GLint>{ GL_ZERO, GL_ZERO, GL_ZERO, GL_RED }));
    } else {
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_ALPHA);
    }
    // The bytes arrive unchanged in either form: as the one channel there is.
    std::vector<unsigned char> back(6);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, 0, readFormatFor(1), GL_UNSIGNED_BYTE, back.data());
    EXPECT_EQ(back, std::vector<unsigned char>(image->getData(), image->getData() + 6));
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glBindTexture(GL_TEXTURE_2D, 0);
    glDeleteTextures(1, &texture);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(CoreUpload, MipmapsKeepSizesThatAreNotPowersOfTwo)
{
    // GLU scales the base level to powers of two first (5 x 3 becomes 4 x 2
    // or 8 x 4); glGenerateMipmap halves what is there: 5 x 3, 2 x 1, 1 x 1.
    const struct {
        int components;
        GLint coreFormat;
    } cases[] = { { 1, GL_R8 }, { 3, GL_RGB8 }, { 4, GL_RGBA8 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.components);
        const std::unique_ptr<Texture> image(numberedImage(5, 3, c.components));
        const GLuint texture = newTexture(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, texture);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        ASSERT_TRUE(image->upload(GL_TEXTURE_2D, true));
        if (isCoreProfileContext()) {
            EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), c.coreFormat);
            const int sizes[3][2] = { { 5, 3 }, { 2, 1 }, { 1, 1 } };
            for (int level = 0; level < 3; ++level) {
                EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), sizes[level][0]) << level;
                EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT), sizes[level][1]) << level;
            }
        } else {
            EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH) & 3, 0);
        }
        // The base level keeps the image's bytes on a core profile.
        if (isCoreProfileContext()) {
            std::vector<unsigned char> back(static_cast<size_t>(5 * 3 * c.components));
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D, 0, readFormatFor(c.components), GL_UNSIGNED_BYTE, back.data());
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            EXPECT_EQ(back, std::vector<unsigned char>(image->getData(), image->getData() + back.size()));
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &texture);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(CoreUpload, TextureFunctionsMakeCompleteTexturesWithoutRemovedCalls)
{
    // Every creation path on either context: no GL error, a texture of the
    // image's size, and with mipmaps a chain down to 1 x 1.
    TempDir dir;
    const std::string name = dir.file("grey.png");
    ASSERT_TRUE(runConvert({ "-size", "6x6", "xc:rgb(10,20,30)", name }));
    const std::string names[6] = { name, name, name, name, name, name };
    const char* faces[6] = { names[0].c_str(), names[1].c_str(), names[2].c_str(),
                             names[3].c_str(), names[4].c_str(), names[5].c_str() };
    const struct {
        const char* what;
        GLenum target;
        GLenum levelTarget;
        std::function<GLuint()> create;
    } cases[] = {
        { "createTexture2D", GL_TEXTURE_2D, GL_TEXTURE_2D, [&] { return createTexture2D(true, name.c_str()); } },
        { "createTexture1D", GL_TEXTURE_1D, GL_TEXTURE_1D, [&] { return createTexture1D(true, name.c_str()); } },
        { "createRectTexture", GL_TEXTURE_RECTANGLE, GL_TEXTURE_RECTANGLE,
          [&] { return createRectTexture(name.c_str()); } },
        { "createCubeMap", GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, [&] { return createCubeMap(true, faces); } },
        { "createNormalizationCubeMap", GL_TEXTURE_CUBE_MAP, GL_TEXTURE_CUBE_MAP_POSITIVE_Y,
          [] { return createNormalizationCubeMap(6, true); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GLuint texture = c.create();
        ASSERT_NE(texture, 0u);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        glBindTexture(c.target, texture);
        // GLU scales a mipmapped base level to a power of two; a core
        // profile keeps it.
        const bool mipmapped = c.target != GL_TEXTURE_RECTANGLE;
        const GLint width = levelParameter(c.levelTarget, 0, GL_TEXTURE_WIDTH);
        if (mipmapped && !isCoreProfileContext()) {
            EXPECT_EQ(width & (width - 1), 0) << width;
        } else {
            EXPECT_EQ(width, 6);
        }
        if (mipmapped && isCoreProfileContext()) {
            EXPECT_EQ(levelParameter(c.levelTarget, 1, GL_TEXTURE_WIDTH), 3);
            EXPECT_EQ(levelParameter(c.levelTarget, 2, GL_TEXTURE_WIDTH), 1);
        }
        glBindTexture(c.target, 0);
        glDeleteTextures(1, &texture);
    }
    if (!isCoreProfileContext())
        glDisable(GL_TEXTURE_CUBE_MAP);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
