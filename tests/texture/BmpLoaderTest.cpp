#include "texture/BmpLoader.h"

#include "tests/support/TempDir.h"
#include "tests/texture/ImagePeer.h"

#include <gtest/gtest.h>

namespace {

std::unique_ptr<Texture> decodeBmp(const Bytes& bytes)
{
    BmpLoader loader;
    return std::unique_ptr<Texture>(loader.load(memoryFile(bytes).get()));
}

// Entry k of the test palettes is the colour (k, 255 - k, k / 2).
Bytes colour(int k)
{
    return {static_cast<unsigned char>(k), static_cast<unsigned char>(255 - k),
            static_cast<unsigned char>(k / 2)};
}

Bytes palette(int entries)
{
    Bytes p;
    for (int k = 0; k < entries; ++k) {
        const Bytes c = colour(k);
        p.insert(p.end(), {c[2], c[1], c[0], 0});
    }
    return p;
}

struct BmpFields {
    int width;
    int height;
    int bits;
    uint32_t compression = 0;
    uint32_t infoSize = 40;
    int planes = 1;
};

// Both headers with the pixel data right after the palette.
Bytes bmpFile(const BmpFields& f, const Bytes& palette, const Bytes& pixels)
{
    Bytes b{'B', 'M'};
    appendLE32(b, static_cast<uint32_t>(54 + palette.size() + pixels.size()));
    appendLE32(b, 0);
    appendLE32(b, static_cast<uint32_t>(54 + palette.size()));
    appendLE32(b, f.infoSize);
    appendLE32(b, static_cast<uint32_t>(f.width));
    appendLE32(b, static_cast<uint32_t>(f.height));
    appendLE16(b, f.planes);
    appendLE16(b, f.bits);
    appendLE32(b, f.compression);
    for (int i = 0; i < 5; ++i)
        appendLE32(b, 0);
    return b + palette + pixels;
}

Bytes withByte(Bytes bytes, size_t at, unsigned char value)
{
    bytes[at] = value;
    return bytes;
}

Bytes rowOf(const Texture& image, int y)
{
    const unsigned char* row = image.getData() + static_cast<size_t>(y) * image.getBytesPerLine();
    return Bytes(row, row + image.getBytesPerLine());
}

const Bytes black{0, 0, 0}, whiteRgb{255, 255, 255};

struct MagickCase {
    const char* name;
    std::vector<std::string> options;
    int bits;
    int compression;
    bool alpha;
};

// The peer of a run-length bitmap, which stb_image does not read, is the
// same picture written uncompressed.
const MagickCase magickCases[] = {
    {"24-bit", {"-type", "TrueColor"}, 24, 0, false},
    {"32-bit", {"-type", "TrueColorAlpha", "-define", "bmp3:alpha=true"}, 32, 0, true},
    {"8-bit", {"-type", "Palette", "-compress", "None"}, 8, 0, false},
    {"4-bit", {"-colors", "16", "-type", "Palette"}, 4, 0, false},
    {"1-bit", {"-monochrome"}, 1, 0, false},
    {"RLE8", {"-type", "Palette", "-compress", "RLE"}, 8, 1, false},
};

TEST(BmpLoader, DecodesWhatImageMagickWritesAsStbImageDoes)
{
    TempDir dir;
    // Odd widths exercise the row padding; the flat area gives runs.
    const std::string source = dir.file("source.png");
    ASSERT_TRUE(runConvert({"-size", "37x23", "xc:#3366cc", "(", "rose:", "-resize", "20x12!", ")",
                            "-geometry", "+9+6", "-composite", "-alpha", "set", "-channel", "A",
                            "-fx", "0.3+0.7*i/w", "+channel", source}));

    for (const MagickCase& c : magickCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".bmp");
        std::vector<std::string> args{source};
        args.insert(args.end(), c.options.begin(), c.options.end());
        if (!c.alpha)
            args.insert(args.end(), {"-alpha", "off"});
        args.push_back("bmp3:" + path);
        ASSERT_TRUE(runConvert(args));
        const Bytes bytes = readBytes(path);
        ASSERT_GE(bytes.size(), 54u);
        ASSERT_EQ(bytes[28], c.bits);
        ASSERT_EQ(bytes[30], c.compression);

        std::string peerPath = path;
        if (c.compression) {
            peerPath = dir.file(std::string(c.name) + "-peer.bmp");
            ASSERT_TRUE(runConvert({path, "-compress", "None", "bmp3:" + peerPath}));
        }
        PeerImage peer;
        ASSERT_TRUE(decodeWithStb(peerPath, peer));
        const std::unique_ptr<Texture> image = decodeBmp(bytes);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getNumComponents(), c.alpha ? 4 : 3);
        EXPECT_TRUE(samePixels(*image, peer));

        // The last padding byte or the end-of-bitmap code missing fails.
        EXPECT_EQ(decodeBmp(cutShort(bytes)), nullptr);
    }
}

TEST(BmpLoader, RowsArePaddedToFourBytesAndStoredBottomFirst)
{
    // 3 x 2 at 24 bits: 9 pixel bytes and 3 padding bytes per row.
    const Bytes rows{0, 0, 255, 0, 255, 0, 255, 0, 0, 9, 9, 9,
                     10, 20, 30, 40, 50, 60, 70, 80, 90, 9, 9, 9};
    const std::unique_ptr<Texture> image = decodeBmp(bmpFile({3, 2, 24}, {}, rows));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(rowOf(*image, 0), (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 255}));
    EXPECT_EQ(rowOf(*image, 1), (Bytes{30, 20, 10, 60, 50, 40, 90, 80, 70}));

    // 1 x 1 at 8 bits: one index byte and three padding bytes, all needed.
    const Bytes single = bmpFile({1, 1, 8}, palette(256), {200, 0, 0, 0});
    const std::unique_ptr<Texture> one = decodeBmp(single);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(rowOf(*one, 0), colour(200));
    EXPECT_EQ(decodeBmp(cutShort(single)), nullptr);
}

TEST(BmpLoader, ThirtyTwoBitPixelsKeepTheirFourthByteAsAlpha)
{
    const std::unique_ptr<Texture> image =
        decodeBmp(bmpFile({2, 1, 32}, {}, {10, 20, 30, 0, 40, 50, 60, 200}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getFormat(), GLenum(GL_RGBA));
    EXPECT_EQ(rowOf(*image, 0), (Bytes{30, 20, 10, 0, 60, 50, 40, 200}));
}

TEST(BmpLoader, PackedIndicesComeHighBitsFirst)
{
    // 1 bit: black and white whatever the palette says (here two colours).
    const std::unique_ptr<Texture> mono =
        decodeBmp(bmpFile({10, 1, 1}, palette(2), {0xA5, 0x80, 0, 0}));
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(rowOf(*mono, 0), whiteRgb + black + whiteRgb + black + black + whiteRgb + black
                                   + whiteRgb + whiteRgb + black);

    // 2 bits (four to a byte) and 4 bits (two to a byte) index the palette.
    const std::unique_ptr<Texture> twoBit =
        decodeBmp(bmpFile({5, 1, 2}, palette(4), {0x1B, 0xC0, 0, 0}));
    ASSERT_NE(twoBit, nullptr);
    EXPECT_EQ(rowOf(*twoBit, 0), colour(0) + colour(1) + colour(2) + colour(3) + colour(3));
    const std::unique_ptr<Texture> fourBit =
        decodeBmp(bmpFile({3, 1, 4}, palette(16), {0x5A, 0xF0, 0, 0}));
    ASSERT_NE(fourBit, nullptr);
    EXPECT_EQ(rowOf(*fourBit, 0), colour(5) + colour(10) + colour(15));
}

const Bytes zero3(3, 0);

TEST(BmpLoader, RunLength8)
{
    // A run of three of entry 5, end of line, end of bitmap.
    const std::unique_ptr<Texture> image =
        decodeBmp(bmpFile({4, 2, 8, 1}, palette(256), {3, 5, 0, 0, 0, 1}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(rowOf(*image, 0), colour(5) + colour(5) + colour(5) + zero3);
    EXPECT_EQ(rowOf(*image, 1), Bytes(12, 0));

    // Absolute runs of 3 (one padding byte) and 4 (none) around a delta
    // within the row, whose pixels before it survive; a delta of (0, 1)
    // stores row 0 and keeps x; the row being built when the bitmap ends is
    // not stored.
    const Bytes codes{0, 3, 1, 2, 3, 0,   // row 0, x 0..2
                      0, 2, 2, 0,         // x 5
                      0, 4, 4, 5, 6, 7,   // x 5..8
                      0, 2, 0, 1,         // row 1, x 9
                      1, 9,
                      0, 0,               // row 2
                      2, 8,
                      0, 1};
    const std::unique_ptr<Texture> runs = decodeBmp(bmpFile({10, 3, 8, 1}, palette(256), codes));
    ASSERT_NE(runs, nullptr);
    EXPECT_EQ(rowOf(*runs, 0), colour(1) + colour(2) + colour(3) + zero3 + zero3 + colour(4)
                                   + colour(5) + colour(6) + colour(7) + zero3);
    EXPECT_EQ(rowOf(*runs, 1), Bytes(27, 0) + colour(9));
    EXPECT_EQ(rowOf(*runs, 2), Bytes(30, 0));
}

TEST(BmpLoader, RunLength4)
{
    // An encoded run alternates the two nibbles; absolute runs of 3 pixels
    // take 2 bytes and no padding, of 5 pixels 3 bytes and a padding byte.
    const Bytes codes{5, 0x12, 0, 0,                     // row 0: 1 2 1 2 1
                      0, 3, 0x34, 0x5F,                  // row 1: 3 4 5
                      0, 5, 0x67, 0x89, 0xAF, 0, 0, 0,   //        6 7 8 9 10
                      0, 1};
    const std::unique_ptr<Texture> image = decodeBmp(bmpFile({8, 2, 4, 2}, palette(16), codes));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(rowOf(*image, 0),
              colour(1) + colour(2) + colour(1) + colour(2) + colour(1) + zero3 + zero3 + zero3);
    EXPECT_EQ(rowOf(*image, 1), colour(3) + colour(4) + colour(5) + colour(6) + colour(7)
                                    + colour(8) + colour(9) + colour(10));
}

TEST(BmpLoader, RunLengthCodesNeverWriteOutsideTheImage)
{
    // Runs, absolute runs and deltas that reach past the row or the picture
    // are cut at its edge; line ends past the last row change nothing.
    Bytes codes{200, 7,                       // row 0: three of entry 7, the rest dropped
                0, 2, 250, 0,                 // delta far to the right
                0, 5, 1, 2, 3, 4, 5, 0,       // absolute run, all past the row
                0, 0,
                1, 9, 0, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0, // row 1: 9, then 1 2 of the run
                0, 2, 250, 250};              // delta far past the last row
    for (int i = 0; i < 100; ++i)
        codes.insert(codes.end(), {0, 0, 255, 3, 0, 3, 1, 2, 3, 0});
    codes.insert(codes.end(), {0, 1});
    const std::unique_ptr<Texture> image = decodeBmp(bmpFile({3, 2, 8, 1}, palette(256), codes));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(rowOf(*image, 0), colour(7) + colour(7) + colour(7));
    EXPECT_EQ(rowOf(*image, 1), colour(9) + colour(1) + colour(2));
}

// A picture without columns has no pixel bytes, so a header may claim any
// number of rows for free; decoding it must still take no time.
TEST(BmpLoader, ZeroWidthWithManyRowsIsAnEmptyImage)
{
    for (uint32_t compression : {0u, 1u}) {
        SCOPED_TRACE(compression);
        const std::unique_ptr<Texture> image =
            decodeBmp(bmpFile({0, 0x7FFFFFFF, 8, compression}, palette(256), {0, 0, 0, 0, 0, 1}));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getWidth(), 0);
        EXPECT_EQ(image->getHeight(), 0x7FFFFFFF);
    }
}

TEST(BmpLoader, RejectsWhatItCannotDecode)
{
    const Bytes row24(4, 0);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"53 bytes", cutShort(bmpFile({0, 0, 24}, {}, {}))},
        {"signature", withByte(bmpFile({1, 1, 24}, {}, row24), 1, 'A')},
        {"pixel data offset past the end", withByte(bmpFile({1, 1, 24}, {}, row24), 13, 0x80)},
        {"information header of 12 bytes", bmpFile({1, 1, 24, 0, 12}, {}, row24)},
        {"information header of 108 bytes", bmpFile({1, 1, 24, 0, 108}, {}, row24)},
        {"information header of 124 bytes", bmpFile({1, 1, 24, 0, 124}, {}, row24)},
        {"planes 2", bmpFile({1, 1, 24, 0, 40, 2}, {}, row24)},
        {"16 bits", bmpFile({1, 1, 16}, {}, row24)},
        {"compression 3 (bit fields)", bmpFile({1, 1, 32, 3}, {}, row24)},
        {"compression 4", bmpFile({1, 1, 8, 4}, palette(256), row24)},
        {"RLE8 with 4-bit indices", bmpFile({1, 1, 4, 1}, palette(16), {0, 1})},
        {"RLE4 with 8-bit indices", bmpFile({1, 1, 8, 2}, palette(256), {0, 1})},
        {"RLE with 24 bits", bmpFile({1, 1, 24, 1}, {}, {0, 1})},
        {"negative height (top-down)", bmpFile({1, -1, 24}, {}, row24)},
        {"negative width", bmpFile({-1, 1, 24}, {}, row24)},
        {"truncated palette", cutShort(bmpFile({0, 0, 8}, palette(256), {}))},
        {"rows missing", bmpFile({1, 2, 24}, {}, row24)},
        {"RLE without end of bitmap", bmpFile({2, 2, 8, 1}, palette(256), {2, 1, 0, 0, 2, 1, 0, 0})},
        {"RLE code cut inside", bmpFile({2, 2, 8, 1}, palette(256), {0, 2, 1})},
        {"RLE absolute run without its padding", bmpFile({4, 1, 8, 1}, palette(256), {0, 3, 1, 2, 3})},
        // Neither block fits a 32-bit length: no image, and nothing is
        // allocated for the uncompressed one, whose rows are not there.
        {"huge, uncompressed", bmpFile({50000, 50000, 24}, {}, row24)},
        {"huge, RLE", bmpFile({65536, 65536, 8, 1}, palette(256), {0, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeBmp(c.file), nullptr);
    }
}

} // namespace
