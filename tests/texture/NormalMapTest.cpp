/*
 * Checks the conversion of heights to normals, the shrinking of normal maps and the GL textures
 * made from them. The first tests compare images in memory with bytes worked out by hand; the
 * later ones send images or picture files to GL and read the levels back. The functions that
 * create a texture from a file return its name, or 0 on failure. The tests then query
 * GL_TEXTURE_2D without binding anything, so they rely on the new texture being left bound.
 */
#include "texture/NormalMap.h"

#include "image/Texture.h"

#include "tests/image/DdsFile.h"
#include "tests/texture/TextureReadback.h"
#include "tests/support/GlWindow.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using Image = std::unique_ptr<Texture>;

// Copies whole lines, including any padding. Comparing with tightly packed bytes works here
// because the images have 4-byte texels, whose rows already end on a multiple of 4.
Bytes allPixels(const Texture& image)
{
    const unsigned char* data = image.getData();
    return Bytes(data, data + static_cast<size_t>(image.getBytesPerLine()) * image.getHeight());
}

Bytes repeated(const Bytes& texel, int count)
{
    Bytes bytes;
    for (int i = 0; i < count; ++i)
        bytes.insert(bytes.end(), texel.begin(), texel.end());
    return bytes;
}

// An image of 4-byte texels given row after row.
Image rgbaImage(int width, int height, const Bytes& texels)
{
    // The copy below takes its length from texels, so the caller must pass exactly width x height
    // x 4 bytes; more would run past the image.
    Image image(new Texture(width, height, 4));
    memcpy(image->getData(), texels.data(), texels.size());
    return image;
}

TEST(HeightMapToNormals, AFlatFieldPointsStraightUp)
{
    // Equal heights have no slope, so the scale of 5 changes nothing and the normal is (0, 0, 1),
    // stored as 128, 128, 255.
    const Bytes heights(12, 77);
    const Image normals(heightMapToNormalMap(heights.data(), 4, 3, 5.0f));
    ASSERT_TRUE(normals);
    EXPECT_EQ(normals->getNumComponents(), 4);
    EXPECT_EQ(normals->getFormat(), GLenum(GL_RGBA));
    EXPECT_EQ(allPixels(*normals), repeated({128, 128, 255, 255}, 12));

    const Image withHeight(heightMapToNormalHeightMap(heights.data(), 4, 3, 5.0f));
    ASSERT_TRUE(withHeight);
    EXPECT_EQ(allPixels(*withHeight), repeated({128, 128, 255, 77}, 12));
}

// The expected bytes follow from heights as fractions of 255 and a component n stored as 128 +
// 127n with the fraction cut off. For 64 per column, dx = -64/255 = -0.251 and the length is
// 1.031, so green is 128 + 127 x 0.243 = 158 and blue is 251. In the last column dx = 192/255 =
// 0.753, which gives green 51 and blue 229.
TEST(HeightMapToNormals, SlopesWrapAroundTheEdges)
{
    struct Case {
        const char* name;
        // With a single row, the row above wraps to the row itself, so dy is 0 and red stays 128.
        int width, height;
        Bytes heights;
        // One step already lowers blue to 254, as z is just under 1 and the fraction is dropped.
        // The fall of two at the wrap makes green 127.004, hence 127.
        Bytes normals;  // R, G, B per texel, row after row
    };
    // Rising by one step the last column (or row) looks back down to the
    // first: dx = (h - right) x scale tilts green, dy = (h - above) x scale red.
    const Case cases[] = {
        {"one step per column, scale 1", 3, 1, {0, 1, 2},
         {128, 128, 254, 128, 128, 254, 128, 127, 254}},
        {"64 per column", 4, 2, {0, 64, 128, 192, 0, 64, 128, 192},
         {128, 158, 251, 128, 158, 251, 128, 158, 251, 128, 51, 229,
          128, 158, 251, 128, 158, 251, 128, 158, 251, 128, 51, 229}},
        {"64 per row", 2, 3, {0, 0, 64, 64, 128, 128},
         {97, 128, 251, 97, 128, 251, 97, 128, 251, 97, 128, 251, 184, 128, 241, 184, 128, 241}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image normals(heightMapToNormalHeightMap(c.heights.data(), c.width, c.height, 1.0f));
        ASSERT_TRUE(normals);
        const Bytes texels = allPixels(*normals);
        Bytes rgb;
        Bytes alpha;
        // Alpha must carry the source heights unchanged and in the same order, so it is split off
        // and compared with the input itself.
        for (size_t i = 0; i < texels.size(); i += 4) {
            rgb.insert(rgb.end(), texels.begin() + i, texels.begin() + i + 3);
            alpha.push_back(texels[i + 3]);
        }
        EXPECT_EQ(rgb, c.normals);
        EXPECT_EQ(alpha, c.heights);
    }
}

TEST(HeightMapToNormals, EmptySizesGiveNothing)
{
    const Bytes heights(4, 0);
    EXPECT_EQ(heightMapToNormalMap(heights.data(), 0, 4, 1.0f), nullptr);
    EXPECT_EQ(heightMapToNormalHeightMap(heights.data(), 4, 0, 1.0f), nullptr);
}

TEST(DownsampleNormalMap, SumsAndRenormalisesEachBlock)
{
    struct Case {
        const char* name;
        // The caller chooses the target size: a width of 3 may be rounded up to 2 or down to 1.
        int width, height, newWidth, newHeight;
        Bytes source;
        Bytes expected;
    };
    // A byte b decodes to (b - 127) / 127. In the odd-width cases the first two texels sum to
    // (129, 129, 2) / 127; divided by the length this is (0.707, 0.707, 0.011), stored as 217,
    // 217, 129. Alpha stays 255 although the two normals point apart.
    const Case cases[] = {
        // A byte of 128 decodes to 1/127, not 0: the sum leans away from z.
        {"straight up", 2, 2, 1, 1, repeated({128, 128, 255, 255}, 4), {128, 128, 254, 255}},
        // 127 decodes to exactly 0: nothing to normalise, so (0, 0, 1) and alpha 0.
        {"cancelling out", 2, 2, 1, 1, repeated({127, 127, 127, 255}, 4), {128, 128, 255, 0}},
        // Column 2 pairs with column 0 across the edge.
        {"odd width wraps", 3, 1, 2, 1,
         {255, 128, 128, 255, 128, 255, 128, 255, 128, 128, 255, 255},
         {217, 217, 129, 255, 217, 129, 217, 255}},
        // The block of the third column falls outside a 1-texel target.
        {"odd width skipped", 3, 1, 1, 1,
         {255, 128, 128, 255, 128, 255, 128, 255, 128, 128, 255, 255}, {217, 217, 129, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image source = rgbaImage(c.width, c.height, c.source);
        const Image target(downsampleNormalMap(source.get(), c.newWidth, c.newHeight));
        ASSERT_TRUE(target);
        EXPECT_EQ(target->getWidth(), c.newWidth);
        EXPECT_EQ(target->getHeight(), c.newHeight);
        EXPECT_EQ(allPixels(*target), c.expected);
    }
}

TEST(DownsampleNormalMap, OnlyFourComponentSourcesAreAccepted)
{
    const Texture rgb(2, 2, 3);
    EXPECT_EQ(downsampleNormalMap(&rgb, 1, 1), nullptr);
}

TEST(UploadNormalMap, SendsEveryLevelDownToOneTexel)
{
    Bytes texels;
    // Red climbs from 100 to 220 and blue falls from 250 to 235, so no two texels are equal and a
    // block taken from the wrong place shows up.
    for (int i = 0; i < 16; ++i)
        texels.insert(texels.end(), {static_cast<unsigned char>(100 + 8 * i), 128,
                                     static_cast<unsigned char>(250 - i), 255});
    const Image image = rgbaImage(8, 2, texels);
    // Each side is halved until it reaches 1 and then stays there, so the height stops shrinking
    // two levels before the width.
    const int sizes[][2] = {{8, 2}, {4, 1}, {2, 1}, {1, 1}};
    for (bool mipmap : {false, true}) {
        SCOPED_TRACE(mipmap ? "mipmapped" : "single level");
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        uploadNormalMap(GL_TEXTURE_2D, mipmap, image.get());
        // Has to stop the test on failure, because the loop below uses the level as an index into
        // the four sizes.
        ASSERT_EQ(levelCount(GL_TEXTURE_2D), mipmap ? 4 : 1);
        EXPECT_EQ(texImage(GL_TEXTURE_2D, 0, GL_RGBA, 4), texels);
        Image previous = rgbaImage(8, 2, texels);
        for (int level = 0; level < levelCount(GL_TEXTURE_2D); ++level) {
            SCOPED_TRACE(level);
            EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH), sizes[level][0]);
            EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT), sizes[level][1]);
            EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA8);
            if (level == 0)
                continue;
            // Each level is expected to come from the bytes of the level before it, not from the
            // full image, so rounding carries down the chain in the same way on both sides.
            Image next(downsampleNormalMap(previous.get(), sizes[level][0], sizes[level][1]));
            EXPECT_EQ(texImage(GL_TEXTURE_2D, level, GL_RGBA, 4), allPixels(*next));
            previous = std::move(next);
        }
        glDeleteTextures(1, &name);
    }
}

struct NormalMapCase {
    const char* name;
    int components;
    bool mipmap;
    Bytes pixel;     // of the file
    Bytes level0;    // read back as RGBA
    // Mipmapped, a 4 x 2 picture has the levels 4 x 2, 2 x 1 and 1 x 1.
    int levels;
};

// 4 x 2 pictures of one pixel value.
const NormalMapCase normalMapCases[] = {
    {"RGB mipmapped gets alpha 255", 3, true, {200, 100, 50}, {200, 100, 50, 255}, 3},
    {"RGB single level passes unchanged", 3, false, {200, 100, 50}, {200, 100, 50, 255}, 1},
    {"RGBA mipmapped", 4, true, {200, 100, 50, 7}, {200, 100, 50, 7}, 3},
    {"grey PNG single level is alpha", 1, false, {90}, {0, 0, 0, 90}, 1},
    {"grey PNG mipmapped is expanded as GL expands alpha", 1, true, {90}, {0, 0, 0, 90}, 3},
};

TEST(CreateNormalMap, SendsTheImageWithNormalMipLevels)
{
    TempDir dir;
    for (const NormalMapCase& c : normalMapCases) {
        SCOPED_TRACE(c.name);
        // The one-component cases need a PNG, since a grey TGA would arrive with three components
        // and test the RGB path again.
        const std::string file = writeUniformPicture(
            dir, c.components == 1 ? "normals.png" : "normals.tga", 4, 2, c.pixel);
        // The alignment is context state, which the upload test above sets to 1; this puts back
        // GL's default.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        GLuint name = createNormalMap(c.mipmap, file.c_str());
        ASSERT_NE(name, 0u);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_REPEAT);
        // With GL's default level range, a mipmapping filter on a texture that has only level 0
        // would leave it incomplete.
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER),
                  c.mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(levelCount(GL_TEXTURE_2D), c.levels);
        EXPECT_EQ(texImage(GL_TEXTURE_2D, 0, GL_RGBA, 4), repeated(c.level0, 8));
        glDeleteTextures(1, &name);
    }
}

TEST(CreateNormalMap, MissingAndCompressedImagesGiveZero)
{
    TempDir dir;
    // A well-formed file of one 8-byte block: it is refused for holding compressed blocks instead
    // of pixels, a different cause from the missing file beside it.
    const std::string compressed =
        dir.write("dxt.dds", ddsFile(compressedFields("DXT1", 4, 4, 1), patternBytes(8, 1)));
    for (const std::string& file : {compressed, dir.file("missing.tga")}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(createNormalMap(true, file.c_str()), 0u);
        EXPECT_EQ(createNormalMapFromHeightMap(true, file.c_str(), 1.0f), 0u);
        EXPECT_EQ(createNormalHeightMapFromHeightMap(true, file.c_str(), 1.0f), 0u);
    }
}

TEST(NormalMapFromHeightMap, HeightsComeFromGreyOrTheMeanOfRedGreenBlue)
{
    struct Case {
        const char* file;
        // For 10, 20, 31 the mean is 61 / 3 = 20.33, cut to 20; an alpha of 99 must not enter into
        // it.
        Bytes pixel;
        unsigned char height;
    };
    // A grey PNG decodes to 1 component, a grey TGA to 3 equal ones.
    const Case cases[] = {
        {"grey.png", {200}, 200},
        {"grey.tga", {200}, 200},
        {"colour.tga", {10, 20, 31}, 20},
        {"alpha.tga", {10, 20, 31, 99}, 20},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string file = writeUniformPicture(dir, c.file, 4, 4, c.pixel);
        for (bool mipmap : {false, true}) {
            SCOPED_TRACE(mipmap ? "mipmapped" : "single level");
            GLuint name = createNormalHeightMapFromHeightMap(mipmap, file.c_str(), 3.0f);
            ASSERT_NE(name, 0u);
            EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
            EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER),
                      mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
            EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
            // GL_GENERATE_MIPMAP makes the levels, or glGenerateMipmap on a
            // core profile, which has no such parameter.
            if (!isCoreProfileContext()) {
                EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_GENERATE_MIPMAP), mipmap ? 1 : 0);
            }
            EXPECT_EQ(levelCount(GL_TEXTURE_2D), mipmap ? 3 : 1);
            // A uniform picture is flat whatever the scale, so only alpha tells which height was
            // read.
            EXPECT_EQ(texImage(GL_TEXTURE_2D, 0, GL_RGBA, 4), repeated({128, 128, 255, c.height}, 16));
            glDeleteTextures(1, &name);
        }
    }
}

TEST(NormalMapFromHeightMap, MipLevelsAreSummedNormals)
{
    TempDir dir;
    // The uniform height makes each level 0 normal 128, 128, 255. Four of them sum to a multiple
    // of (1, 1, 128), whose z is 0.99994 after normalising, and 128 + 127 x 0.99994 is cut to 254.
    const std::string file = writeUniformPicture(dir, "height.tga", 4, 4, {60});
    GLuint name = createNormalMapFromHeightMap(true, file.c_str(), 2.0f);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    ASSERT_EQ(levelCount(GL_TEXTURE_2D), 3);
    EXPECT_EQ(texImage(GL_TEXTURE_2D, 0, GL_RGBA, 4), repeated({128, 128, 255, 255}, 16));
    // Not what GL's averaging would give (255): the sum of decoded normals.
    EXPECT_EQ(texImage(GL_TEXTURE_2D, 1, GL_RGBA, 4), repeated({128, 128, 254, 255}, 4));
    glDeleteTextures(1, &name);

    name = createNormalMapFromHeightMap(false, file.c_str(), 2.0f);
    ASSERT_NE(name, 0u);
    EXPECT_EQ(levelCount(GL_TEXTURE_2D), 1);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    glDeleteTextures(1, &name);
}

} // namespace
