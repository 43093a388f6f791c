#include "image/BmpLoader.h"

#include "tests/support/TempDir.h"
#include "tests/image/ImagePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>

using namespace demokit::internal;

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

// Entries of blue, green, red and, unless entrySize is 3, a reserved byte.
Bytes palette(int entries, int entrySize = 4)
{
    Bytes p;
    for (int k = 0; k < entries; ++k) {
        const Bytes c = colour(k);
        p.insert(p.end(), {c[2], c[1], c[0]});
        if (entrySize == 4)
            p.push_back(0);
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
    uint32_t coloursUsed = 0;
    // Red, green, blue (, alpha) at offset 54: inside a header of 52 bytes
    // or more, right after a smaller one.
    std::vector<uint32_t> masks = {};
};

// Both headers with the pixel data right after the palette. A 12-byte
// header has 16-bit sizes; 16 bytes end after the bit count.
Bytes bmpFile(const BmpFields& f, const Bytes& palette, const Bytes& pixels)
{
    Bytes info;
    appendLE32(info, f.infoSize);
    if (f.infoSize == 12) {
        appendLE16(info, static_cast<uint32_t>(f.width));
        appendLE16(info, static_cast<uint32_t>(f.height));
    } else {
        appendLE32(info, static_cast<uint32_t>(f.width));
        appendLE32(info, static_cast<uint32_t>(f.height));
    }
    appendLE16(info, f.planes);
    appendLE16(info, f.bits);
    if (f.infoSize >= 40) {
        appendLE32(info, f.compression);
        for (uint32_t field : {0u, 0u, 0u, f.coloursUsed, 0u})
            appendLE32(info, field);
    }
    for (uint32_t mask : f.masks)
        appendLE32(info, mask);
    if (info.size() < f.infoSize)
        info.resize(f.infoSize, 0);

    Bytes b{'B', 'M'};
    appendLE32(b, static_cast<uint32_t>(14 + info.size() + palette.size() + pixels.size()));
    appendLE32(b, 0);
    appendLE32(b, static_cast<uint32_t>(14 + info.size() + palette.size()));
    return b + info + palette + pixels;
}

Bytes firstBytes(const Bytes& bytes, size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + count);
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

// Writers that restate a bitmap ImageMagick made in the other forms files
// come in. They handle what ImageMagick writes: the palette or the pixels
// right after the information header, no masks after it.

Bytes pixelRows(const Bytes& file, int64_t stride, int height)
{
    const auto start = file.begin() + loadLE32(&file[10]);
    return Bytes(start, start + stride * height);
}

int64_t strideOf(const Bytes& file)
{
    return (static_cast<int64_t>(loadLE32(&file[18])) * loadLE16(&file[28]) + 31) / 32 * 4;
}

// The rows in the other order under a negative height: top row first.
Bytes topDown(const Bytes& file)
{
    const int height = static_cast<int>(loadLE32(&file[22]));
    const int64_t stride = strideOf(file);
    const Bytes rows = pixelRows(file, stride, height);
    Bytes out(file.begin(), file.begin() + loadLE32(&file[10]));
    storeLE32(&out[22], static_cast<uint32_t>(-height));
    for (int y = height - 1; y >= 0; --y)
        out.insert(out.end(), rows.begin() + y * stride, rows.begin() + (y + 1) * stride);
    return out;
}

// The information header cut or padded with zeros to infoSize bytes, and
// the masks that a header too small to hold them needs after it.
Bytes withInfoSize(const Bytes& file, uint32_t infoSize, uint32_t compression)
{
    const uint32_t oldSize = loadLE32(&file[14]);
    Bytes out(file.begin(), file.begin() + 14 + std::min(oldSize, infoSize));
    out.resize(14 + infoSize, 0);
    storeLE32(&out[14], infoSize);
    if (infoSize >= 40)
        storeLE32(&out[30], compression);
    if (compression == 3 || compression == 6) {
        const size_t end = 54 + (compression == 6 || infoSize >= 56 ? 16 : 12);
        for (size_t i = out.size(); i < end; ++i)
            out.push_back(file[i]);
    }
    out.insert(out.end(), file.begin() + 14 + oldSize, file.end());
    const uint32_t growth = static_cast<uint32_t>(out.size() - file.size());
    storeLE32(&out[2], static_cast<uint32_t>(out.size()));
    storeLE32(&out[10], loadLE32(&file[10]) + growth);
    return out;
}

// The largest palette index the uncompressed pixels use.
int largestIndex(const Bytes& file)
{
    const int width = static_cast<int>(loadLE32(&file[18]));
    const int height = static_cast<int>(loadLE32(&file[22]));
    const int bits = loadLE16(&file[28]);
    const int64_t stride = strideOf(file);
    const Bytes rows = pixelRows(file, stride, height);
    int largest = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int bit = x * bits;
            const int shift = 8 - bits - bit % 8;
            largest = std::max(largest, (rows[y * stride + bit / 8] >> shift) & ((1 << bits) - 1));
        }
    return largest;
}

// Only the palette entries the pixels use, counted in colours used.
Bytes withShortPalette(const Bytes& file)
{
    const int entries = largestIndex(file) + 1;
    const size_t paletteEnd = 14 + loadLE32(&file[14]) + static_cast<size_t>(entries) * 4;
    Bytes out(file.begin(), file.begin() + paletteEnd);
    out.insert(out.end(), file.begin() + loadLE32(&file[10]), file.end());
    storeLE32(&out[2], static_cast<uint32_t>(out.size()));
    storeLE32(&out[10], static_cast<uint32_t>(paletteEnd));
    storeLE32(&out[46], static_cast<uint32_t>(entries));
    return out;
}

// Every 32-bit pixel's fourth byte zero, as writers store pixels without
// alpha.
Bytes withoutFourthBytes(const Bytes& file)
{
    Bytes out = file;
    for (size_t i = loadLE32(&file[10]) + 3; i < out.size(); i += 4)
        out[i] = 0;
    return out;
}

struct MagickCase {
    const char* name;
    std::vector<std::string> options;
    const char* format;   // BMP2 (12-byte header), BMP3 (40) or BMP (V4 or V5)
    uint32_t infoSize;
    int bits;
    int compression;
    int components;
    bool magickPeer = false;   // stb_image misreads it
};

// Every form ImageMagick writes. Its BMP2 form is the 12-byte header and
// BMP3 the 40-byte one; BMP gives its V5 header (even when asked for
// bmp:format=bmp4), a V4 header for -monochrome pictures.
// ImageMagick rounds colours used up to a whole palette; withShortPalette
// makes the short ones. stb_image takes the palette of a 12-byte header to
// end 12 bytes early (the last four entries of 16 come out black), so
// ImageMagick's own decode is the peer there.
const MagickCase magickCases[] = {
    {"BMP2 24-bit", {"-type", "TrueColor"}, "bmp2", 12, 24, 0, 3},
    {"BMP2 8-bit", {"-type", "Palette"}, "bmp2", 12, 8, 0, 3, true},
    {"BMP2 4-bit", {"-colors", "16", "-type", "Palette"}, "bmp2", 12, 4, 0, 3, true},
    {"BMP2 1-bit", {"-monochrome"}, "bmp2", 12, 1, 0, 3, true},
    {"BMP3 24-bit", {"-type", "TrueColor"}, "bmp3", 40, 24, 0, 3},
    {"BMP3 32-bit", {"-type", "TrueColorAlpha", "-define", "bmp3:alpha=true"}, "bmp3", 40, 32, 0, 4},
    {"BMP3 32-bit opaque", {"-alpha", "opaque", "-define", "bmp3:alpha=true"}, "bmp3", 40, 32, 0, 4},
    {"BMP3 8-bit", {"-type", "Palette", "-compress", "None"}, "bmp3", 40, 8, 0, 3},
    {"BMP3 8-bit, 20 colours", {"-colors", "20", "-type", "Palette", "-compress", "None"}, "bmp3", 40,
     8, 0, 3},
    {"BMP3 4-bit", {"-colors", "16", "-type", "Palette"}, "bmp3", 40, 4, 0, 3},
    {"BMP3 4-bit, 5 colours", {"-colors", "5", "-type", "Palette"}, "bmp3", 40, 4, 0, 3},
    {"BMP3 1-bit", {"-monochrome"}, "bmp3", 40, 1, 0, 3},
    {"BMP3 1-bit, two colours", {"-colors", "2", "-type", "Palette"}, "bmp3", 40, 1, 0, 3},
    {"BMP3 RLE8", {"-type", "Palette", "-compress", "RLE"}, "bmp3", 40, 8, 1, 3},
    {"V5 24-bit", {"-type", "TrueColor"}, "bmp", 124, 24, 0, 3},
    {"V5 32-bit", {"-type", "TrueColorAlpha"}, "bmp", 124, 32, 3, 4},
    {"V5 32-bit opaque", {"-alpha", "opaque"}, "bmp", 124, 32, 3, 4},
    {"V5 asked for as bmp4", {"-type", "TrueColorAlpha", "-define", "bmp:format=bmp4"}, "bmp", 124,
     32, 3, 4},
    {"V5 8-bit", {"-type", "Palette", "-compress", "None"}, "bmp", 124, 8, 0, 3},
    {"V5 4-bit, 7 colours", {"-colors", "7", "-type", "Palette"}, "bmp", 124, 4, 0, 3},
    {"V5 1-bit, two colours", {"-colors", "2", "-type", "Palette"}, "bmp", 124, 1, 0, 3},
    {"V4 1-bit", {"-monochrome"}, "bmp", 108, 1, 0, 3},
    {"V5 RLE8, 5 colours", {"-colors", "5", "-type", "Palette", "-compress", "RLE"}, "bmp", 124, 8, 1,
     3},
    {"V5 RGB555", {"-alpha", "off", "-define", "bmp:subtype=RGB555"}, "bmp", 124, 16, 3, 3},
    {"V5 RGB565", {"-alpha", "off", "-define", "bmp:subtype=RGB565"}, "bmp", 124, 16, 3, 3},
    {"V5 ARGB1555", {"-define", "bmp:subtype=ARGB1555"}, "bmp", 124, 16, 3, 4},
    {"V5 ARGB4444", {"-define", "bmp:subtype=ARGB4444"}, "bmp", 124, 16, 3, 4},
};

// The pictures of every case, made once: odd widths exercise the row
// padding, the flat area gives runs, the alpha ramp varies along the rows.
class MagickBitmaps : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new TempDir;
        const std::string source = dir->file("source.png");
        ASSERT_TRUE(runConvert({"-size", "37x23", "xc:#3366cc", "(", "rose:", "-resize", "20x12!",
                                ")", "-geometry", "+9+6", "-composite", "-alpha", "set", "-channel",
                                "A", "-fx", "0.3+0.7*i/w", "+channel", source}));
        for (const MagickCase& c : magickCases) {
            std::vector<std::string> args{source};
            args.insert(args.end(), c.options.begin(), c.options.end());
            if (c.components == 3)
                args.insert(args.end(), {"-alpha", "off"});
            args.push_back(std::string(c.format) + ":" + dir->file(std::string(c.name) + ".bmp"));
            ASSERT_TRUE(runConvert(args));
        }
    }
    static void TearDownTestSuite() { delete dir; }

    static Bytes fileOf(const MagickCase& c) { return readBytes(dir->file(std::string(c.name) + ".bmp")); }
    // The bytes written to a file, for a peer that reads files.
    static std::string stored(const std::string& name, const Bytes& bytes) { return dir->write(name, bytes); }

    static TempDir* dir;
};

TempDir* MagickBitmaps::dir = nullptr;

// stb_image widens 16-bit pixels' fields by repeating their bits; ours
// round to nearest as a GPU's UNORM conversion does (a 5-bit 24 is 198
// there, 197 here), never more than one step apart.
int maskTolerance(const MagickCase& c)
{
    return c.bits == 16 ? 1 : 0;
}

TEST_F(MagickBitmaps, DecodeAsStbImageDoes)
{
    for (const MagickCase& c : magickCases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = fileOf(c);
        ASSERT_GE(bytes.size(), 26u);
        ASSERT_EQ(loadLE32(&bytes[14]), c.infoSize);
        ASSERT_EQ(c.infoSize == 12 ? loadLE16(&bytes[24]) : loadLE16(&bytes[28]), c.bits);
        if (c.infoSize >= 40) {
            ASSERT_EQ(loadLE32(&bytes[30]), uint32_t(c.compression));
        }

        // stb_image reads no run-length bitmaps: its peer is the same
        // picture written uncompressed.
        std::string peerPath = dir->file(std::string(c.name) + ".bmp");
        if (c.compression == 1) {
            peerPath = dir->file(std::string(c.name) + "-peer.bmp");
            ASSERT_TRUE(runConvert({dir->file(std::string(c.name) + ".bmp"), "-compress", "None",
                                    std::string(c.format) + ":" + peerPath}));
        }
        PeerImage peer;
        ASSERT_TRUE(c.magickPeer ? decodeWithMagick(peerPath, peer) : decodeWithStb(peerPath, peer));
        const std::unique_ptr<Texture> image = decodeBmp(bytes);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getNumComponents(), c.components);
        EXPECT_TRUE(samePixels(*image, peer, maskTolerance(c)));

        // The last padding byte or the end-of-bitmap code missing fails.
        EXPECT_EQ(decodeBmp(cutShort(bytes)), nullptr);
    }
}

// stb_image reads top-down files too; ours must match it and our own
// decode of the bottom-up original, at every depth.
TEST_F(MagickBitmaps, TopDownFilesGiveTheSamePicture)
{
    for (const MagickCase& c : magickCases) {
        if (c.infoSize == 12 || c.compression == 1)
            continue;   // no negative heights there
        SCOPED_TRACE(c.name);
        const Bytes original = fileOf(c);
        const Bytes flipped = topDown(original);
        PeerImage peer;
        ASSERT_TRUE(decodeWithStb(stored(std::string(c.name) + "-top-down.bmp", flipped), peer));
        const std::unique_ptr<Texture> image = decodeBmp(flipped);
        const std::unique_ptr<Texture> bottomUp = decodeBmp(original);
        ASSERT_NE(image, nullptr);
        ASSERT_NE(bottomUp, nullptr);
        EXPECT_EQ(image->getNumComponents(), c.components);
        EXPECT_TRUE(samePixels(*image, peer, maskTolerance(c)));
        EXPECT_TRUE(samePixels(*image, asPeer(*bottomUp)));
        EXPECT_EQ(decodeBmp(cutShort(flipped)), nullptr);
    }
}

// A palette of only the colours used, the pixels right after it.
TEST_F(MagickBitmaps, ShortPalettesTakeTheirColoursFromThePalette)
{
    for (const MagickCase& c : magickCases) {
        if (c.bits > 8 || c.bits == 1 || c.infoSize == 12 || c.compression == 1)
            continue;
        SCOPED_TRACE(c.name);
        const Bytes original = fileOf(c);
        const Bytes shortened = withShortPalette(original);
        ASSERT_LT(shortened.size(), original.size());
        PeerImage peer;
        ASSERT_TRUE(decodeWithStb(stored(std::string(c.name) + "-short.bmp", shortened), peer));
        const std::unique_ptr<Texture> image = decodeBmp(shortened);
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(samePixels(*image, peer));
    }
}

struct HeaderForm {
    const char* name;
    uint32_t infoSize;
    int compression;    // -1: the original's
    bool magickPeer;    // ImageMagick reads its true colour (stb_image does
                        // not); else compared with our decode of the original
};

// The same pixels under every other information header. stb_image reads
// none of these, or not alike: it gives no alpha with a 40-byte header.
// ImageMagick reads the OS/2 2.x form's true colour rightly (its 4-byte
// palette entries it takes for 3-byte ones); of the others it reads none or
// misreads the alpha, so those are held to our own decode of the original,
// which the peers check above.
TEST_F(MagickBitmaps, EveryInformationHeaderGivesTheSamePicture)
{
    const HeaderForm fromV5[] = {
        {"40 bytes, bit fields after it", 40, 3, false},
        {"40 bytes, alpha bit fields after it", 40, 6, false},
        {"52 bytes (V2)", 52, 3, false},
        {"52 bytes, alpha mask after it", 52, 6, false},
        {"56 bytes (V3)", 56, -1, false},
        {"108 bytes (V4)", 108, -1, false},
    };
    const HeaderForm fromBmp3[] = {
        {"64 bytes (OS/2 2.x)", 64, -1, true},
        {"16 bytes (OS/2 2.x, short)", 16, -1, false},
    };
    for (const MagickCase& c : magickCases) {
        if (c.infoSize == 12 || c.infoSize == 108 || (c.infoSize == 40 && c.bits > 24))
            continue;
        const bool v5 = c.infoSize == 124;
        const HeaderForm* begin = v5 ? std::begin(fromV5) : std::begin(fromBmp3);
        const HeaderForm* end = v5 ? std::end(fromV5) : std::end(fromBmp3);
        for (const HeaderForm* form = begin; form != end; ++form) {
            const bool fields = c.compression == 3;
            if ((form->compression >= 0) != fields || (form->infoSize == 16 && c.compression))
                continue;
            SCOPED_TRACE(std::string(c.name) + ", " + form->name);
            const Bytes original = fileOf(c);
            const Bytes restated = withInfoSize(
                original, form->infoSize, form->compression >= 0 ? form->compression : c.compression);
            const std::unique_ptr<Texture> image = decodeBmp(restated);
            ASSERT_NE(image, nullptr);
            PeerImage peer;
            if (form->magickPeer && c.bits > 8) {
                ASSERT_TRUE(decodeWithMagick(stored(std::string(c.name) + "-restated.bmp", restated),
                                             peer));
            } else {
                const std::unique_ptr<Texture> reference = decodeBmp(original);
                ASSERT_NE(reference, nullptr);
                peer = asPeer(*reference);
            }
            // Three masks leave 16-bit pixels without alpha; 32-bit ones
            // keep theirs in the fourth byte.
            const bool alphaDropped = c.bits == 16 && form->compression == 3 && form->infoSize < 56;
            EXPECT_EQ(image->getNumComponents(), alphaDropped ? 3 : c.components);
            EXPECT_TRUE(samePixels(*image, peer));
        }
    }
}

TEST_F(MagickBitmaps, ThirtyTwoBitPixelsWithoutAlphaAreOpaque)
{
    // ImageMagick's 32-bit pixels with alpha, their fourth bytes cleared:
    // stb_image too shows them opaque.
    const Bytes cleared = withoutFourthBytes(fileOf(magickCases[5]));
    ASSERT_EQ(magickCases[5].bits, 32);
    PeerImage peer;
    ASSERT_TRUE(decodeWithStb(stored("cleared.bmp", cleared), peer));
    const std::unique_ptr<Texture> image = decodeBmp(cleared);
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(samePixels(*image, peer));
    EXPECT_EQ(pixelAt(*image, 0, 0)[3], 255);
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

    // A negative height stores the same rows top first.
    const std::unique_ptr<Texture> topDown = decodeBmp(bmpFile({3, -2, 24}, {}, rows));
    ASSERT_NE(topDown, nullptr);
    EXPECT_EQ(rowOf(*topDown, 1), rowOf(*image, 0));
    EXPECT_EQ(rowOf(*topDown, 0), rowOf(*image, 1));

    // 1 x 1 at 8 bits: one index byte and three padding bytes, all needed.
    const Bytes single = bmpFile({1, 1, 8}, palette(256), {200, 0, 0, 0});
    const std::unique_ptr<Texture> one = decodeBmp(single);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(rowOf(*one, 0), colour(200));
    EXPECT_EQ(decodeBmp(cutShort(single)), nullptr);
}

struct PixelCase {
    const char* name;
    BmpFields fields;
    Bytes pixels;      // one row
    Bytes expected;    // the row as decoded
};

// Two pixels per case, four components unless the case says otherwise.
TEST(BmpLoader, SixteenAndThirtyTwoBitPixelsThroughTheirMasks)
{
    const PixelCase cases[] = {
        // The fourth byte is alpha only when some pixel uses it.
        {"32 bits, fourth byte used", {2, 1, 32}, {10, 20, 30, 0, 40, 50, 60, 200},
         {30, 20, 10, 0, 60, 50, 40, 200}},
        {"32 bits, fourth byte always zero", {2, 1, 32}, {10, 20, 30, 0, 40, 50, 60, 0},
         {30, 20, 10, 255, 60, 50, 40, 255}},
        {"32 bits, V5 header masks without bit fields are not read", {2, 1, 32, 0, 124, 1, 0,
         {0xFF, 0xFF00, 0xFF0000, 0xFF000000}}, {10, 20, 30, 0, 40, 50, 60, 0},
         {30, 20, 10, 255, 60, 50, 40, 255}},
        // An alpha mask is used as it is, even where every alpha is zero.
        {"32 bits, alpha mask given", {2, 1, 32, 3, 124, 1, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
         {10, 20, 30, 0, 40, 50, 60, 0}, {30, 20, 10, 0, 60, 50, 40, 0}},
        {"32 bits, three masks, fourth byte used", {2, 1, 32, 3, 40, 1, 0, {0xFF0000, 0xFF00, 0xFF}},
         {10, 20, 30, 7, 40, 50, 60, 0}, {30, 20, 10, 7, 60, 50, 40, 0}},
        {"32 bits, bytes in R G B A order", {2, 1, 32, 3, 56, 1, 0,
         {0xFF000000, 0xFF0000, 0xFF00, 0xFF}}, {10, 20, 30, 40, 50, 60, 70, 80},
         {40, 30, 20, 10, 80, 70, 60, 50}},
        // Fields wider than 8 bits keep their top 8; a 2-bit alpha of 2 is 170.
        {"32 bits, 10-10-10-2", {2, 1, 32, 3, 56, 1, 0, {0x3FF00000, 0xFFC00, 0x3FF, 0xC0000000}},
         {0x01, 0x00, 0xF8, 0xBF, 0xFF, 0xFF, 0xFF, 0x3F}, {255, 128, 0, 170, 255, 255, 255, 0}},
        {"32 bits, colours in the fourth byte leave it no alpha", {2, 1, 32, 3, 52, 1, 0,
         {0xFF000000, 0xFF0000, 0xFF00}}, {1, 20, 30, 40, 2, 50, 60, 70},
         {40, 30, 20, 255, 70, 60, 50, 255}},
        {"32 bits, a colour without a mask is zero", {2, 1, 32, 3, 40, 1, 0, {0xFF0000, 0, 0xFF}},
         {10, 20, 30, 40, 50, 60, 70, 0}, {30, 0, 10, 40, 70, 0, 50, 0}},
        // Without masks 16-bit pixels are 5-5-5, bit 15 unused; fields are
        // widened by repeating their bits (16 of 31 is 132).
        {"16 bits, no masks", {2, 1, 16}, {0xFF, 0xFF, 0x10, 0x42, 0, 0}, {255, 255, 255, 132, 132, 132}},
        {"16 bits, OS/2 2.x header", {2, 1, 16, 0, 64}, {0x00, 0x7C, 0x1F, 0x00, 0, 0},
         {255, 0, 0, 0, 0, 255}},
        {"16 bits, 5-6-5 after a 40-byte header", {2, 1, 16, 3, 40, 1, 0, {0xF800, 0x07E0, 0x001F}},
         {0xE0, 0x07, 0x41, 0x08, 0, 0}, {0, 255, 0, 8, 8, 8}},
        {"16 bits, 4-4-4-4 in a V3 header", {2, 1, 16, 3, 56, 1, 0, {0x0F00, 0x00F0, 0x000F, 0xF000}},
         {0x21, 0x84, 0xFF, 0x0F, 0, 0}, {68, 34, 17, 136, 255, 255, 255, 0}},
        {"16 bits, 1-5-5-5 as alpha bit fields", {2, 1, 16, 6, 40, 1, 0,
         {0x7C00, 0x03E0, 0x001F, 0x8000}}, {0x00, 0xFC, 0xFF, 0x7F, 0, 0},
         {255, 0, 0, 255, 255, 255, 255, 0}},
        {"16 bits, 5-5-5 in a V2 header", {2, 1, 16, 3, 52, 1, 0, {0x7C00, 0x03E0, 0x001F}},
         {0x1F, 0x00, 0xE0, 0x03, 0, 0}, {0, 0, 255, 0, 255, 0}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Texture> image = decodeBmp(bmpFile(c.fields, {}, c.pixels));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getNumComponents(), static_cast<int>(c.expected.size() / 2));
        EXPECT_EQ(rowOf(*image, 0), c.expected);
    }
}

TEST(BmpLoader, PackedIndicesComeHighBitsFirst)
{
    // 1 bit indexes its palette like the other depths: a (white, black)
    // palette gives the picture its colours the other way round.
    const Bytes whiteBlack{255, 255, 255, 0, 0, 0, 0, 0};
    const std::unique_ptr<Texture> mono =
        decodeBmp(bmpFile({10, 1, 1}, whiteBlack, {0xA5, 0x80, 0, 0}));
    ASSERT_NE(mono, nullptr);
    EXPECT_EQ(rowOf(*mono, 0), black + whiteRgb + black + whiteRgb + whiteRgb + black + whiteRgb
                                   + black + black + whiteRgb);
    const std::unique_ptr<Texture> coloured =
        decodeBmp(bmpFile({3, 1, 1}, palette(2), {0x40, 0, 0, 0}));
    ASSERT_NE(coloured, nullptr);
    EXPECT_EQ(rowOf(*coloured, 0), colour(0) + colour(1) + colour(0));

    // 2 bits (four to a byte) and 4 bits (two to a byte) index the palette.
    const std::unique_ptr<Texture> twoBit =
        decodeBmp(bmpFile({5, 1, 2}, palette(4), {0x1B, 0xC0, 0, 0}));
    ASSERT_NE(twoBit, nullptr);
    EXPECT_EQ(rowOf(*twoBit, 0), colour(0) + colour(1) + colour(2) + colour(3) + colour(3));
    const std::unique_ptr<Texture> fourBit =
        decodeBmp(bmpFile({3, 1, 4}, palette(16), {0x5A, 0xF0, 0, 0}));
    ASSERT_NE(fourBit, nullptr);
    EXPECT_EQ(rowOf(*fourBit, 0), colour(5) + colour(10) + colour(15));

    // Two bits stored top row first.
    const std::unique_ptr<Texture> topDown =
        decodeBmp(bmpFile({2, -2, 2}, palette(4), {0x10, 0, 0, 0, 0xB0, 0, 0, 0}));
    ASSERT_NE(topDown, nullptr);
    EXPECT_EQ(rowOf(*topDown, 0), colour(2) + colour(3));
    EXPECT_EQ(rowOf(*topDown, 1), colour(0) + colour(1));
}

struct PaletteCase {
    const char* name;
    BmpFields fields;
    Bytes palette;
    Bytes pixels;      // one row
    Bytes expected;    // the row as decoded
};

// Palettes of every header form hold the colours used (0 meaning the full
// 2^bits) right after the header; an index past them is black.
TEST(BmpLoader, PaletteEntriesAndTheirCount)
{
    const PaletteCase cases[] = {
        {"8 bits, two colours used", {4, 1, 8, 0, 40, 1, 2}, palette(2), Bytes{1, 0, 2, 255},
         colour(1) + colour(0) + black + black},
        {"4 bits, three colours used", {4, 1, 4, 0, 40, 1, 3}, palette(3), Bytes{0x21, 0x3F, 0, 0},
         colour(2) + colour(1) + black + black},
        {"more colours used than indices", {2, 1, 1, 0, 40, 1, 300}, palette(2), Bytes{0x40, 0, 0, 0},
         colour(0) + colour(1)},
        {"12-byte header, entries of three bytes", {3, 1, 8, 0, 12}, palette(256, 3), Bytes{7, 0, 255, 0},
         colour(7) + colour(0) + colour(255)},
        {"12-byte header, 1 bit", {3, 1, 1, 0, 12}, palette(2, 3), Bytes{0xA0, 0, 0, 0},
         colour(1) + colour(0) + colour(1)},
        {"16-byte header, full palette", {2, 1, 4, 0, 16}, palette(16), Bytes{0xE3, 0, 0, 0},
         colour(14) + colour(3)},
        {"64-byte header, two colours used", {3, 1, 8, 0, 64, 1, 2}, palette(2), Bytes{1, 0, 9, 0},
         colour(1) + colour(0) + black},
        {"V5 header, two colours used", {3, 1, 4, 0, 124, 1, 2}, palette(2), Bytes{0x10, 0x20, 0, 0},
         colour(1) + colour(0) + black},
    };
    for (const PaletteCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Texture> image = decodeBmp(bmpFile(c.fields, c.palette, c.pixels));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getNumComponents(), 3);
        EXPECT_EQ(rowOf(*image, 0), c.expected);
    }

    // A data offset inside the palette ends it there: with no count given,
    // 2 of 16 entries lie before the pixels.
    Bytes file = bmpFile({2, 1, 4}, palette(2), {0x12, 0, 0, 0});
    const std::unique_ptr<Texture> cut = decodeBmp(file);
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(rowOf(*cut, 0), colour(1) + black);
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
    // stored too.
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
    EXPECT_EQ(rowOf(*runs, 2), colour(8) + colour(8) + Bytes(24, 0));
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

struct EndingCase {
    const char* name;
    BmpFields fields;   // 2 x 3 pictures
    Bytes codes;
    Bytes rows[3];
};

// However a stream ends, what it drew is kept and the rest stays black.
TEST(BmpLoader, RunLengthStreamsKeepTheRowTheyEndIn)
{
    const Bytes none(6, 0);
    const EndingCase cases[] = {
        {"RLE8, end of bitmap without a last end of line", {2, 3, 8, 1}, {2, 1, 0, 0, 1, 2, 1, 3, 0, 1},
         {colour(1) + colour(1), colour(2) + colour(3), none}},
        {"RLE4, end of bitmap without a last end of line", {2, 3, 4, 2}, {0, 0, 0, 0, 2, 0x45, 0, 1},
         {none, none, colour(4) + colour(5)}},
        {"end of bitmap after an end of line", {2, 3, 8, 1}, {2, 1, 0, 0, 0, 1},
         {colour(1) + colour(1), none, none}},
        {"end of bitmap after a delta to a later row", {2, 3, 8, 1}, {1, 1, 0, 2, 0, 2, 1, 6, 0, 1},
         {colour(1) + black, none, black + colour(6)}},
        {"end of bitmap before anything", {2, 3, 8, 1}, {0, 1}, {none, none, none}},
        // An index past a palette of two entries is black.
        {"index past a short palette", {2, 3, 8, 1, 40, 1, 2}, {1, 1, 1, 200, 0, 1},
         {colour(1) + black, none, none}},
    };
    for (const EndingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int entries = c.fields.coloursUsed ? c.fields.coloursUsed : 1 << c.fields.bits;
        const std::unique_ptr<Texture> image = decodeBmp(bmpFile(c.fields, palette(entries), c.codes));
        ASSERT_NE(image, nullptr);
        for (int y = 0; y < 3; ++y)
            EXPECT_EQ(rowOf(*image, y), c.rows[y]) << "row " << y;
    }
}

// A run-length code draws at most 255 pixels for 2 bytes and every pixel
// it does not draw is the black fill, so a picture larger than its codes
// could draw is refused before it is allocated; one just that large is
// decoded.
TEST(BmpLoader, RunLengthPicturesAreNoLargerThanTheirCodesCanDraw)
{
    const Bytes codes{255, 4, 255, 4, 255, 4, 0, 1};
    const int most = static_cast<int>(codes.size()) / 2 * 255;
    Bytes drawn;
    for (int i = 0; i < 3 * 255; ++i)
        drawn = drawn + colour(4);
    const std::unique_ptr<Texture> widest = decodeBmp(bmpFile({most, 1, 8, 1}, palette(256), codes));
    ASSERT_NE(widest, nullptr);
    EXPECT_EQ(rowOf(*widest, 0), drawn + Bytes(3 * 255, 0));
    EXPECT_EQ(decodeBmp(bmpFile({most + 1, 1, 8, 1}, palette(256), codes)), nullptr);
    // Over rows, and at 4 bits, the same count.
    EXPECT_NE(decodeBmp(bmpFile({most / 4, 4, 4, 2}, palette(16), codes)), nullptr);
    EXPECT_EQ(decodeBmp(bmpFile({most / 4 + 1, 4, 4, 2}, palette(16), codes)), nullptr);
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

TEST(BmpLoader, RejectsWhatItCannotDecode)
{
    const Bytes row24(4, 0);
    const BmpFields masked{1, 1, 16, 3, 40, 1, 0, {0xF800, 0x07E0, 0x001F}};
    const auto withMask = [&](int channel, uint32_t mask) {
        BmpFields f = masked;
        f.masks[channel] = mask;
        return bmpFile(f, {}, row24);
    };
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"53 bytes", cutShort(bmpFile({0, 0, 24}, {}, {}))},
        {"17 bytes", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0, 12, 0, 0}},
        {"12-byte header cut short", cutShort(bmpFile({1, 1, 24, 0, 12}, {}, {}))},
        {"V5 header cut short", firstBytes(bmpFile({1, 1, 24, 0, 124}, {}, {}), 137)},
        {"signature", withByte(bmpFile({1, 1, 24}, {}, row24), 1, 'A')},
        {"pixel data offset past the end", withByte(bmpFile({1, 1, 24}, {}, row24), 13, 0x80)},
        {"information header of 20 bytes", bmpFile({1, 1, 24, 0, 20}, {}, row24)},
        {"information header of 41 bytes", bmpFile({1, 1, 24, 0, 41}, {}, row24)},
        {"information header of 128 bytes", bmpFile({1, 1, 24, 0, 128}, {}, row24)},
        {"planes 2", bmpFile({1, 1, 24, 0, 40, 2}, {}, row24)},
        {"12 bits", bmpFile({1, 1, 12}, {}, row24)},
        {"JPEG payload", bmpFile({1, 1, 24, 4}, {}, row24)},
        {"PNG payload", bmpFile({1, 1, 24, 5}, {}, row24)},
        {"compression 7", bmpFile({1, 1, 24, 7}, {}, row24)},
        {"OS/2 Huffman", bmpFile({8, 1, 1, 3, 64}, palette(2), row24)},
        {"OS/2 RLE24", bmpFile({1, 1, 24, 4, 64}, {}, row24)},
        {"RLE8 with 4-bit indices", bmpFile({1, 1, 4, 1}, palette(16), {0, 1})},
        {"RLE4 with 8-bit indices", bmpFile({1, 1, 8, 2}, palette(256), {0, 1})},
        {"RLE with 24 bits", bmpFile({1, 1, 24, 1}, {}, {0, 1})},
        {"RLE top-down", bmpFile({1, -1, 8, 1}, palette(256), {0, 1})},
        {"bit fields with 24 bits", bmpFile({1, 1, 24, 3, 40, 1, 0, {0xFF0000, 0xFF00, 0xFF}}, {}, row24)},
        {"bit fields with 8 bits", bmpFile({1, 1, 8, 3, 40, 1, 0, {0xE0, 0x1C, 0x03}}, palette(256), row24)},
        {"mask with a gap", withMask(1, 0x06E0)},
        {"mask past 16 bits", withMask(0, 0x1F800)},
        {"alpha mask with a gap", bmpFile({1, 1, 32, 6, 40, 1, 0, {0xFF0000, 0xFF00, 0xFF, 0x81000000}},
                                          {}, row24)},
        {"masks past the end", firstBytes(bmpFile(masked, {}, {}), 65)},
        {"zero width", bmpFile({0, 1, 24}, {}, row24)},
        {"zero width with many rows", bmpFile({0, 0x7FFFFFFF, 8, 1}, palette(256), {0, 0, 0, 1})},
        {"zero height", bmpFile({1, 0, 24}, {}, row24)},
        {"negative width", bmpFile({-1, 1, 24}, {}, row24)},
        {"the most negative height", bmpFile({1, INT32_MIN, 24}, {}, row24)},
        {"truncated palette", cutShort(bmpFile({0, 0, 8}, palette(256), {}))},
        {"palette past the end", cutShort(bmpFile({1, 1, 8, 0, 40, 1, 2}, palette(2), {}))},
        {"rows missing", bmpFile({1, 2, 24}, {}, row24)},
        {"rows missing, top-down", bmpFile({1, -2, 24}, {}, row24)},
        {"RLE without end of bitmap", bmpFile({2, 2, 8, 1}, palette(256), {2, 1, 0, 0, 2, 1, 0, 0})},
        {"RLE code cut inside", bmpFile({2, 2, 8, 1}, palette(256), {0, 2, 1})},
        {"RLE absolute run without its padding", bmpFile({4, 1, 8, 1}, palette(256), {0, 3, 1, 2, 3})},
        // Neither block fits a 32-bit length: no image, and nothing is
        // allocated for the uncompressed one, whose rows are not there. The
        // largest sizes' block does not even fit 64 bits.
        {"huge, uncompressed", bmpFile({50000, 50000, 24}, {}, row24)},
        {"largest, uncompressed", bmpFile({INT32_MAX, INT32_MAX, 32}, {}, row24)},
        {"largest, top-down", bmpFile({INT32_MAX, -INT32_MAX, 32}, {}, row24)},
        {"huge, RLE", bmpFile({65536, 65536, 8, 1}, palette(256), {0, 1})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeBmp(c.file), nullptr);
    }
}

} // namespace
