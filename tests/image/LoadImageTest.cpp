#include "image/TextureLoader.h"

#include "files/FileSystem.h"
#include "files/ZipFileSystem.h"
#include "system/Message.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/image/ImagePeer.h"
#include "image/Texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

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
    static CountingLoader mine;
    ASSERT_TRUE(registerLoader("PNG", &mine));
    TempDir dir;
    const ScopedCurrentDir inDir(dir.path());
    dir.write("x.png", std::string("\x89PNG but not really"));
    const std::unique_ptr<Texture> image(loadImage("x.png"));
    EXPECT_NE(image, nullptr);
    EXPECT_EQ(mine.calls, 1);

    EXPECT_FALSE(registerLoader("png", &mine));
    EXPECT_FALSE(registerLoader("Png", &mine));
    EXPECT_FALSE(registerLoader(std::string(128, 'e').c_str(), &mine));
    EXPECT_TRUE(registerLoader(std::string(127, 'e').c_str(), &mine));
}

TEST(LoadImage, AnyFileAccessRegistersTheBuiltInDecoders)
{
    static CountingLoader mine;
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
            EXPECT_EQ(pixelAt(*image, 1, 0), (Bytes{0, 255, 0}));
        }
    }
}

// The first bytes of a picture ImageMagick writes, cut short of its pixels.
Bytes cutPicture(const TempDir& dir, const std::string& name, size_t keep)
{
    const std::string path = dir.file(name);
    EXPECT_TRUE(runConvert({"-size", "64x64", "plasma:", "-seed", "1", path}));
    Bytes bytes = readBytes(path);
    bytes.resize(std::min(bytes.size(), keep));
    return bytes;
}

struct Heard {
    MessageLevel level;
    std::string text;
};

// Every message of one loadImage call, and what reached standard error
// beside the handler.
std::vector<Heard> messagesOf(const std::string& name, std::string& stderrText)
{
    std::vector<Heard> heard;
    setMessageHandler([&heard](MessageLevel level, const char*, const char* text) {
        heard.push_back({level, text});
    });
    testing::internal::CaptureStderr();
    const std::unique_ptr<Texture> image(loadImage(name.c_str()));
    stderrText = testing::internal::GetCapturedStderr();
    setMessageHandler(nullptr);
    EXPECT_EQ(image, nullptr);
    return heard;
}

// A decoder's refusal comes before loadImage's own line and names the file
// as the program wrote it ("maps/stone.ktx", '/' and all), whether it lies
// on disk, in a folder source or in a ZIP archive; nothing bypasses the
// message handler.
TEST(LoadImage, RefusalsNameTheFileAsTheProgramWroteIt)
{
    TempDir dir;
    const ScopedCurrentDir inDir(dir.path());
    const Bytes ddsHeader = Bytes{'D', 'D', 'S', ' '} + Bytes(124, 0);
    const Bytes ktxEndianness = Bytes{0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'}
                              + Bytes(52, 0);
    const std::string radiance = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n";
    const struct {
        const char* extension;
        Bytes bytes;
        const char* kind;
        const char* reason;
    } cases[] = {
        {"dds", ddsHeader, "DDS", "size 0 x 0"},
        {"ktx", ktxEndianness, "KTX", "endianness field"},
        {"ktx2", Bytes{0xAB, 'K', 'T', 'X', ' ', '2', '0'}, "KTX2", "shorter than its header"},
        {"hdr", Bytes(radiance.begin(), radiance.end()), "HDR", "the header does not end"},
        {"png", cutPicture(dir, "whole.png", 200), "PNG", "Read error"},
        {"jpg", cutPicture(dir, "whole.jpg", 40), "JPEG", ""},
    };
    for (const auto& c : cases) {
        dir.write(std::string("maps/disk.") + c.extension, c.bytes);
        dir.write(std::string("assets/maps/folder.") + c.extension, c.bytes);
        dir.write(std::string("zipped/maps/zip.") + c.extension, c.bytes);
    }
    // The archive is searched before the folder, which answers every name.
    ProcessOptions inZipped;
    inZipped.workingDir = dir.file("zipped");
    ASSERT_EQ(runProcess({"zip", "-q", "-r", "../pack.zip", "maps"}, inZipped).exitStatus, 0);
    ASSERT_TRUE(addZipSource("pack.zip"));
    ASSERT_TRUE(addFolderSource(dir.file("assets").c_str()));

    for (const auto& c : cases) {
        for (const char* place : {"disk", "zip", "folder"}) {
            const std::string name = std::string("maps/") + place + "." + c.extension;
            SCOPED_TRACE(name);
            std::string stderrText;
            const std::vector<Heard> heard = messagesOf(name, stderrText);
            EXPECT_EQ(stderrText, "");
            ASSERT_GE(heard.size(), 2u);
            // A warning about the cut may come before the reason.
            const auto reason = std::find_if(heard.begin(), heard.end(),
                                             [](const Heard& h) { return h.level == MessageLevel::error; });
            ASSERT_NE(reason, heard.end());
            const std::string prefix = std::string(c.kind) + " file \"" + name + "\": ";
            EXPECT_EQ(reason->text.rfind(prefix, 0), 0u) << reason->text;
            EXPECT_NE(reason->text.find(c.reason), std::string::npos) << reason->text;
            EXPECT_EQ(heard.back().text, "No loader for " + name + " !!!");
            EXPECT_EQ(reason + 1, heard.end() - 1);
        }
    }
}

// The owning forms hand out what their raw-pointer twins do: the same
// image, the same file, and null with the same messages.
TEST(LoadImage, OwningFormsGiveWhatTheirTwinsGive)
{
    TempDir dir;
    const ScopedCurrentDir inDir(dir.path());
    dir.write("maps/stone.tga", tgaBytes);

    const std::unique_ptr<FileData> file = readFile("maps/stone.tga");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->getLength(), int(tgaBytes.size()));
    EXPECT_EQ(readFile("maps/none.tga"), nullptr);

    const std::unique_ptr<Texture> decoded = findLoader("tga")->read(file.get());
    const std::unique_ptr<Texture> owned = readImage("maps/stone.tga");
    const std::unique_ptr<Texture> raw(loadImage("maps/stone.tga"));
    for (const Texture* image : {decoded.get(), owned.get()}) {
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->getWidth(), 2);
        EXPECT_EQ(Bytes(image->getData(), image->getData() + 12), Bytes(raw->getData(), raw->getData() + 12));
    }

    const std::unique_ptr<FileData> text = memoryFile(Bytes{'n', 'o'});
    EXPECT_EQ(findLoader("tga")->read(text.get()), nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(readImage("maps/none.tga"), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Cannot load \"maps/none.tga\"\n");
}

} // namespace
