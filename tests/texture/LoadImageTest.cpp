/*
 * Checks how loadImage picks a decoder by file extension and what it prints when no picture comes
 * out. Loaders sit in a registry shared by the whole process, so a case's outcome can depend on
 * whether a file was opened before it. A counting loader shows which decoder was asked, and small
 * files written to a temporary directory drive the failure paths.
 */
#include "texture/TextureLoader.h"

#include "files/FileSystem.h"
#include "tests/support/TempDir.h"
#include "tests/texture/ImagePeer.h"
#include "texture/Texture.h"

#include <gtest/gtest.h>

namespace {

// Answers every file with a 1 x 1 image and counts the calls.
class CountingLoader : public TextureLoader {
public:
    Texture* load(FileData*) override
    {
        ++calls;
        return new Texture(1, 1, 3);
    }
    int calls = 0;
};

// A 2 x 2 true-colour TGA, bottom row red, green.
const std::string tgaBytes{"\0\0\2\0\0\0\0\0\0\0\0\0\2\0\2\0\x18\0"
                           "\0\0\xff\0\xff\0\xff\0\0\xff\xff\xff",
                           30};

// The registry lives for the whole process and the built-in decoders arrive
// with the first file access, so this case must be the first of the process
// (ctest runs each case on its own).
TEST(LoadImage, ALoaderRegisteredBeforeTheFirstLoadTakesTheBuiltInsPlace)
{
    // Static, because the registry may still hold its address after the test body ends.
    static CountingLoader mine;
    ASSERT_TRUE(registerLoader("PNG", &mine));
    TempDir dir;
    const ScopedCurrentDir inDir(dir.path());
    // The bytes are no picture, so a non-null image can only come from mine.
    dir.write("x.png", std::string("\x89PNG but not really"));
    const std::unique_ptr<Texture> image(loadImage("x.png"));
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(mine.calls, 1);

    // Names are compared without regard to case: "PNG" above already takes these two.
    EXPECT_FALSE(registerLoader("png", &mine));
    EXPECT_FALSE(registerLoader("Png", &mine));
    // The longest name accepted is 127 characters; one more is refused.
    EXPECT_FALSE(registerLoader(std::string(128, 'e').c_str(), &mine));
    EXPECT_TRUE(registerLoader(std::string(127, 'e').c_str(), &mine));
}

TEST(LoadImage, AnyFileAccessRegistersTheBuiltInDecoders)
{
    static CountingLoader mine;
    // Only the access matters; deleting a null result would be harmless.
    delete openFile("no such file");
    EXPECT_FALSE(registerLoader("tga", &mine));
    EXPECT_FALSE(registerLoader("bmp", &mine));
}

TEST(LoadImage, ExtensionPicksTheDecoderAndFailuresAreReported)
{
    TempDir dir;
    const ScopedCurrentDir inDir(dir.path());
    dir.write("lower.tga", tgaBytes);
    dir.write("UPPER.TGA", tgaBytes);
    dir.write("stone", tgaBytes);
    dir.write("old.maps/stone", tgaBytes);
    dir.write("empty.tga", std::string());
    dir.write("text.bmp", std::string("this is not a bitmap, just some words\n"));
    dir.write("picture.tga.bmp", tgaBytes);
    const std::string longExtension = "x." + std::string(127, 'e');

    // The search for a dot covers directories too: old.maps/stone is reported as lacking a loader,
    // while stone, with no dot at all, fails silently. A registered decoder that turns the
    // contents down leads to the same message, as text.bmp shows.
    const struct {
        std::string name;
        bool decoded;
        std::string message;
    } cases[] = {
        {"lower.tga", true, ""},
        {"UPPER.TGA", true, ""},
        {"stone", false, ""},
        {longExtension, false, ""},
        {"old.maps/stone", false, "No loader for old.maps/stone !!!\n"},
        {"x.png", false, "Cannot load \"x.png\"\n"},
        {"empty.tga", false, "Cannot load \"empty.tga\"\n"},
        {"text.bmp", false, "No loader for text.bmp !!!\n"},
        {"picture.tga.bmp", false, "No loader for picture.tga.bmp !!!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        const std::unique_ptr<Texture> image(loadImage(c.name.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
        ASSERT_EQ(image != nullptr, c.decoded);
        if (image) {
            EXPECT_EQ(image->getWidth(), 2);
            // Row 0 is the file's bottom row; its second pixel is stored blue first, as 0, 255, 0.
            EXPECT_EQ(pixelAt(*image, 1, 0), (Bytes{0, 255, 0}));
        }
    }
}

} // namespace
