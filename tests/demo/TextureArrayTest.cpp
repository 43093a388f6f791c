// createTextureArray against the real driver: layers read back with
// glGetTexImage and compared with an independent decode of the same files
// (stb_image, through the texture tests' peer); failures leave no texture object behind.

#include "demo/TextureArray.h"
#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"

#include "tests/support/GlQueries.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/image/DdsFile.h"
#include "tests/image/ImagePeer.h"
#include "tests/texture/TextureReadback.h"
#include "tests/support/GlWindow.h"

#include <gtest/gtest.h>


#include <string>
#include <vector>

namespace {

// Images made by ImageMagick: a coloured field with a few distinct pixels,
// so that a layer's rows and their order show in the read-back.
class TextureArrayFiles : public testing::Test {
protected:
    // A failed make ends only that call, so the remaining images are still tried. The failure is
    // fatal, though, so gtest skips the test body.
    void SetUp() override
    {
        // The marked pixels sit in opposite corners. A layer stored with its rows reversed would
        // show them at 0,3 and 7,0 instead, so a wrong row order cannot pass the comparison.
        make("red.tga", "8x4", "rgb(200,30,10)", "point 0,0 point 7,3");
        make("green.tga", "8x4", "rgb(20,190,40)", "point 1,0 point 6,2");
        make("blue.tga", "8x4", "rgb(5,50,210)", "point 2,1");
        // Differs from the 8x4 images in width alone, which FailuresLeaveNoTexture uses to get a
        // size mismatch.
        make("wide.tga", "12x4", "rgb(90,90,90)", "point 0,0");
        make("alpha.tga", "8x4", "rgba(200,30,10,0.5)", "point 0,0", "TrueColorAlpha");
        make("grey.png", "8x4", "gray(100)", "point 3,1", "Grayscale");
        // Rows of 18, 15 and 5 bytes: no multiple of any unpack alignment
        // but 1.
        make("red6x4.tga", "6x4", "rgb(200,30,10)", "point 0,0 point 5,3");
        // A row of 6 RGB pixels takes 18 bytes, which alignment 4 would round up to 20 and
        // alignment 8 to 24.
        make("green6x4.tga", "6x4", "rgb(20,190,40)", "point 4,1");
        make("blue6x4.tga", "6x4", "rgb(5,50,210)", "point 1,2 point 5,0");
        make("red5x3.tga", "5x3", "rgb(200,30,10)", "point 0,0 point 4,2");
        make("green5x3.tga", "5x3", "rgb(20,190,40)", "point 3,1");
        make("grey5x3.png", "5x3", "gray(100)", "point 4,0 point 0,2", "Grayscale");
        // Starts each test with no array texture bound, so a binding seen later was made by the
        // test itself. FailuresLeaveNoTexture relies on this when it expects 0.
        glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, 0);
    }

    // Drawing adds an alpha channel unless the type says otherwise.
    void make(const std::string& name, const std::string& size, const std::string& colour,
              const std::string& points, const std::string& type = "TrueColor")
    {
        // The single quotes keep the shell from interpreting the parentheses in the colours and
        // the spaces in the drawing commands.
        const std::string command = "/usr/bin/convert -size " + size + " 'xc:" + colour +
                                    "' -fill 'rgb(255,255,0)' -draw '" + points + "' -compress none -type " + type + " " +
                                    dir.file(name);
        const ProcessResult made = runShell(command);
        ASSERT_EQ(made.exitStatus, 0) << command << "\n" << made.err;
    }

    std::string path(const char* name) const { return dir.file(name); }

    // Bottom row first, as the texture holds it.
    std::vector<unsigned char> decode(const char* name, int components) const
    {
        PeerImage peer;
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function that returns
        // void. After a failed decode the test goes on and fails again when the bytes are
        // compared.
        EXPECT_TRUE(decodeWithStb(path(name), peer));
        return firstComponents(peer, components);
    }

    TempDir dir;
};

// Texture objects that exist: a name counts once it has been bound.
int countTextures()
{
    int count = 0;
    // Starts at 1 because name 0 never counts as a texture object. Names from 256 up are not seen,
    // so callers compare the counts before and after a call instead of relying on the total.
    for (GLuint name = 1; name < 256; name++)
        count += glIsTexture(name) ? 1 : 0;
    return count;
}

GLint boundArray()
{
    return glInteger(GL_TEXTURE_BINDING_2D_ARRAY_EXT);
}

// Asks about whichever array texture is bound, so it is meaningful only while createTextureArray's
// result is still bound.
GLint arrayLevel0(GLenum what)
{
    // A query that raises a GL error leaves the value untouched, so -1 comes back and matches no
    // expected size.
    GLint value = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D_ARRAY_EXT, 0, what, &value);
    return value;
}

GLint arrayParameter(GLenum what)
{
    GLint value = -1;
    glGetTexParameteriv(GL_TEXTURE_2D_ARRAY_EXT, what, &value);
    return value;
}

} // namespace

TEST_F(TextureArrayFiles, ThreeImagesBecomeThreeLayersInListOrder)
{
    // The strings need names of their own: path returns a temporary, and a c_str() taken from it
    // directly would dangle before createTextureArray reads the list.
    const std::string red = path("red.tga"), green = path("green.tga"), blue = path("blue.tga");
    const char* const names[] = { red.c_str(), green.c_str(), blue.c_str(), nullptr };
    // Taken before the call, so the later check compares against the caller's own setting rather
    // than an assumed default.
    const GLint unpack = glInteger(GL_UNPACK_ALIGNMENT);

    const GLuint texture = createTextureArray(names);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(boundArray(), GLint(texture));
    EXPECT_EQ(arrayLevel0(GL_TEXTURE_WIDTH), 8);
    EXPECT_EQ(arrayLevel0(GL_TEXTURE_HEIGHT), 4);
    EXPECT_EQ(arrayLevel0(GL_TEXTURE_DEPTH), 3);
    EXPECT_EQ(arrayLevel0(GL_TEXTURE_ALPHA_SIZE), 0) << "three components, no alpha";
    EXPECT_EQ(arrayParameter(GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    EXPECT_EQ(arrayParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(arrayParameter(GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(arrayParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(glInteger(GL_UNPACK_ALIGNMENT), unpack) << "the pixel-store state changed";

    // Rows of 8 RGB pixels are 24 bytes, so the default pack alignment adds
    // no padding to the read-back.
    std::vector<unsigned char> layers(8 * 4 * 3 * 3);
    // Returns all layers in one block, layer 0 first. Each takes 8 x 4 x 3 = 96 bytes, so green
    // starts at byte 96 and blue at 192.
    glGetTexImage(GL_TEXTURE_2D_ARRAY_EXT, 0, GL_RGB, GL_UNSIGNED_BYTE, layers.data());
    std::vector<unsigned char> expected;
    for (const char* name : { "red.tga", "green.tga", "blue.tga" }) {
        const std::vector<unsigned char> layer = decode(name, 3);
        expected.insert(expected.end(), layer.begin(), layer.end());
    }
    EXPECT_EQ(layers, expected);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    // Deleting a bound texture also resets its binding to 0.
    glDeleteTextures(1, &texture);
}

// The three maps as the layers of one DDS array (R8G8B8A8, rows top first
// as DDS stores them): the same layers as the three files give.
TEST_F(TextureArrayFiles, OneArrayFileGivesTheSameLayers)
{
    // The three-file texture is the reference here. Its read-back is kept in fromThree and the
    // texture deleted before the array file is loaded.
    const std::string red = path("red.tga"), green = path("green.tga"), blue = path("blue.tga");
    const char* const names[] = {red.c_str(), green.c_str(), blue.c_str(), nullptr};
    const GLuint three = createTextureArray(names);
    ASSERT_NE(three, 0u);
    std::vector<unsigned char> fromThree(8 * 4 * 3 * 3);
    glGetTexImage(GL_TEXTURE_2D_ARRAY_EXT, 0, GL_RGB, GL_UNSIGNED_BYTE, fromThree.data());
    glDeleteTextures(1, &three);

    Bytes layers;
    for (const char* name : {"red.tga", "green.tga", "blue.tga"}) {
        const std::vector<unsigned char> bottomUp = decode(name, 3);
        // decode gives the bottom row first, so counting y down from 3 writes the top row first,
        // as the DDS file needs.
        for (int y = 3; y >= 0; --y)
            for (int x = 0; x < 8; ++x) {
                // For y = 3 and x = 0 the offset is (3 * 8 + 0) * 3 = 72, the first byte of the
                // picture's top row.
                const unsigned char* p = &bottomUp[(size_t(y) * 8 + x) * 3];
                // The sources have three components, so each pixel gets an opaque alpha to fill
                // its four bytes. A layer is then 8 x 4 x 4 = 128 bytes, and the three make 384.
                layers.insert(layers.end(), {p[0], p[1], p[2], 255});
            }
    }
    DdsFields fields;
    fields.width = 8;
    fields.height = 4;
    DxgiFields dxgi;
    dxgi.format = 28;
    dxgi.arraySize = 3;
    const std::string file = dir.write("maps.dds", extendedDdsFile(fields, dxgi, layers));
    const char* const one[] = {file.c_str(), nullptr};
    const GLint unpack = glInteger(GL_UNPACK_ALIGNMENT);
    const GLuint texture = createTextureArray(one);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(boundArray(), GLint(texture));
    EXPECT_EQ(arrayLevel0(GL_TEXTURE_DEPTH), 3);
    EXPECT_EQ(arrayParameter(GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(arrayParameter(GL_TEXTURE_WRAP_T), GL_REPEAT);
    EXPECT_EQ(glInteger(GL_UNPACK_ALIGNMENT), unpack);
    // Read back as RGB like the reference, so the alpha added for the file plays no part in the
    // comparison.
    std::vector<unsigned char> fromOne(fromThree.size());
    glGetTexImage(GL_TEXTURE_2D_ARRAY_EXT, 0, GL_RGB, GL_UNSIGNED_BYTE, fromOne.data());
    EXPECT_EQ(fromOne, fromThree);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    glDeleteTextures(1, &texture);

    // An array file does not mix with other names.
    const char* const mixed[] = {file.c_str(), red.c_str(), nullptr};
    // Counted after the earlier textures were deleted, so the two counts differ only if the
    // refused call leaves an object behind.
    const int before = countTextures();
    EXPECT_EQ(createTextureArray(mixed), 0u);
    EXPECT_EQ(countTextures(), before);
}

TEST_F(TextureArrayFiles, OneNameGivesOneLayer)
{
    const std::string alpha = path("alpha.tga");
    const char* const names[] = { alpha.c_str(), nullptr };
    const GLuint texture = createTextureArray(names);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(arrayLevel0(GL_TEXTURE_DEPTH), 1);
    EXPECT_EQ(arrayLevel0(GL_TEXTURE_ALPHA_SIZE), 8);
    // Reads four components, 8 x 4 x 4 = 128 bytes, so the half-transparent alpha is compared
    // along with the colours.
    std::vector<unsigned char> layer(8 * 4 * 4);
    glGetTexImage(GL_TEXTURE_2D_ARRAY_EXT, 0, GL_RGBA, GL_UNSIGNED_BYTE, layer.data());
    EXPECT_EQ(layer, decode("alpha.tga", 4));
    glDeleteTextures(1, &texture);
}

TEST_F(TextureArrayFiles, OneComponentLayersKeepTheirBytes)
{
    const std::string grey = path("grey.png");
    const char* const names[] = { grey.c_str(), grey.c_str(), nullptr };
    const GLuint texture = createTextureArray(names);
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(arrayLevel0(GL_TEXTURE_DEPTH), 2);
    // One byte per pixel makes rows of 8 bytes, a multiple of the default pack alignment of 4, so
    // the read-back has no padding here either.
    std::vector<unsigned char> layers(8 * 4 * 2);
    glGetTexImage(GL_TEXTURE_2D_ARRAY_EXT, 0, readFormatFor(1), GL_UNSIGNED_BYTE, layers.data());
    std::vector<unsigned char> expected = decode("grey.png", 1);
    expected.insert(expected.end(), expected.begin(), expected.end());
    EXPECT_EQ(layers, expected);
    // A core profile keeps the channel as red, which samples as alpha.
    if (isCoreProfileContext()) {
        GLint swizzle[4] = {};
        glGetTexParameteriv(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_SWIZZLE_RGBA, swizzle);
        // Red, green and blue sample as zero, and alpha takes the stored byte.
        EXPECT_EQ(std::vector<GLint>(swizzle, swizzle + 4), (std::vector<GLint>{ GL_ZERO, GL_ZERO, GL_ZERO, GL_RED }));
    }
    glDeleteTextures(1, &texture);
}

TEST_F(TextureArrayFiles, RowsOfAnyLengthKeepTheirBytesUnderAnyUnpackAlignment)
{
    // components tells decode how many channels to keep, and format is what the read-back asks GL
    // for. The two must describe the same pixel layout.
    struct Case {
        const char* what;
        std::vector<const char*> files;
        int width, height, components;
        GLenum format;
    };
    const Case cases[] = {
        { "6 x 4 RGB", { "red6x4.tga", "green6x4.tga", "blue6x4.tga" }, 6, 4, 3, GL_RGB },
        { "5 x 3 RGB", { "red5x3.tga", "green5x3.tga" }, 5, 3, 3, GL_RGB },
        { "5 x 3 grey", { "grey5x3.png", "grey5x3.png" }, 5, 3, 1, readFormatFor(1) },
    };
    for (const Case& c : cases) {
        std::vector<std::string> paths;
        std::vector<const char*> names;
        std::vector<unsigned char> expected;
        for (const char* file : c.files) {
            paths.push_back(path(file));
            const std::vector<unsigned char> layer = decode(file, c.components);
            expected.insert(expected.end(), layer.begin(), layer.end());
        }
        // The pointers are collected only once paths is complete. Growing the vector can move its
        // strings, which would invalidate pointers taken earlier.
        for (const std::string& p : paths)
            names.push_back(p.c_str());
        names.push_back(nullptr);

        // Each alignment is set before the call, as a caller might have left it. If the upload
        // used alignment 4 for the 15-byte rows, GL would step 16 bytes per row, and each row
        // after the first would start one byte further off.
        for (GLint alignment : { 2, 4, 8 }) {
            SCOPED_TRACE(testing::Message() << c.what << ", unpack alignment " << alignment);
            glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
            const GLuint texture = createTextureArray(names.data());
            ASSERT_NE(texture, 0u);
            EXPECT_EQ(glInteger(GL_UNPACK_ALIGNMENT), alignment) << "the unpack alignment was not restored";
            EXPECT_EQ(arrayLevel0(GL_TEXTURE_WIDTH), c.width);
            EXPECT_EQ(arrayLevel0(GL_TEXTURE_DEPTH), GLint(c.files.size()));

            // Tightly packed rows and one byte more, which the read-back must
            // leave alone.
            std::vector<unsigned char> layers(expected.size() + 1, 0xA5);
            // Pack alignment governs reading back, separately from the unpack alignment under
            // test. With 1, GL writes rows without padding, so the data fills exactly
            // expected.size() bytes.
            glPixelStorei(GL_PACK_ALIGNMENT, 1);
            glGetTexImage(GL_TEXTURE_2D_ARRAY_EXT, 0, c.format, GL_UNSIGNED_BYTE, layers.data());
            // Back to GL's default, which the other tests' read-backs count on.
            glPixelStorei(GL_PACK_ALIGNMENT, 4);
            EXPECT_EQ(layers.back(), 0xA5);
            // Drops the guard byte so that the sizes match for the comparison.
            layers.pop_back();
            EXPECT_EQ(layers, expected);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            glDeleteTextures(1, &texture);
        }
    }
    // Pixel-store settings belong to the context, not to a texture, so the last alignment tried
    // would otherwise outlast this loop.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

TEST_F(TextureArrayFiles, FailuresLeaveNoTexture)
{
    const std::string red = path("red.tga"), green = path("green.tga"), wide = path("wide.tga"),
                      alpha = path("alpha.tga"), missing = path("missing.tga");
    // Each list ends in nullptr, which createTextureArray takes as the end. The cases fail at the
    // first, second or third name, so some have good images ahead of the bad one.
    const struct {
        const char* what;
        std::vector<const char*> names;
    } cases[] = {
        { "empty list", { nullptr } },
        { "empty first name", { "", red.c_str(), nullptr } },
        { "first image missing", { missing.c_str(), red.c_str(), nullptr } },
        { "second image of another size", { red.c_str(), wide.c_str(), nullptr } },
        { "RGBA after RGB", { red.c_str(), alpha.c_str(), nullptr } },
        { "third file missing", { red.c_str(), green.c_str(), missing.c_str(), nullptr } },
    };
    for (const auto& c : cases) {
        // Counted afresh for each case, so a texture left behind by one case is not blamed on the
        // next.
        const int before = countTextures();
        EXPECT_EQ(createTextureArray(c.names.data()), 0u) << c.what;
        EXPECT_EQ(countTextures(), before) << c.what;
        // SetUp left 0 bound, so any other value means that a failed call left its own texture
        // bound.
        EXPECT_EQ(boundArray(), 0) << c.what;
    }
}
