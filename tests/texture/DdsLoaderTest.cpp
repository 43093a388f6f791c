/*
 * Feeds hand-built DDS files to the decoder and compares the decoded bytes with values worked out
 * by hand or by ImageMagick. A test starts from a DdsFields description, bends it with small
 * helpers that return a changed copy, joins it to payload bytes with ddsFile, and reads the result
 * through memoryFile, so few cases touch the disk. Three entry points are covered: load for 2D
 * images, loadCubeMap for six face slots and loadVolume for a raw voxel buffer. One rule runs
 * through all three: a bad header or impossible size refuses the file, while payload that ends
 * early still decodes, with zeros in place of what is missing.
 */
#include "texture/DdsLoader.h"

#include "tests/support/TempDir.h"
#include "tests/texture/DdsFile.h"
#include "texture/TextureLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The temporary from memoryFile lives until the end of the return statement, so loading has
// finished before it goes. The caller owns the image; a refused file gives a null pointer, which a
// test must check before dataOf.
std::unique_ptr<Texture> decodeDds(const Bytes& bytes)
{
    DdsLoader loader;
    return std::unique_ptr<Texture>(loader.load(memoryFile(bytes).get()));
}

// Nothing here checks that the image holds size bytes, so the caller must pass a size that follows
// from the case's format and dimensions.
Bytes dataOf(const Texture& image, size_t size)
{
    return Bytes(image.getData(), image.getData() + size);
}

// ---- compressed 2D images ----

struct CompressedCase {
    const char* name;
    DdsFields fields;
    GLenum format;
    // 3 for DXT1 even when the alpha flag selects the RGBA format, 4 for DXT3 and DXT5.
    int numComponents;
    int levels;
    // Bytes of all kept levels together. Each level takes its width and height divided by 4,
    // rounded up, times 8 bytes for DXT1 or 16 for DXT3 and DXT5.
    size_t size;
};

// The fields are passed by value, so helpers can be nested inside the static tables without
// altering a shared description.
DdsFields withAlphaFlag(DdsFields fields)
{
    fields.pixelFlags |= 0x1;
    return fields;
}

// For compressed files the pitch field carries the byte size of level 0, for example 64 * 64
// blocks * 8 = 32768 for 256 x 256 DXT1.
DdsFields withLinearSize(DdsFields fields, uint32_t size)
{
    fields.pitch = size;
    return fields;
}

// The 43704 bytes of the 256 x 256 chain are 32768 + 8192 + 2048 + 512 + 128 + 32 + 8 + 8 + 8: the
// levels of 4, 2 and 1 texels still take a whole block each. In the 5 x 3 case level 0 needs two
// blocks side by side, hence 16 + 8 + 8. The 4 x 4 DXT5 chain ends after 4, 2 and 1 texels, so a
// count of 1000000 comes down to three levels of 16 bytes.
const CompressedCase compressedCases[] = {
    {"256 x 256 DXT1, 9 levels", withLinearSize(compressedFields("DXT1", 256, 256, 9), 32768),
     GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 9, 43704},
    {"linear size 0 is computed", compressedFields("DXT1", 256, 256, 9),
     GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 9, 43704},
    {"DXT1 with the alpha flag", withAlphaFlag(compressedFields("DXT1", 256, 256, 9)),
     GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 3, 9, 43704},
    {"DXT3 8 x 8", compressedFields("DXT3", 8, 8, 1), GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 4, 1, 64},
    {"DXT5 with mipmap count 0", compressedFields("DXT5", 8, 8, 0),
     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 1, 64},
    {"5 x 3 DXT1, 3 levels", compressedFields("DXT1", 5, 3, 3), GL_COMPRESSED_RGB_S3TC_DXT1_EXT,
     3, 3, 16 + 8 + 8},
    {"mipmap count beyond 1 x 1 is cut to the chain", compressedFields("DXT5", 4, 4, 1000000),
     GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 4, 3, 16 * 3},
    {"a huge linear size is not trusted", withLinearSize(compressedFields("DXT1", 4, 4, 1), ~0u),
     GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 3, 1, 8},
};

TEST(DdsLoader, CompressedImagesKeepEveryStoredLevel)
{
    for (const CompressedCase& c : compressedCases) {
        SCOPED_TRACE(c.name);
        const Bytes blocks = patternBytes(c.size, 1);
        const std::unique_ptr<Texture> image = decodeDds(ddsFile(c.fields, blocks));
        // A failed ASSERT leaves the whole test, not just this case: later cases are not run, but
        // a null image is never dereferenced.
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(image->isCompressed());
        EXPECT_EQ(image->getFormat(), c.format);
        EXPECT_EQ(image->getNumComponents(), c.numComponents);
        EXPECT_EQ(image->getWidth(), static_cast<int>(c.fields.width));
        EXPECT_EQ(image->getHeight(), static_cast<int>(c.fields.height));
        EXPECT_EQ(dataOf(*image, c.size), blocks);

        // The levels as CompressedTexture::upload sends them: a file with
        // one block less than that ends early and its last block is zero.
        const Bytes shorter(blocks.begin(), blocks.end() - 8);
        const std::unique_ptr<Texture> cut = decodeDds(ddsFile(c.fields, shorter));
        ASSERT_NE(cut, nullptr);
        EXPECT_EQ(dataOf(*cut, c.size), shorter + Bytes(8, 0));
    }
}

TEST(DdsLoader, CompressedDataMissingFromTheFileIsZero)
{
    const DdsFields fields = compressedFields("DXT1", 256, 256, 9);
    // 100 bytes end in the middle of the 13th DXT1 block. Compressed data is kept to the last byte
    // present, so the half block survives and zeros start at byte 100.
    const Bytes some = patternBytes(100, 2);
    const std::unique_ptr<Texture> image = decodeDds(ddsFile(fields, some));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(dataOf(*image, 43704), some + Bytes(43704 - 100, 0));

    // With no payload at all the header alone still decides the size, and decoding succeeds with
    // an all-zero image.
    const std::unique_ptr<Texture> none = decodeDds(ddsFile(fields, {}));
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(dataOf(*none, 43704), Bytes(43704, 0));
}

// ---- uncompressed 2D images ----

struct UncompressedCase {
    const char* name;
    DdsFields fields;
    // Payload as stored, blue first for the 24-bit and 32-bit cases. The value 99 marks row
    // padding and occurs in no expected result, so a padding byte read as a pixel shows up at
    // once.
    Bytes data;
    int numComponents;
    Bytes pixels; // the image, row 0 first
};

// Flag 0x8 declares the pitch field valid, so it is set together with the value.
DdsFields withPitch(DdsFields fields, uint32_t pitch)
{
    fields.flags |= 0x8;
    fields.pitch = pitch;
    return fields;
}

// Rows are padded to 4 bytes unless the declared pitch equals the exact pixel bytes: 9 for three
// 24-bit pixels means unpadded, while 7 for one pixel matches nothing and the row is read as 4
// bytes. Masked 16-bit channels scale to 0..255 and round down: 0x8410 as 5-6-5 has the fields 16,
// 32 and 16, giving 16 * 255 / 31 = 131, 32 * 255 / 63 = 129 and 131. A channel without a mask
// becomes 0. In the 12-bit case 0x07FF gives 2047 * 255 / 4095 = 127.
const UncompressedCase uncompressedCases[] = {
    {"24-bit 3 x 1: 9 pixel bytes and 3 padding bytes",
     uncompressedFields(24, 3, 1, 0xFF0000, 0xFF00, 0xFF, 0),
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 99, 99, 99}, 3, {3, 2, 1, 6, 5, 4, 9, 8, 7}},
    {"24-bit rows in file order",
     uncompressedFields(24, 1, 3, 0xFF0000, 0xFF00, 0xFF, 0),
     {1, 2, 3, 99, 4, 5, 6, 99, 7, 8, 9, 99}, 3, {3, 2, 1, 6, 5, 4, 9, 8, 7}},
    {"24-bit rows as ImageMagick writes them, unpadded, as the pitch says",
     withPitch(uncompressedFields(24, 3, 2, 0xFF0000, 0xFF00, 0xFF, 0), 9),
     {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}, 3,
     {3, 2, 1, 6, 5, 4, 9, 8, 7, 13, 12, 11, 16, 15, 14, 19, 18, 17}},
    {"24-bit with a pitch that is not the pixel bytes: padded",
     withPitch(uncompressedFields(24, 1, 2, 0xFF0000, 0xFF00, 0xFF, 0), 7),
     {1, 2, 3, 99, 4, 5, 6, 99}, 3, {3, 2, 1, 6, 5, 4}},
    {"32-bit with alpha", withAlphaFlag(uncompressedFields(32, 2, 1, 0xFF0000, 0xFF00, 0xFF,
                                                           0xFF000000)),
     {1, 2, 3, 4, 5, 6, 7, 8}, 4, {3, 2, 1, 4, 7, 6, 5, 8}},
    {"8-bit red mask", uncompressedFields(8, 3, 2, 0xFF, 0, 0, 0),
     {10, 20, 30, 99, 40, 50, 60, 99}, 3,
     {10, 0, 0, 20, 0, 0, 30, 0, 0, 40, 0, 0, 50, 0, 0, 60, 0, 0}},
    {"8-bit green mask", uncompressedFields(8, 2, 1, 0, 0xFF, 0, 0), {10, 20, 99, 99}, 3,
     {0, 10, 0, 0, 20, 0}},
    {"8-bit blue mask", uncompressedFields(8, 2, 1, 0, 0, 0xFF, 0), {10, 20, 99, 99}, 3,
     {0, 0, 10, 0, 0, 20}},
    {"8-bit red and alpha masks: red first", uncompressedFields(8, 2, 1, 0xFF, 0, 0, 0xFF),
     {10, 20, 99, 99}, 3, {10, 0, 0, 20, 0, 0}},
    {"8-bit alpha mask", uncompressedFields(8, 3, 2, 0, 0, 0, 0xFF),
     {10, 20, 30, 99, 40, 50, 60, 99}, 1, {10, 20, 30, 40, 50, 60}},
    {"16-bit 5-6-5", uncompressedFields(16, 3, 1, 0xF800, 0x07E0, 0x001F, 0),
     {0xFF, 0xFF, 0x10, 0x84, 0x1F, 0x00, 99, 99}, 3,
     {255, 255, 255, 131, 129, 131, 0, 0, 255}},
    {"16-bit 1-5-5-5 ignores the alpha mask",
     uncompressedFields(16, 2, 1, 0x7C00, 0x03E0, 0x001F, 0x8000), {0x00, 0xFC, 0xFF, 0x83}, 3,
     {255, 0, 0, 0, 255, 255}},
    {"16-bit 4-4-4 without a blue mask", uncompressedFields(16, 1, 1, 0x0F00, 0x00F0, 0, 0xF000),
     {0x80, 0xF3}, 3, {51, 136, 0}},
    {"16-bit with a 12-bit mask", uncompressedFields(16, 1, 1, 0x0FFF, 0, 0, 0), {0xFF, 0x07},
     3, {127, 0, 0}},
};

TEST(DdsLoader, UncompressedRowsBecomeRgbInFileOrder)
{
    for (const UncompressedCase& c : uncompressedCases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Texture> image = decodeDds(ddsFile(c.fields, c.data));
        ASSERT_NE(image, nullptr);
        EXPECT_FALSE(image->isCompressed());
        EXPECT_EQ(image->getNumComponents(), c.numComponents);
        // A single component means alpha here, not luminance or red: the lone 8-bit alpha mask is
        // the case that yields it.
        EXPECT_EQ(image->getFormat(), GLenum(c.numComponents == 1 ? GL_ALPHA
                                             : c.numComponents == 3 ? GL_RGB : GL_RGBA));
        EXPECT_EQ(dataOf(*image, c.pixels.size()), c.pixels);
    }
}

TEST(DdsLoader, UncompressedDataMissingFromTheFileIsZero)
{
    // 2 x 3 at 24 bits, 8 bytes per row: the file stops inside the second
    // pixel of row 1, so that pixel and row 2 are zero.
    const DdsFields fields = uncompressedFields(24, 2, 3, 0xFF0000, 0xFF00, 0xFF, 0);
    // Row 0 takes 8 bytes with its padding, which leaves 5 for row 1: one full pixel and two bytes
    // of the next. Unlike a partial compressed block, a partial pixel is dropped whole, so 10 and
    // 11 do not appear.
    const std::unique_ptr<Texture> image =
        decodeDds(ddsFile(fields, {1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11}));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(dataOf(*image, 18),
              (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0}));

    // The same rule for masked pixels: the third byte is half of a 16-bit value and is not
    // decoded.
    const std::unique_ptr<Texture> masked =
        decodeDds(ddsFile(uncompressedFields(16, 2, 1, 0xF800, 0x07E0, 0x001F, 0),
                          {0xFF, 0xFF, 0xFF}));
    ASSERT_NE(masked, nullptr);
    EXPECT_EQ(dataOf(*masked, 6), (Bytes{255, 255, 255, 0, 0, 0}));
}

TEST(DdsLoader, MatchesImageMagicksUncompressedFiles)
{
    TempDir dir;
    // An odd width makes ImageMagick's unpadded rows differ from padded ones.
    const std::string opaque = dir.file("opaque.png");
    const std::string alpha = dir.file("alpha.png");
    const std::string square = dir.file("square.png");
    // The fixed seed keeps the plasma image the same from run to run.
    ASSERT_TRUE(runConvert({"-size", "37x21", "-seed", "4", "plasma:fractal", opaque}));
    // The alpha of a pixel is its column divided by the width, so it changes across the row and a
    // misplaced alpha byte or pixel cannot go unnoticed.
    ASSERT_TRUE(runConvert({opaque, "-alpha", "set", "-channel", "A", "-fx", "i/w", "+channel",
                            alpha}));
    ASSERT_TRUE(runConvert({"-size", "32x32", "-seed", "5", "plasma:fractal", square}));

    struct Case {
        const char* name;
        std::string source;
        const char* mipmaps;
        int numComponents;
    };
    const Case cases[] = {
        {"24-bit", opaque, "0", 3},
        {"32-bit with alpha", alpha, "0", 4},
        {"24-bit with mipmaps", square, "6", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(std::string(c.name) + ".dds");
        ASSERT_TRUE(runConvert({c.source, "-define", "dds:compression=none", "-define",
                                std::string("dds:mipmaps=") + c.mipmaps, path}));
        const std::unique_ptr<Texture> image = decodeDds(readBytes(path));
        ASSERT_NE(image, nullptr);
        // Must hold before the comparison below, which uses this count as the stride through the
        // decoded data.
        ASSERT_EQ(image->getNumComponents(), c.numComponents);
        // Only the pixels of level 0 are compared, also for the file with mipmaps, whose further
        // levels follow the main image.
        const size_t pixels = static_cast<size_t>(image->getWidth()) * image->getHeight();
        Bytes peer;
        // The peer data has four bytes per pixel whatever the file holds, hence the index i * 4
        // below against i * numComponents for the loader's data.
        ASSERT_TRUE(decodeWithImageMagick(path, pixels, peer));
        for (size_t i = 0; i < pixels; ++i)
            for (int k = 0; k < c.numComponents; ++k)
                ASSERT_EQ(image->getData()[i * c.numComponents + k], peer[i * 4 + k])
                    << "pixel " << i << " component " << k;
    }
}

TEST(DdsLoader, IsTheDecoderOfDdsFiles)
{
    TempDir dir;
    const Bytes file = ddsFile(compressedFields("DXT5", 8, 8, 1), patternBytes(64, 9));
    // The upper-case ending makes sure that choosing the decoder does not depend on a lower-case
    // file name.
    const std::string path = dir.write("picture.DDS", std::string(file.begin(), file.end()));
    const std::unique_ptr<Texture> image(loadImage(path.c_str()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getFormat(), GLenum(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT));
}

// Changes the bit count alone; masks and flags stay those of the original format, which is how a
// 32-bit file without the alpha flag arises.
DdsFields withBits(DdsFields fields, uint32_t bits)
{
    fields.bits = bits;
    return fields;
}

// Leaves the payload and the other fields alone, so the header can claim far more than the file
// holds.
DdsFields withSize(DdsFields fields, uint32_t width, uint32_t height)
{
    fields.width = width;
    fields.height = height;
    return fields;
}

TEST(DdsLoader, RefusesWhatItCannotDecode)
{
    const DdsFields rgb = uncompressedFields(24, 2, 2, 0xFF0000, 0xFF00, 0xFF, 0);
    // More than the small images need, so a refusal comes from the header and not from a short
    // payload.
    const Bytes pixels = patternBytes(64, 3);
    Bytes wrongMagic = ddsFile(rgb, pixels);
    wrongMagic[3] = 'X';
    const Bytes whole = ddsFile(rgb, pixels);
    // The header is 128 bytes with its signature, so 127 is the longest file that must fail for
    // length. A mask of 0xF0 covers only half of an 8-bit pixel. 0x80000000 is one more than the
    // largest int. The 0x7FFFFFFF square of DXT5 would need 2^29 * 2^29 blocks of 16 bytes, 2^62
    // in all, and adding 3 to such a width before dividing by 4 already overflows an int.
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"wrong signature", wrongMagic},
        {"header cut short", Bytes(whole.begin(), whole.begin() + 127)},
        {"empty file", {}},
        {"unknown FourCC", ddsFile(compressedFields("ATI2", 4, 4, 1), pixels)},
        {"32 bits without the alpha flag", ddsFile(withBits(rgb, 32), pixels)},
        {"12 bits per pixel", ddsFile(withBits(rgb, 12), pixels)},
        {"8 bits without a full mask", ddsFile(uncompressedFields(8, 2, 2, 0xF0, 0, 0, 0), pixels)},
        {"width 0", ddsFile(withSize(rgb, 0, 2), pixels)},
        {"height beyond an int", ddsFile(withSize(rgb, 2, 0x80000000u), pixels)},
        {"image too large to hold", ddsFile(withSize(rgb, 0xFFFFFF, 0xFFFFFF), pixels)},
        {"blocks too large to hold",
         ddsFile(compressedFields("DXT5", 0x7FFFFFFF, 0x7FFFFFFF, 40), pixels)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeDds(c.file), nullptr);
    }
}

// ---- cube maps ----

// Six face slots that start out pointing at a marker image, so that a
// refused file can be seen to leave them alone.
struct Faces {
    Texture* faces[6];
    Faces() { std::fill(faces, faces + 6, &marker); }
    // After a successful load the slots own their images, or are null for absent faces, which
    // delete accepts. The marker is static and must not be deleted.
    ~Faces()
    {
        for (Texture* face : faces)
            if (face != &marker)
                delete face;
    }
    bool untouched() const
    {
        return std::all_of(faces, faces + 6, [](Texture* face) { return face == &marker; });
    }
    // Shared by all Faces objects and recognised by its address alone; its contents do not matter.
    static Texture marker;
};
Texture Faces::marker;

// On success each slot has been overwritten with an image or null. On failure the slots must still
// hold the marker, which untouched() checks.
bool loadCubeMap(const Bytes& bytes, Faces& faces)
{
    return DdsLoader::loadCubeMap(memoryFile(bytes).get(), faces.faces);
}

TEST(DdsLoader, CubeMapFacesFollowEachOtherWithTheirLevels)
{
    // 4 x 4 DXT1 with 3 levels: 8 bytes each, 24 per face; only +X and -Z.
    const DdsFields dxt = cubeMapFields(compressedFields("DXT1", 4, 4, 3), 0x400 | 0x8000);
    // Slots follow the order of the face bits, 0x400 for slot 0 up to 0x8000 for slot 5, but the
    // file stores present faces without gaps. The second 24 bytes therefore belong to slot 5, not
    // slot 1.
    const Bytes blocks = patternBytes(48, 4);
    Faces faces;
    ASSERT_TRUE(loadCubeMap(ddsFile(dxt, blocks), faces));
    for (int i : {1, 2, 3, 4})
        EXPECT_EQ(faces.faces[i], nullptr) << "face " << i;
    ASSERT_NE(faces.faces[0], nullptr);
    ASSERT_NE(faces.faces[5], nullptr);
    EXPECT_TRUE(faces.faces[0]->isCompressed());
    EXPECT_EQ(faces.faces[0]->getFormat(), GLenum(GL_COMPRESSED_RGB_S3TC_DXT1_EXT));
    EXPECT_EQ(dataOf(*faces.faces[0], 24), Bytes(blocks.begin(), blocks.begin() + 24));
    EXPECT_EQ(dataOf(*faces.faces[5], 24), Bytes(blocks.begin() + 24, blocks.end()));

    // 2 x 2 at 24 bits with 2 levels: 2 rows of 8 bytes, then 1 row of 4 that
    // is skipped; face k holds bytes k * 20 onwards.
    const DdsFields rgb =
        cubeMapFields(uncompressedFields(24, 2, 2, 0xFF0000, 0xFF00, 0xFF, 0), 0xFC00);
    DdsFields twoLevels = rgb;
    // The second level is one 3-byte pixel padded to 4. If the loader did not step over it, face 1
    // would start at byte 16 instead of 20 and each later face would drift by 4 more.
    twoLevels.mipmaps = 2;
    const Bytes data = patternBytes(6 * 20, 5);
    Faces six;
    ASSERT_TRUE(loadCubeMap(ddsFile(twoLevels, data), six));
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        ASSERT_NE(six.faces[k], nullptr);
        EXPECT_FALSE(six.faces[k]->isCompressed());
        const unsigned char* row0 = &data[k * 20];
        const unsigned char* row1 = row0 + 8;
        EXPECT_EQ(dataOf(*six.faces[k], 12),
                  (Bytes{row0[2], row0[1], row0[0], row0[5], row0[4], row0[3],
                         row1[2], row1[1], row1[0], row1[5], row1[4], row1[3]}));
    }

    // Faces the file does not hold are zero.
    Faces shortFile;
    // 30 bytes cover face 0 and the first 6 bytes of face 5, whose remaining 18 bytes must be
    // zero.
    ASSERT_TRUE(loadCubeMap(ddsFile(dxt, Bytes(blocks.begin(), blocks.begin() + 30)), shortFile));
    EXPECT_EQ(dataOf(*shortFile.faces[5], 24),
              Bytes(blocks.begin() + 24, blocks.begin() + 30) + Bytes(18, 0));
}

// Replaces both words instead of adding bits, so that a case can take a required flag away.
DdsFields withFlags(DdsFields fields, uint32_t flags, uint32_t caps1)
{
    fields.flags = flags;
    fields.caps1 = caps1;
    return fields;
}

TEST(DdsLoader, RefusesFilesThatAreNoCubeMap)
{
    // A complete cube map with all six faces; the flag cases below each remove one thing from it.
    const DdsFields cube = cubeMapFields(compressedFields("DXT1", 4, 4, 1), 0xFC00);
    DdsFields notCube = cube;
    // Keeps the six face bits but drops 0x200, the bit that marks a cube map.
    notCube.caps2 = 0xFC00;
    const Bytes blocks = patternBytes(48, 6);
    // 0x1006 is 0x1007 without the caps flag 0x1, and 0x1000 is 0x1008 without the complex flag
    // 0x8. The oversized face has 16384 * 16384 blocks of 8 bytes, which is 2^31, just past the
    // largest int.
    const struct {
        const char* name;
        DdsFields fields;
    } cases[] = {
        {"no caps flag", withFlags(cube, 0x1006, 0x1008)},
        {"not complex", withFlags(cube, 0x1007, 0x1000)},
        {"no cube-map caps", notCube},
        {"unknown FourCC", cubeMapFields(compressedFields("DXT2", 4, 4, 1), 0xFC00)},
        {"no defined uncompressed decoding",
         cubeMapFields(uncompressedFields(32, 4, 4, 0xFF0000, 0xFF00, 0xFF, 0), 0xFC00)},
        {"faces too large to hold", cubeMapFields(compressedFields("DXT1", 0x10000, 0x10000, 1),
                                                  0xFC00)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Faces faces;
        EXPECT_FALSE(loadCubeMap(ddsFile(c.fields, blocks), faces));
        // A false result is not enough: no slot may have been cleared or filled before the
        // refusal.
        EXPECT_TRUE(faces.untouched());
    }
}

// ---- volumes ----

DdsFields volumeFields(DdsFields fields, uint32_t depth)
{
    // A volume needs both the depth flag 0x800000 and a depth above 0; the refusal test leaves out
    // one or the other.
    fields.flags |= 0x800000;
    fields.depth = depth;
    return fields;
}

struct Volume {
    int width = 0, height = 0, depth = 0, numComponents = 0;
    unsigned char* voxels = nullptr;
    // The loader hands over a buffer that is released with free, not delete. A Volume owns it, so
    // it is passed by reference and not copied; after a refusal the pointer is null, which free
    // accepts.
    ~Volume() { free(voxels); }
    Bytes bytes() const
    {
        // The cast comes first so that the whole product is computed as size_t.
        return Bytes(voxels, voxels + static_cast<size_t>(width) * height * depth * numComponents);
    }
};

bool loadVolume(const Bytes& bytes, Volume& volume)
{
    // Overwrites the pointer without freeing an earlier buffer, so use a new Volume for each load.
    volume.voxels = DdsLoader::loadVolume(memoryFile(bytes).get(), volume.width, volume.height,
                                          volume.depth, volume.numComponents);
    return volume.voxels != nullptr;
}

TEST(DdsLoader, VolumesHoldEverySliceInFileOrder)
{
    // 2 x 1 x 3 at 24 bits: one padded row of 8 bytes per slice.
    const DdsFields rgb = volumeFields(uncompressedFields(24, 2, 1, 0xFF0000, 0xFF00, 0xFF, 0), 3);
    const Bytes rows{1, 2, 3, 4, 5, 6, 99, 99, 7, 8, 9, 10, 11, 12, 99, 99,
                     13, 14, 15, 16, 17, 18, 99, 99};
    Volume volume;
    ASSERT_TRUE(loadVolume(ddsFile(rgb, rows), volume));
    EXPECT_EQ(volume.width, 2);
    EXPECT_EQ(volume.height, 1);
    EXPECT_EQ(volume.depth, 3);
    EXPECT_EQ(volume.numComponents, 3);
    EXPECT_EQ(volume.bytes(),
              (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}));

    // The 2D reading of the same file gives its first slice.
    const std::unique_ptr<Texture> slice = decodeDds(ddsFile(rgb, rows));
    ASSERT_NE(slice, nullptr);
    EXPECT_EQ(dataOf(*slice, 6), (Bytes{3, 2, 1, 6, 5, 4}));

    // Slices the file does not hold are zero.
    Volume cut;
    // 11 bytes are the whole padded row of slice 0 and the first pixel of slice 1; the second
    // pixel of slice 1 and all of slice 2 are zero.
    ASSERT_TRUE(loadVolume(ddsFile(rgb, Bytes(rows.begin(), rows.begin() + 11)), cut));
    EXPECT_EQ(cut.bytes(), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 0, 0, 0}) + Bytes(6, 0));
}

TEST(DdsLoader, VolumeVoxelForms)
{
    // With both an 8-bit red and an alpha mask a volume takes alpha and yields one component,
    // whereas the 2D reading takes red and yields three. Both orders are pinned by these tables,
    // so the two paths cannot simply share one mask test. In these cases each slice is a single
    // row padded to 4 bytes.
    const struct {
        const char* name;
        DdsFields fields;
        Bytes data;
        int numComponents;
        Bytes voxels;
    } cases[] = {
        {"32-bit with alpha",
         volumeFields(withAlphaFlag(uncompressedFields(32, 1, 1, 0xFF0000, 0xFF00, 0xFF,
                                                       0xFF000000)), 2),
         {1, 2, 3, 4, 5, 6, 7, 8}, 4, {3, 2, 1, 4, 7, 6, 5, 8}},
        {"8-bit alpha mask, tested before red",
         volumeFields(uncompressedFields(8, 2, 1, 0xFF, 0, 0, 0xFF), 2),
         {10, 20, 99, 99, 30, 40, 99, 99}, 1, {10, 20, 30, 40}},
        {"8-bit blue mask", volumeFields(uncompressedFields(8, 1, 1, 0, 0, 0xFF, 0), 2),
         {10, 99, 99, 99, 20, 99, 99, 99}, 3, {0, 0, 10, 0, 0, 20}},
        {"16-bit 5-6-5", volumeFields(uncompressedFields(16, 1, 1, 0xF800, 0x07E0, 0x001F, 0), 2),
         {0x10, 0x84, 99, 99, 0xFF, 0xFF, 99, 99}, 3, {131, 129, 131, 255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Volume volume;
        ASSERT_TRUE(loadVolume(ddsFile(c.fields, c.data), volume));
        EXPECT_EQ(volume.numComponents, c.numComponents);
        EXPECT_EQ(volume.bytes(), c.voxels);
    }
}

TEST(DdsLoader, RefusesFilesThatAreNoUncompressedVolume)
{
    const DdsFields rgb = uncompressedFields(24, 2, 2, 0xFF0000, 0xFF00, 0xFF, 0);
    const Bytes data = patternBytes(64, 7);
    // The two oversized cases fail in different ways. 0x10000 cubed is 2^48 voxels, a product that
    // wraps to 0 in 32 bits. With a width of 1 each row is tiny, but 0x7FFFFFFF * 0x7FFFFFFF rows
    // of 4 padded bytes exceed even a signed 64-bit count.
    const struct {
        const char* name;
        DdsFields fields;
    } cases[] = {
        {"no depth flag", rgb},
        {"depth 0", volumeFields(rgb, 0)},
        {"compressed", volumeFields(compressedFields("DXT1", 4, 4, 1), 2)},
        {"no defined decoding", volumeFields(withBits(rgb, 32), 2)},
        {"voxels too many to hold", volumeFields(withSize(rgb, 0x10000, 0x10000), 0x10000)},
        {"rows too many to hold", volumeFields(withSize(rgb, 1, 0x7FFFFFFF), 0x7FFFFFFF)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Volume volume;
        EXPECT_FALSE(loadVolume(ddsFile(c.fields, data), volume));
    }
}

} // namespace
