#include "image/TgaLoader.h"

#include "tests/support/TempDir.h"
#include "tests/image/ImagePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace demokit::internal;

namespace {

std::unique_ptr<Texture> decodeTga(const Bytes& bytes)
{
    TgaLoader loader;
    return std::unique_ptr<Texture>(loader.load(memoryFile(bytes).get()));
}

Bytes tgaHeader(int type, int width, int height, int depth, int descriptor = 0,
                int mapLength = 0, int entrySize = 0, int idLength = 0, int firstEntry = 0)
{
    Bytes h{static_cast<unsigned char>(idLength), static_cast<unsigned char>(mapLength ? 1 : 0),
            static_cast<unsigned char>(type)};
    appendLE16(h, firstEntry);
    appendLE16(h, mapLength);
    h.push_back(static_cast<unsigned char>(entrySize));
    appendLE16(h, 0);
    appendLE16(h, 0);
    appendLE16(h, width);
    appendLE16(h, height);
    h.push_back(static_cast<unsigned char>(depth));
    h.push_back(static_cast<unsigned char>(descriptor));
    return h;
}

const Bytes red{255, 0, 0}, green{0, 255, 0}, blue{0, 0, 255}, white{255, 255, 255},
    black{0, 0, 0};

struct MagickCase {
    const char* name;
    std::vector<std::string> options;
    bool alpha;
    int type;
    int depth;
    bool topFirst;
    int tolerance;
};

// Every kind of TGA ImageMagick writes, checked against stb_image. ImageMagick
// widens 5-bit fields by rounding v * 255 / 31, we replicate the top bits, so
// 16-bit pictures may differ by one.
const MagickCase magickCases[] = {
    {"true colour 24", {"-type", "TrueColor"}, false, 2, 24, false, 0},
    {"true colour 24 RLE", {"-type", "TrueColor", "-compress", "RLE"}, false, 10, 24, false, 0},
    {"true colour 24 top first", {"-type", "TrueColor", "-orient", "TopLeft"}, false, 2, 24, true, 0},
    {"true colour 24 RLE top first", {"-type", "TrueColor", "-compress", "RLE", "-orient", "TopLeft"},
     false, 10, 24, true, 0},
    {"true colour 32", {"-type", "TrueColorAlpha"}, true, 2, 32, false, 0},
    {"true colour 32 RLE", {"-type", "TrueColorAlpha", "-compress", "RLE"}, true, 10, 32, false, 0},
    {"true colour 32 top first", {"-type", "TrueColorAlpha", "-orient", "TopLeft"}, true, 2, 32, true,
     0},
    {"true colour 16", {"-type", "TrueColor", "-depth", "5"}, false, 2, 16, false, 1},
    {"true colour 16 RLE", {"-type", "TrueColor", "-depth", "5", "-compress", "RLE"}, false, 10, 16,
     false, 1},
    {"colour-mapped, 24-bit entries", {"-type", "Palette"}, false, 1, 8, false, 0},
    {"colour-mapped RLE", {"-type", "Palette", "-compress", "RLE"}, false, 9, 8, false, 0},
    {"colour-mapped top first", {"-type", "Palette", "-orient", "TopLeft"}, false, 1, 8, true, 0},
    {"colour-mapped, 16-bit entries", {"-type", "Palette", "-depth", "5"}, false, 1, 8, false, 1},
    {"grey", {"-type", "Grayscale"}, false, 3, 8, false, 0},
    {"grey RLE", {"-type", "Grayscale", "-compress", "RLE"}, false, 11, 8, false, 0},
    {"grey RLE top first", {"-type", "Grayscale", "-compress", "RLE", "-orient", "TopLeft"}, false, 11,
     8, true, 0},
};

// The pictures of every case, made once. Flat areas give long runs that
// cross row ends; the rose gives detail and many colours; the alpha ramp
// varies along both axes.
class MagickTargas : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        const std::string source = dir->file("source.png");
        ASSERT_TRUE(runConvert({"-size", "37x23", "xc:#3366cc", "(", "rose:", "-resize", "20x12!",
                                ")", "-geometry", "+9+6", "-composite", source}));
        const std::string sourceAlpha = dir->file("source-alpha.png");
        ASSERT_TRUE(runConvert({source, "(", "-size", "37x23", "gradient:white-black", "-rotate",
                                "30", "-resize", "37x23!", ")", "-alpha", "off", "-compose",
                                "CopyOpacity", "-composite", sourceAlpha}));
        for (const MagickCase& c : magickCases) {
            std::vector<std::string> args{c.alpha ? sourceAlpha : source};
            args.insert(args.end(), c.options.begin(), c.options.end());
            args.push_back("tga:" + pathOf(c));
            ASSERT_TRUE(runConvert(args));
        }
    }
    static void TearDownTestSuite() { delete dir; }

    static std::string pathOf(const MagickCase& c) { return dir->file(std::string(c.name) + ".tga"); }
    static std::string stored(const std::string& name, const Bytes& bytes) { return dir->write(name, bytes); }

    static TempDir* dir;
};

TempDir* MagickTargas::dir = nullptr;

TEST_F(MagickTargas, DecodeAsStbImageDoes)
{
    for (const MagickCase& c : magickCases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = readBytes(pathOf(c));
        ASSERT_GE(bytes.size(), 18u);
        ASSERT_EQ(bytes[2], c.type);
        ASSERT_EQ(bytes[16], c.depth);
        ASSERT_EQ((bytes[17] & 0x20) != 0, c.topFirst);

        PeerImage peer;
        ASSERT_TRUE(decodeWithStb(pathOf(c), peer));
        const std::unique_ptr<Texture> image = decodeTga(bytes);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getNumComponents(), c.alpha ? 4 : 3);
        EXPECT_TRUE(samePixels(*image, peer, c.tolerance));

        // The last pixel byte or packet byte missing fails the decode.
        EXPECT_EQ(decodeTga(cutShort(bytes)), nullptr);
    }
}

// Writers that restate a Targa ImageMagick made. Neither peer reads the
// results rightly (stb_image refuses a colour map in a true-colour file and
// misreads a first-entry index, ImageMagick takes such a map for pixels and
// refuses the index), so each is held to a peer's decode of the file it came
// from, which shows the same picture.

size_t mapEnd(const Bytes& file)
{
    return 18 + file[0] + static_cast<size_t>(loadLE16(&file[5])) * ((file[7] + 7) / 8);
}

// The same pixels after a colour map of entries entrySize-bit entries that
// the image type does not index.
Bytes withUnusedColourMap(const Bytes& file, int entries, int entrySize)
{
    Bytes out(file.begin(), file.begin() + 18 + file[0]);
    out[1] = 1;
    storeLE16(&out[5], static_cast<uint32_t>(entries));
    out[7] = static_cast<unsigned char>(entrySize);
    for (int i = 0; i < entries * ((entrySize + 7) / 8); ++i)
        out.push_back(static_cast<unsigned char>(0xA5 ^ i));
    out.insert(out.end(), file.begin() + mapEnd(file), file.end());
    return out;
}

// The colour map without its first entries, which the first-entry index
// then steps over: those indices have no colour.
Bytes withFirstEntry(const Bytes& file, int first)
{
    const size_t entryBytes = (file[7] + 7) / 8;
    const size_t mapStart = 18 + file[0];
    Bytes out(file.begin(), file.begin() + mapStart);
    storeLE16(&out[3], static_cast<uint32_t>(first));
    storeLE16(&out[5], loadLE16(&file[5]) - static_cast<uint32_t>(first));
    out.insert(out.end(), file.begin() + mapStart + first * entryBytes, file.end());
    return out;
}

// The first entries of the colour map black, as indices without a colour show.
Bytes withBlackEntries(const Bytes& file, int count)
{
    Bytes out = file;
    const size_t mapStart = 18 + file[0];
    std::fill(out.begin() + mapStart, out.begin() + mapStart + count * ((file[7] + 7) / 8), 0);
    return out;
}

TEST_F(MagickTargas, ColourMapsOfTypesThatDoNotIndexThemAreSkipped)
{
    for (const MagickCase& c : magickCases) {
        if (c.type == 1 || c.type == 9)
            continue;
        const Bytes original = readBytes(pathOf(c));
        ASSERT_EQ(original[1], 0);
        PeerImage peer;
        ASSERT_TRUE(decodeWithStb(pathOf(c), peer));
        for (int entrySize : {15, 24, 32}) {
            SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(entrySize) + "-bit map");
            const Bytes withMap = withUnusedColourMap(original, 5, entrySize);
            const std::unique_ptr<Texture> image = decodeTga(withMap);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->getNumComponents(), c.alpha ? 4 : 3);
            EXPECT_TRUE(samePixels(*image, peer, c.tolerance));
        }
    }
}

TEST_F(MagickTargas, FirstEntryIndexOfTheColourMapIsHonoured)
{
    for (const MagickCase& c : magickCases) {
        if (c.type != 1 && c.type != 9)
            continue;
        SCOPED_TRACE(c.name);
        const Bytes original = readBytes(pathOf(c));
        ASSERT_EQ(loadLE16(&original[3]), 0);
        ASSERT_GT(loadLE16(&original[5]), 3);
        PeerImage peer;
        ASSERT_TRUE(decodeWithStb(stored(std::string(c.name) + "-black.tga", withBlackEntries(original, 3)),
                                  peer));
        const std::unique_ptr<Texture> image = decodeTga(withFirstEntry(original, 3));
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(samePixels(*image, peer, c.tolerance));
    }
}

// The file stores blue, green, red; row order follows descriptor bit 5.
TEST(TgaLoader, StoresTheBottomRowFirstInBothOrigins)
{
    const Bytes pixels{0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    const std::unique_ptr<Texture> bottomFirst = decodeTga(tgaHeader(2, 2, 2, 24) + pixels);
    ASSERT_NE(bottomFirst, nullptr);
    EXPECT_EQ(bottomFirst->getFormat(), GLenum(GL_RGB));
    EXPECT_EQ(Bytes(bottomFirst->getData(), bottomFirst->getData() + 12),
              red + green + blue + white);

    const std::unique_ptr<Texture> topFirst = decodeTga(tgaHeader(2, 2, 2, 24, 0x20) + pixels);
    ASSERT_NE(topFirst, nullptr);
    EXPECT_EQ(Bytes(topFirst->getData(), topFirst->getData() + 12), blue + white + red + green);
}

TEST(TgaLoader, RunLengthPacketsRepeatOrCopyAndRunAcrossRows)
{
    // 0x83: one pixel four times; 0x01: two pixels as they are.
    const std::unique_ptr<Texture> row =
        decodeTga(tgaHeader(10, 6, 1, 24) + Bytes{0x83, 0, 0, 255, 0x01, 0, 255, 0, 255, 0, 0});
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Bytes(row->getData(), row->getData() + 18), red + red + red + red + green + blue);

    // A run of five and a raw packet of four over rows of two: the decode
    // stops inside the raw packet once the last row is complete, so its
    // fourth pixel need not be there; the third must.
    const Bytes runs = tgaHeader(10, 2, 4, 24) + Bytes{0x84, 0, 0, 255, 0x03, 0, 255, 0, 255, 0, 0, 255, 255, 255};
    const std::unique_ptr<Texture> rows = decodeTga(runs);
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(Bytes(rows->getData(), rows->getData() + 24),
              red + red + red + red + red + green + blue + white);
    EXPECT_EQ(decodeTga(cutShort(runs)), nullptr);
}

TEST(TgaLoader, WidensFiveBitFieldsByReplicatingTheTopBits)
{
    // Words 0x7C00 (red 31), 0x03E0 (green 31), 0x801F (blue 31, bit 15 set),
    // 0x4210 (16 in every field), 0x0421 (1 in every field).
    const Bytes words{0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x80, 0x10, 0x42, 0x21, 0x04};
    for (int depth : {15, 16}) {
        SCOPED_TRACE(depth);
        const std::unique_ptr<Texture> image = decodeTga(tgaHeader(2, 5, 1, depth) + words);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getNumComponents(), 3);
        EXPECT_EQ(Bytes(image->getData(), image->getData() + 15),
                  (red + green + blue + Bytes{132, 132, 132} + Bytes{8, 8, 8}));
    }
}

struct MapCase {
    const char* name;
    int entrySize;
    Bytes map;             // two entries
    int components;
    Bytes first, second;   // the entries as decoded pixels
};

TEST(TgaLoader, ColourMapsOfEveryEntrySize)
{
    const MapCase cases[] = {
        {"15-bit", 15, {0x00, 0x7C, 0xFF, 0xFF}, 3, red, white},
        {"16-bit", 16, {0xE0, 0x03, 0x1F, 0x00}, 3, green, blue},
        {"24-bit", 24, {0, 0, 255, 10, 20, 30}, 3, red, {30, 20, 10}},
        {"32-bit", 32, {0, 0, 255, 128, 10, 20, 30, 40}, 4, {255, 0, 0, 128}, {30, 20, 10, 40}},
    };
    for (const MapCase& c : cases) {
        SCOPED_TRACE(c.name);
        // An image ID sits before the map; indices 1, 0 and one past the map.
        const Bytes file = tgaHeader(1, 3, 1, 8, 0, 2, c.entrySize, 3) + Bytes{'i', 'd', '!'} + c.map
                           + Bytes{1, 0, 2};
        const std::unique_ptr<Texture> image = decodeTga(file);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->getNumComponents(), c.components);
        EXPECT_EQ(pixelAt(*image, 0, 0), c.second);
        EXPECT_EQ(pixelAt(*image, 1, 0), c.first);
        EXPECT_EQ(pixelAt(*image, 2, 0), Bytes(c.components, 0)) << "unfilled slots read as zero";
    }
}

TEST(TgaLoader, ColourMapLongerThanThePaletteIsSkippedPastItsEnd)
{
    // 300 entries: slot k holds (k, 0, 0) up to 255; 256 to 299 are in the
    // file but have no slot. The pixels follow the whole map.
    Bytes map;
    for (int k = 0; k < 300; ++k)
        map.insert(map.end(), {0, 0, static_cast<unsigned char>(k < 256 ? k : 99)});
    const std::unique_ptr<Texture> image =
        decodeTga(tgaHeader(1, 3, 1, 8, 0, 300, 24) + map + Bytes{255, 7, 0});
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(Bytes(image->getData(), image->getData() + 9), (Bytes{255, 0, 0, 7, 0, 0, 0, 0, 0}));
}

// Index i takes entry i - first; an index outside the map is black.
TEST(TgaLoader, IndicesCountFromTheFirstEntryIndex)
{
    const Bytes map{0, 0, 255, 0, 255, 0, 255, 0, 0};   // red, green, blue
    const struct {
        const char* name;
        Bytes file;
        Bytes expected;
    } cases[] = {
        {"first entry 2", tgaHeader(1, 6, 1, 8, 0, 3, 24, 0, 2) + map + Bytes{0, 1, 2, 3, 4, 5},
         black + black + red + green + blue + black},
        {"first entry 2, run-length", tgaHeader(9, 6, 1, 8, 0, 3, 24, 0, 2) + map + Bytes{0x81, 1, 0x03, 2, 3, 4, 5},
         black + black + red + green + blue + black},
        {"first entry 254: entries past index 255 have no slot", tgaHeader(1, 3, 1, 8, 0, 3, 24, 0, 254) + map
         + Bytes{254, 255, 0}, red + green + black},
        {"first entry past every index", tgaHeader(1, 2, 1, 8, 0, 3, 24, 0, 300) + map + Bytes{0, 255},
         black + black},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Texture> image = decodeTga(c.file);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(Bytes(image->getData(), image->getData() + c.expected.size()), c.expected);
    }
}

// True-colour and grey pictures skip a colour map they carry; their pixels
// follow it.
TEST(TgaLoader, UnindexedTypesSkipTheirColourMap)
{
    const Bytes map16{0x00, 0x7C, 0xE0, 0x03};
    const struct {
        const char* name;
        Bytes file;
        Bytes expected;
    } cases[] = {
        {"true colour, 16-bit map", tgaHeader(2, 2, 1, 24, 0, 2, 16) + map16 + Bytes{0, 0, 255, 1, 2, 3},
         red + Bytes{3, 2, 1}},
        {"true colour RLE, 24-bit map", tgaHeader(10, 2, 1, 24, 0, 1, 24) + Bytes{7, 7, 7}
         + Bytes{0x81, 255, 0, 0}, blue + blue},
        {"grey, 24-bit map", tgaHeader(3, 2, 1, 8, 0, 2, 24) + Bytes(6, 9) + Bytes{200, 7},
         Bytes{200, 200, 200, 7, 7, 7}},
        {"grey RLE, 32-bit map: still 3 components", tgaHeader(11, 2, 1, 8, 0, 1, 32) + Bytes(4, 9)
         + Bytes{0x81, 50}, Bytes(6, 50)},
        {"an entry size of 12 bits takes two bytes", tgaHeader(2, 1, 1, 24, 0, 3, 12) + Bytes(6, 9)
         + Bytes{255, 0, 0}, blue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Texture> image = decodeTga(c.file);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getNumComponents(), 3);
        EXPECT_EQ(Bytes(image->getData(), image->getData() + c.expected.size()), c.expected);
    }
}

TEST(TgaLoader, EightBitPixelsWithoutAMapAreGrey)
{
    for (int type : {3, 2}) {
        SCOPED_TRACE(type);
        const std::unique_ptr<Texture> image = decodeTga(tgaHeader(type, 2, 1, 8) + Bytes{200, 7});
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getNumComponents(), 3);
        EXPECT_EQ(Bytes(image->getData(), image->getData() + 6), (Bytes{200, 200, 200, 7, 7, 7}));
    }
}

TEST(TgaLoader, RejectsWhatItCannotDecode)
{
    const Bytes pixel{1, 2, 3};
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"10 bytes", Bytes(10, 0)},
        {"17 bytes", cutShort(tgaHeader(2, 0, 0, 24))},
        {"type 0", tgaHeader(0, 1, 1, 24) + pixel},
        {"type 4", tgaHeader(4, 1, 1, 24) + pixel},
        {"type 32", tgaHeader(32, 1, 1, 24) + pixel},
        {"depth 12", tgaHeader(2, 1, 1, 12) + pixel},
        {"depth 0", tgaHeader(2, 1, 1, 0) + pixel},
        {"image ID past the end", tgaHeader(2, 0, 0, 24, 0, 0, 0, 5) + Bytes{1, 2}},
        {"colour map past the end", tgaHeader(1, 1, 1, 8, 0, 4, 24) + Bytes(11, 0)},
        {"map entries cut short", tgaHeader(9, 1, 1, 8, 0, 2, 32) + Bytes(7, 0)},
        {"unused colour map past the end", tgaHeader(2, 1, 1, 24, 0, 2, 24) + Bytes(5, 0)},
        {"no pixel data", tgaHeader(2, 1, 1, 24)},
        {"RLE without packets", tgaHeader(10, 1, 1, 24)},
        {"RLE run value cut short", tgaHeader(10, 1, 1, 24) + Bytes{0x80, 1, 2}},
        {"RLE raw packet cut short", tgaHeader(10, 2, 1, 24) + Bytes{0x01, 1, 2, 3, 4, 5}},
        // 65535 x 65535 x 4 bytes do not fit a 32-bit length, and the data
        // could not fill it anyway: nothing is allocated.
        {"huge, uncompressed", tgaHeader(2, 65535, 65535, 32) + Bytes(64, 0)},
        {"huge, RLE", tgaHeader(10, 65535, 65535, 32) + Bytes(64, 0x7F)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeTga(c.file), nullptr);
    }
}

} // namespace
