/*
 * Compares the PNG decoder with stb_image on pictures ImageMagick writes, and checks how it
 * refuses broken input. Most cases make a file in a temporary directory, read it back as bytes and
 * pass these to decodePng, which runs the loader on memory. Refusals differ in what they print: a
 * file that ends early reports a read error, while a wrong signature or a size its data cannot
 * fill gives null with nothing on standard error. Cases that check the output therefore start
 * capturing before they decode.
 */
#include "image/PngLoader.h"

#include "tests/support/TempDir.h"
#include "tests/image/ImagePeer.h"
#include "image/TextureLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include <libdeflate.h>

namespace {

// Most significant byte first, as PNG stores its integers: 8000 is 0x1F40 and becomes 00 00 1F 40.
void storeBE32(unsigned char* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(value >> (24 - 8 * i));
}

// The memory file is a temporary that lives until load has returned. The raw pointer load gives is
// owned by the caller, hence the unique_ptr.
std::unique_ptr<Texture> decodePng(const Bytes& bytes)
{
    PngLoader loader;
    return std::unique_ptr<Texture>(loader.load(memoryFile(bytes).get()));
}

struct MagickCase {
    // Also the name of the file the case writes, so it must be unique and fit in a path.
    const char* name;
    const char* source; // one of the pictures made below
    // The last option is the output format prefix, which is joined to the path, so the list must
    // not be empty.
    std::vector<std::string> options;
    int bitDepth;       // what the file must hold for the case to mean anything
    // PNG's own numbers: 0 grey, 2 RGB, 3 palette, 4 grey with alpha, 6 RGBA.
    int colourType;
    bool interlaced;
    // Of the decoded image, not the file: a palette gives 3, and grey with alpha gives 1 because
    // the alpha is dropped.
    int numComponents;
    bool transparency = false; // a tRNS chunk
};

// The depth, colour type and tRNS columns state what ImageMagick is expected to write; a row whose
// file turns out otherwise fails before anything is decoded.
const MagickCase magickCases[] = {
    {"8-bit RGB", "opaque", {"PNG24:"}, 8, 2, false, 3},
    {"8-bit RGBA", "alpha", {"PNG32:"}, 8, 6, false, 4},
    {"8-bit grey", "opaque", {"-colorspace", "Gray", "-depth", "8", "PNG:"}, 8, 0, false, 1},
    {"8-bit grey with alpha", "alpha", {"-colorspace", "Gray", "-depth", "8", "PNG:"}, 8, 4, false,
     1},
    {"8-bit palette", "opaque", {"PNG8:"}, 8, 3, false, 3},
    {"8-bit palette with transparency, which is ignored", "alpha", {"PNG8:"}, 8, 3, false, 3, true},
    {"interlaced 8-bit RGB", "opaque", {"-interlace", "PNG", "PNG24:"}, 8, 2, true, 3},
    {"1-bit grey", "opaque",
     {"-colorspace", "Gray", "-define", "png:bit-depth=1", "-define", "png:color-type=0", "PNG:"},
     1, 0, false, 1},
    {"2-bit grey", "opaque",
     {"-colorspace", "Gray", "-define", "png:bit-depth=2", "-define", "png:color-type=0", "PNG:"},
     2, 0, false, 1},
    {"4-bit grey", "opaque",
     {"-colorspace", "Gray", "-define", "png:bit-depth=4", "-define", "png:color-type=0", "PNG:"},
     4, 0, false, 1},
    {"interlaced 2-bit grey", "opaque",
     {"-colorspace", "Gray", "-interlace", "PNG", "-define", "png:bit-depth=2", "-define",
      "png:color-type=0", "PNG:"},
     2, 0, true, 1},
    {"2-bit palette", "two colours", {"-type", "Palette", "PNG:"}, 2, 3, false, 3},
    {"4-bit palette", "five colours", {"-type", "Palette", "PNG:"}, 4, 3, false, 3},
    {"16-bit RGB", "opaque", {"-depth", "16", "PNG48:"}, 16, 2, false, 3},
    {"16-bit RGBA", "alpha", {"-depth", "16", "PNG64:"}, 16, 6, false, 4},
    {"16-bit grey", "opaque", {"-colorspace", "Gray", "-depth", "16", "PNG:"}, 16, 0, false, 1},
    {"16-bit grey with alpha", "alpha", {"-colorspace", "Gray", "-depth", "16", "PNG:"}, 16, 4,
     false, 1},
    {"interlaced 16-bit RGBA", "alpha", {"-depth", "16", "-interlace", "PNG", "PNG64:"}, 16, 6,
     true, 4},
};

TEST(PngLoader, DecodesWhatImageMagickWritesAsStbImageDoes)
{
    TempDir dir;
    // Odd widths leave partial bytes at the end of packed rows.
    const std::string opaque = dir.file("opaque.png");
    // Opacity runs from 0.2 in the top row to about 0.96 in the last, so no row is fully clear or
    // fully opaque.
    const std::string alpha = dir.file("alpha.png");
    const std::string two = dir.file("two.png");
    const std::string five = dir.file("five.png");
    ASSERT_TRUE(runConvert({"-size", "37x21", "-seed", "6", "plasma:fractal", opaque}));
    ASSERT_TRUE(runConvert({opaque, "-alpha", "set", "-channel", "A", "-fx", "0.2+0.8*j/h",
                            "+channel", alpha}));
    // Joined side by side to 10 x 7: at 2 bits a pixel, a row is 20 bits and ends in the middle of
    // its third byte.
    ASSERT_TRUE(runConvert({"-size", "5x7", "xc:red", "xc:blue", "+append", "-depth", "8", two}));
    // Five colours are more than a 2-bit palette can index, which calls for 4 bits. A row of 15
    // pixels is then 60 bits, seven and a half bytes.
    ASSERT_TRUE(runConvert({"-size", "3x7", "xc:red", "xc:blue", "xc:lime", "xc:white",
                            "xc:black", "+append", "-depth", "8", five}));
    const std::map<std::string, std::string> sources{
        {"opaque", opaque}, {"alpha", alpha}, {"two colours", two}, {"five colours", five}};

    for (const MagickCase& c : magickCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".png");
        std::vector<std::string> args{sources.at(c.source)};
        // All but the last option go in as they are; the last becomes, for example, "PNG24:"
        // followed by the path.
        args.insert(args.end(), c.options.begin(), c.options.end() - 1);
        args.push_back(c.options.back() + path);
        ASSERT_TRUE(runConvert(args));
        const Bytes bytes = readBytes(path);
        // Guards the fixed offsets below. After the signature (8 bytes) and the length and type of
        // IHDR (8), width is at 16, height at 20, bit depth at 24, colour type at 25 and the
        // interlace method at 28.
        ASSERT_GT(bytes.size(), 28u);
        ASSERT_EQ(bytes[24], c.bitDepth);
        ASSERT_EQ(bytes[25], c.colourType);
        ASSERT_EQ(bytes[28], c.interlaced ? 1 : 0);
        const std::string chunk = "tRNS";
        const bool hasChunk =
            std::search(bytes.begin(), bytes.end(), chunk.begin(), chunk.end()) != bytes.end();
        // Works in both directions: a tRNS chunk where none is expected fails the case too.
        ASSERT_EQ(hasChunk, c.transparency);

        PeerImage peer;
        ASSERT_TRUE(decodeWithStb(path, peer));
        const std::unique_ptr<Texture> image = decodePng(bytes);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getNumComponents(), c.numComponents);
        EXPECT_TRUE(samePixels(*image, peer));
    }
}

// The twin goes through loadImage, which picks this decoder for .png files.
TEST(PngLoader, AnInterlacedFileDecodesLikeItsTwin)
{
    TempDir dir;
    const std::string plain = dir.file("plain.png");
    const std::string interlaced = dir.file("interlaced.png");
    // 33 x 17 is just past multiples of 8, the size of the interlacing pattern, so its passes end
    // in incomplete cells.
    ASSERT_TRUE(runConvert({"-size", "33x17", "-seed", "8", "plasma:fractal", "PNG24:" + plain}));
    ASSERT_TRUE(runConvert({plain, "-interlace", "PNG", "PNG24:" + interlaced}));
    const std::unique_ptr<Texture> a = decodePng(readBytes(plain));
    const std::unique_ptr<Texture> b(loadImage(interlaced.c_str()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Taken from the plain image and used for both, so it relies on the two having the same size
    // and row length.
    const size_t size = static_cast<size_t>(a->getBytesPerLine()) * a->getHeight();
    EXPECT_EQ(Bytes(a->getData(), a->getData() + size), Bytes(b->getData(), b->getData() + size));
}

TEST(PngLoader, AFileThatEndsEarlyReportsReadError)
{
    TempDir dir;
    const std::string path = dir.file("noise.png");
    // Noise does not compress, so half the file is in the middle of the data.
    ASSERT_TRUE(runConvert({"-size", "64x64", "-seed", "1", "xc:", "+noise", "Random",
                            "PNG24:" + path}));
    const Bytes whole = readBytes(path);
    // Shows that the uncut file decodes, so the nulls below come from the cuts.
    ASSERT_NE(decodePng(whole), nullptr);

    // Half ends within the pixel data. Six bytes less ends inside the 12-byte IEND chunk, so even
    // a file with all its pixels is refused. Twenty bytes end inside IHDR, right after the width.
    for (const size_t length : {whole.size() / 2, whole.size() - 6, size_t(20)}) {
        SCOPED_TRACE(length);
        testing::internal::CaptureStderr();
        const std::unique_ptr<Texture> image =
            decodePng(Bytes(whole.begin(), whole.begin() + length));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(image, nullptr);
        EXPECT_NE(err.find("Read error"), std::string::npos) << err;
    }
}

// Deflate gives at most 1032 bytes for one, so a header claiming more pixels
// than the rest of the file can inflate to is refused before anything is
// allocated or read, silently; the flattest picture zlib can pack still
// decodes.
TEST(PngLoader, PicturesLargerThanTheirDataCanInflateToAreRefused)
{
    TempDir dir;
    const std::string path = dir.file("flat.png");
    ASSERT_TRUE(runConvert({"-size", "4000x4000", "xc:black", "-define", "png:color-type=0", "-define",
                            "png:bit-depth=8", "-define", "png:compression-level=9", path}));
    // Each row is 4000 pixels and a filter byte, so the data inflates to 4000 * 4001 = 16,004,000
    // bytes and needs at least 15,508 compressed. With 8000 rows it would need at least 31,016,
    // more than this file is expected to hold.
    const Bytes whole = readBytes(path);
    const std::unique_ptr<Texture> flat = decodePng(whole);
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->getHeight(), 4000);

    // IHDR's height doubled, its CRC made anew.
    Bytes taller = whole;
    // Confirms the offsets used next: the type is at 12, the height at 20 and the CRC at 29, after
    // 13 bytes of data.
    ASSERT_EQ(std::string(taller.begin() + 12, taller.begin() + 16), "IHDR");
    storeBE32(&taller[20], 8000);
    // The CRC covers the type and the data, 4 + 13 = 17 bytes from 12, and must be computed after
    // the height is changed. With the old one, a CRC mismatch could be what refuses the file.
    storeBE32(&taller[29], libdeflate_crc32(0, &taller[12], 17));
    testing::internal::CaptureStderr();
    EXPECT_EQ(decodePng(taller), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(PngLoader, AWrongSignatureGivesNullSilently)
{
    // Seven of the eight signature bytes are right; only the last, a line feed in a real file, is
    // replaced. The other two inputs are shorter than a signature.
    const std::string text = "\x89PNG\r\n\x1a_ not quite a picture";
    for (const Bytes& file : {Bytes(text.begin(), text.end()), Bytes{}, Bytes{0x89, 'X'}}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(decodePng(file), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

} // namespace
