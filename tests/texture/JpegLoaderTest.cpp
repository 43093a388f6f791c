/*
 * Compares JpegLoader with the djpeg program: pictures written by convert are decoded by both, and
 * the pixels have to match. The loader delivers the bottom row first, so djpeg's top-first output
 * is flipped while it is read. The other tests expect a null texture for damaged or unsupported
 * bytes, and equal images for equal bytes under two names. Both programs must be runnable, and
 * each test keeps its files in its own temporary directory.
 */
#include "texture/JpegLoader.h"

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/texture/ImagePeer.h"
#include "texture/TextureLoader.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// The caller owns the texture, and a refused file gives null. The memory file is a temporary that
// lives until the return statement ends, so all reading has to happen inside load.
std::unique_ptr<Texture> decodeJpeg(const Bytes& bytes)
{
    JpegLoader loader;
    return std::unique_ptr<Texture>(loader.load(memoryFile(bytes).get()));
}

// libjpeg-turbo's own djpeg decoding of the file (PPM, or PGM for grey),
// as 4-byte groups with row 0 at the bottom.
testing::AssertionResult decodeWithDjpeg(const std::string& path, PeerImage& peer)
{
    const ProcessResult result = runProcess({"djpeg", path});
    if (result.exitStatus != 0)
        return testing::AssertionFailure() << "djpeg failed: " << result.err;
    std::istringstream in(result.out);
    std::string magic;
    int maximum = 0;
    in >> magic >> peer.width >> peer.height >> maximum;
    // Takes exactly the one whitespace byte that ends the header. Skipping all whitespace would
    // also swallow leading pixel bytes such as 10 or 32.
    in.get();
    const int channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    const size_t pixels = static_cast<size_t>(peer.width) * peer.height;
    const size_t start = static_cast<size_t>(in.tellg());
    // One byte per sample and an exact length keep the indexing below inside the output: a 37 x 21
    // P6 file must have 37 x 21 x 3 = 2331 bytes after its header.
    if (channels == 0 || maximum != 255 || result.out.size() - start != pixels * channels)
        return testing::AssertionFailure() << "unexpected djpeg output " << magic;
    peer.rgba.resize(pixels * 4);
    for (int y = 0; y < peer.height; ++y) {
        for (int x = 0; x < peer.width; ++x) {
            const size_t pixel = static_cast<size_t>(y) * peer.width + x;
            const char* src = &result.out[start + pixel * channels];
            // The file's first row becomes the peer's last: with 21 rows, y = 0 goes to row 20.
            unsigned char* dst =
                &peer.rgba[(static_cast<size_t>(peer.height - 1 - y) * peer.width + x) * 4];
            for (int c = 0; c < 3; ++c)
                dst[c] = static_cast<unsigned char>(src[channels == 3 ? c : 0]);
            dst[3] = 255;
        }
    }
    return testing::AssertionSuccess();
}

struct MagickCase {
    // Also the stem of the output file, so it must be unique in the table and hold no slash.
    const char* name;
    std::vector<std::string> options;
    int components; // in the file
};

const MagickCase magickCases[] = {
    {"colour", {}, 3},
    {"colour 4:4:4", {"-sampling-factor", "1x1"}, 3},
    {"grey", {"-colorspace", "Gray"}, 1},
    {"progressive", {"-interlace", "Plane"}, 3},
    {"grey progressive", {"-colorspace", "Gray", "-interlace", "Plane"}, 1},
    {"restart markers", {"-define", "jpeg:restart-interval=1"}, 3},
};

// The number of components of the file's frame header.
int frameComponents(const Bytes& bytes)
{
    // Starts behind the two-byte start-of-image marker. After the frame marker come length (2
    // bytes), precision (1), height (2) and width (2), which puts the component count at offset 9.
    for (size_t i = 2; i + 9 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] >= 0xC0 && bytes[i + 1] <= 0xC2)
            return bytes[i + 9];
    return 0;
}

TEST(JpegLoader, DecodesExactlyAsDjpegWithTheBottomRowFirst)
{
    TempDir dir;
    // Odd sizes leave partial blocks and MCUs at the right and bottom.
    const std::string source = dir.file("source.png");
    ASSERT_TRUE(runConvert({"-size", "37x21", "-seed", "3", "plasma:fractal", source}));
    for (const MagickCase& c : magickCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".jpg");
        std::vector<std::string> args{source, "-quality", "85"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(path);
        ASSERT_TRUE(runConvert(args));
        const Bytes bytes = readBytes(path);
        // Makes sure that convert wrote the grey files with one component; otherwise those cases
        // would only repeat the colour ones.
        ASSERT_EQ(frameComponents(bytes), c.components);

        PeerImage peer;
        ASSERT_TRUE(decodeWithDjpeg(path, peer));
        const std::unique_ptr<Texture> image = decodeJpeg(bytes);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getNumComponents(), 3);
        EXPECT_EQ(image->getFormat(), GLenum(GL_RGB));
        EXPECT_TRUE(samePixels(*image, peer));
    }
}

TEST(JpegLoader, RefusesWhatIsNoWholeJpeg)
{
    TempDir dir;
    const std::string baseline = dir.file("baseline.jpg");
    const std::string progressive = dir.file("progressive.jpg");
    const std::string cmyk = dir.file("cmyk.jpg");
    ASSERT_TRUE(runConvert({"-size", "64x48", "-seed", "9", "plasma:fractal", baseline}));
    ASSERT_TRUE(runConvert({baseline, "-interlace", "Plane", progressive}));
    ASSERT_TRUE(runConvert({baseline, "-colorspace", "CMYK", cmyk}));
    const Bytes whole = readBytes(baseline);
    const Bytes layered = readBytes(progressive);
    const std::string text = "This is a text file named like a picture.\n";

    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"text", Bytes(text.begin(), text.end())},
        {"empty", {}},
        {"cut in half", Bytes(whole.begin(), whole.begin() + whole.size() / 2)},
        {"cut inside the header", Bytes(whole.begin(), whole.begin() + 100)},
        {"without its end-of-image marker", Bytes(whole.begin(), whole.end() - 2)},
        {"progressive cut in half", Bytes(layered.begin(), layered.begin() + layered.size() / 2)},
        {"four components, which do not convert to RGB", readBytes(cmyk)},
    };
    // The uncut files must load, so that the refusals below come from the damage and not from the
    // pictures themselves.
    ASSERT_NE(decodeJpeg(whole), nullptr);
    ASSERT_NE(decodeJpeg(layered), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeJpeg(c.file), nullptr);
    }
}

TEST(JpegLoader, JpgAndJpegNamesGiveTheSameImage)
{
    TempDir dir;
    const std::string jpg = dir.file("picture.jpg");
    ASSERT_TRUE(runConvert({"-size", "20x10", "-seed", "2", "plasma:fractal", jpg}));
    // The same bytes under a name with another extension and in capitals, so a different result
    // could only come from how the name is handled.
    const std::string jpeg = dir.write("PICTURE.JPEG", readFileBytes(jpg));

    const std::unique_ptr<Texture> a(loadImage(jpg.c_str()));
    const std::unique_ptr<Texture> b(loadImage(jpeg.c_str()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->getWidth(), b->getWidth());
    ASSERT_EQ(a->getHeight(), b->getHeight());
    const size_t size = static_cast<size_t>(a->getBytesPerLine()) * a->getHeight();
    EXPECT_EQ(Bytes(a->getData(), a->getData() + size), Bytes(b->getData(), b->getData() + size));
}

} // namespace
