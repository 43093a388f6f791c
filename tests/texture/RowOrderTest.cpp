// Which row of each format's images is the top of the picture, and the flip
// that makes an image bottom row first: row by row for pixels, block rows
// and the rows inside blocks for BC1 to BC5, whose flipped blocks the
// driver must decode to the unflipped picture upside down.

#include "image/RowOrder.h"

#include "glext/EntryPoints.h"
#include "tests/support/TempDir.h"
#include "tests/image/DdsFile.h"
#include "tests/image/KtxFile.h"
#include "tests/texture/TextureReadback.h"
#include "image/KtxLoader.h"
#include "image/Texture.h"
#include "image/TextureLoader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

// Goes through loadImage by file path, the way a program opens pictures, so the loader is picked
// inside that call. The returned pointer is null when nothing could be loaded, and callers must
// check it before use.
std::unique_ptr<Texture> loadFile(const TempDir& dir, const std::string& name, const Bytes& bytes)
{
    return std::unique_ptr<Texture>(loadImage(dir.write(name, bytes).c_str()));
}

// Gives the bytes straight to KtxLoader without a file on disk. The temporary from memoryFile
// lives until the end of the full expression, so it outlasts the load call but nothing after it.
std::unique_ptr<Texture> decodeKtx(const Bytes& bytes)
{
    KtxLoader loader;
    return std::unique_ptr<Texture>(loader.load(memoryFile(bytes).get()));
}

// Red, green, blue and white as four RGB texels, 12 bytes. The row order test reads only the order
// flag of the pictures made from them.
const Bytes twoByTwo = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};

// The empty line ends the header and the resolution line follows it. The 16 bytes after that are 2
// x 2 texels of 4 bytes each, and as no row starts with 2, 2 they are not taken for run-length
// coded rows.
Bytes radiance(const std::string& resolution)
{
    const std::string text = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + resolution + "\n";
    return Bytes(text.begin(), text.end()) + Bytes(16, 128);
}

// A 2 x 2 true-colour TGA with the descriptor (0x20: stored top row first).
Bytes targa(unsigned char descriptor)
{
    // An 18-byte header: image type 2 (uncompressed true colour), width 2 and height 2 as
    // little-endian pairs, 24 bits a pixel, then the descriptor as the last byte. The 12 bytes
    // added below are 2 x 2 x 3.
    Bytes file = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 24, descriptor};
    return file + Bytes(12, 7);
}

// The table is built completely before the first image is loaded, so all its files exist side by
// side in one directory. Each entry therefore needs a file name of its own; a repeated name would
// make two cases load the same file.
TEST(RowOrder, EveryFormatSaysWhichRowIsTheTop)
{
    TempDir dir;
    const KtxFields rgba8 = ktxPixelFields(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1, 4, 4, 2, 1);
    const std::vector<Bytes> ktxLevels = patternLevels(rgba8, 1, 1, 4, 1);
    // Only the key/value data and the byte order differ between the KTX cases. A big-endian file
    // needs its entries built big endian too, since their lengths are stored in the file's byte
    // order.
    const auto ktx = [&](const Bytes& keyValue, bool bigEndian = false) {
        return ktxFile(rgba8, ktxLevels, bigEndian, keyValue);
    };
    const Ktx2Fields rgba8v2 = ktx2Fields(37, 4, 2, 1);
    // Works on a copy of the shared fields, so the key/value data of one case cannot reach the
    // next.
    const auto ktx2 = [&](const Bytes& keyValue) {
        Ktx2Fields fields = rgba8v2;
        fields.keyValue = keyValue;
        return ktx2File(fields, patternLevels(fields, 1, 1, 4, 1));
    };
    // The entry itself says T=u. A loader that used it in spite of its bad length would report
    // bottom first, so the expected true shows that the entry is ignored and the default applies.
    Bytes beyondTheData = ktxKeyValue("KTXorientation", "S=r,T=u");
    beyondTheData[0] = 0x40; // claims more than the key/value data holds
    // topRowFirst describes the loaded image, not the stored file: PNG and JPEG store the top row
    // first but are expected bottom first, and both TGA descriptors and both HDR directions give
    // one answer each. For KTX and KTX2 the orientation entry decides: d or no entry means top
    // first, u means bottom first.
    const struct {
        const char* name;
        std::string file;
        bool topRowFirst;
    } cases[] = {
        {"TGA stored bottom first", dir.write("bottom.tga", targa(0)), false},
        {"TGA stored top first", dir.write("top.tga", targa(0x20)), false},
        {"BMP", writePicture(dir, "picture.bmp", 2, 2, 3, twoByTwo), false},
        {"PNG", writePicture(dir, "picture.png", 2, 2, 3, twoByTwo), false},
        {"JPEG", writePicture(dir, "picture.jpg", 2, 2, 3, twoByTwo), false},
        {"DDS 24-bit", dir.write("plain.dds", ddsFile(uncompressedFields(24, 2, 2, 0xFF0000, 0xFF00, 0xFF, 0),
                                                      patternBytes(16, 1))),
         true},
        {"DDS DXT1", dir.write("dxt1.dds", ddsFile(compressedFields("DXT1", 4, 4, 1), patternBytes(8, 1))), true},
        {"HDR -Y", dir.write("down.hdr", radiance("-Y 2 +X 2")), true},
        {"HDR +Y", dir.write("up.hdr", radiance("+Y 2 +X 2")), true},
        {"KTX without orientation", dir.write("plain.ktx", ktx({})), true},
        {"KTX S=r,T=d", dir.write("down.ktx", ktx(ktxKeyValue("KTXorientation", "S=r,T=d"))), true},
        {"KTX S=r,T=u", dir.write("up.ktx", ktx(ktxKeyValue("KTXorientation", "S=r,T=u"))), false},
        {"KTX S=r,T=u after another key, big endian",
         dir.write("upbig.ktx", ktx(ktxKeyValue("KTXwriter", "test", true)
                                        + ktxKeyValue("KTXorientation", "S=r,T=u,R=i", true),
                                    true)),
         false},
        {"KTX orientation entry past its data", dir.write("damaged.ktx", ktx(beyondTheData)), true},
        {"KTX2 without orientation", dir.write("plain.ktx2", ktx2({})), true},
        {"KTX2 rd", dir.write("down.ktx2", ktx2(ktxKeyValue("KTXorientation", "rd"))), true},
        {"KTX2 ru", dir.write("up.ktx2", ktx2(ktxKeyValue("KTXorientation", "ru"))), false},
        {"KTX2 ru after another key",
         dir.write("second.ktx2", ktx2(ktxKeyValue("KTXwriter", "test") + ktxKeyValue("KTXorientation", "ru"))),
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Texture> image(loadImage(c.file.c_str()));
        // A null image has to end the test here, because the next line dereferences it.
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->isTopRowFirst(), c.topRowFirst);
    }
}

// ---- flipping pixels ----

// Rows of rowBytes reversed within each slice of rows rows.
Bytes mirrored(const Bytes& bytes, size_t rowBytes, size_t rows)
{
    // Works out the expected result without the code under test. The size must be a whole number
    // of slices, or the last copy would run past the end, and neither rowBytes nor rows may be 0,
    // as their product is the loop step. With 12 bytes, rowBytes 3 and rows 2, the slices start at
    // 0 and 6, and output row 0 comes from offset 3.
    Bytes out(bytes.size());
    for (size_t slice = 0; slice < bytes.size(); slice += rowBytes * rows)
        for (size_t row = 0; row < rows; ++row)
            memcpy(&out[slice + row * rowBytes], &bytes[slice + (rows - 1 - row) * rowBytes], rowBytes);
    return out;
}

Bytes allBytes(const Texture& image)
{
    // GPU-ready images report their own data size; for the others it is bytes per line times
    // height. The static cast is unchecked and relies on isGpuReady being true only for a
    // CompressedTexture.
    const size_t size = image.isGpuReady() ? static_cast<const CompressedTexture&>(image).getDataSize()
                                           : size_t(image.getBytesPerLine()) * image.getHeight();
    return Bytes(image.getData(), image.getData() + size);
}

// The DDS image starts top first and the PNG bottom first, so flips in both directions are
// covered.
TEST(RowOrder, EightBitImagesFlipRowByRow)
{
    TempDir dir;
    // 5 x 3 RGB rows of 15 bytes, stored padded in the DDS file.
    const std::unique_ptr<Texture> dds =
        loadFile(dir, "odd.dds", ddsFile(uncompressedFields(24, 5, 3, 0xFF0000, 0xFF00, 0xFF, 0), patternBytes(48, 2)));
    ASSERT_NE(dds, nullptr);
    ASSERT_TRUE(dds->isTopRowFirst());
    // The flip changes the image in place, so the original bytes have to be copied first.
    const Bytes before = allBytes(*dds);
    EXPECT_TRUE(canFlipRows(*dds));
    EXPECT_TRUE(flipToBottomRowFirst(*dds));
    EXPECT_FALSE(dds->isTopRowFirst());
    // With three rows, rows 0 and 2 change places and row 1 stays where it is.
    EXPECT_EQ(allBytes(*dds), mirrored(before, 15, 3));
    // Already bottom first: nothing to do.
    EXPECT_TRUE(flipToBottomRowFirst(*dds));
    // A second flip would have brought back the original bytes, so comparing with the
    // once-mirrored ones shows that the repeated call moved nothing.
    EXPECT_EQ(allBytes(*dds), mirrored(before, 15, 3));

    // A bottom-first image turned to top first and back.
    const std::unique_ptr<Texture> png(loadImage(writePicture(dir, "grey.png", 3, 4, 1, patternBytes(12, 3)).c_str()));
    ASSERT_NE(png, nullptr);
    const Bytes bottomFirst = allBytes(*png);
    // flipRows turns the image over whichever way it stands and the flag follows, while
    // flipToBottomRowFirst acts only on a top-first image.
    EXPECT_TRUE(flipRows(*png));
    EXPECT_TRUE(png->isTopRowFirst());
    EXPECT_EQ(allBytes(*png), mirrored(bottomFirst, 3, 4));
    EXPECT_TRUE(flipToBottomRowFirst(*png));
    EXPECT_EQ(allBytes(*png), bottomFirst);
}

// Every level, layer, face and depth slice of uncompressed GPU-ready
// pixels, each turned over on its own.
TEST(RowOrder, GpuReadyPixelsFlipInEveryLevelLayerFaceAndSlice)
{
    // Three levels of 8 bytes a pixel: 8 x 4, 4 x 2 and 2 x 1. The last has a single row, which a
    // flip must leave unchanged.
    const KtxFields half = ktxPixelFields(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 2, 8, 8, 4, 3);
    // Levels of 5 x 3 and 2 x 1 at 3 bytes a pixel, so the rows are 15 and 6 bytes long, neither a
    // multiple of 4.
    const KtxFields rgb8 = ktxPixelFields(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 1, 3, 5, 3, 2);
    const struct {
        const char* name;
        KtxFields fields;
    } cases[] = {
        {"RGBA16F with levels", half},
        {"RGB8, odd rows", rgb8},
        {"array", with(half, [](KtxFields& f) { f.arrayElements = 3; })},
        {"cube map", with(sized(half, 4, 4, 3), [](KtxFields& f) { f.faces = 6; })},
        {"volume", with(rgb8, [](KtxFields& f) { f.depth = 4; })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Bytes> levels = patternLevels(c.fields, 1, 1, c.fields.pixelBytes, 5);
        const std::unique_ptr<Texture> image = decodeKtx(ktxFile(c.fields, levels));
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(canFlipRows(*image));
        ASSERT_TRUE(flipToBottomRowFirst(*image));
        EXPECT_FALSE(image->isTopRowFirst());
        for (int level = 0; level < image->getLevels(); ++level) {
            const size_t width = std::max<size_t>(c.fields.width >> level, 1);
            const size_t height = std::max<size_t>(c.fields.height >> level, 1);
            // Layers, faces and depth slices follow one another within a level, so one call to
            // mirrored covers them all. Level 0 of the volume has 15-byte rows and 3 rows, which
            // makes 4 slices of 45 bytes, each reversed separately.
            EXPECT_EQ(levelBytes(*image, level),
                      mirrored(levels[size_t(level)], width * c.fields.pixelBytes, height))
                << "level " << level;
        }
    }
}

// Blocks that cannot be reordered, and BC levels whose height leaves a
// row of blocks part-filled, are left as they are and say so.
TEST(RowOrder, WhatCannotBeFlippedIsLeftAsItIs)
{
    // 8 x 6 in blocks of 4 rows is one full row of blocks and one half filled, so a mirrored
    // picture would need texel rows moved from one block to another. 8 x 12 fits by itself, but
    // its second level is 4 x 6, and one such level rules out the whole image.
    const struct {
        const char* name;
        GLenum format;
        uint32_t width, height, levels;
        int blockWidth;
        size_t blockBytes;
    } cases[] = {
        {"BC7", GL_COMPRESSED_RGBA_BPTC_UNORM, 8, 8, 4, 4, 16},
        {"BC6H", GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 8, 8, 1, 4, 16},
        {"ETC2 RGB8", GL_COMPRESSED_RGB8_ETC2, 8, 8, 4, 4, 8},
        {"EAC R11", GL_COMPRESSED_R11_EAC, 8, 8, 1, 4, 8},
        {"ASTC 6x6", GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 12, 12, 1, 6, 16},
        {"BC1 of 8 x 6", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8, 6, 1, 4, 8},
        {"BC3 of 8 x 12 with a level of 4 x 6", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 8, 12, 2, 4, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const KtxFields fields = ktxBlockFields(c.format, c.width, c.height, c.levels);
        const std::unique_ptr<Texture> image =
            decodeKtx(ktxFile(fields, patternLevels(fields, c.blockWidth, c.blockWidth, c.blockBytes, 9)));
        ASSERT_NE(image, nullptr);
        const Bytes before = allBytes(*image);
        EXPECT_FALSE(canFlipRows(*image));
        EXPECT_FALSE(flipRows(*image));
        EXPECT_FALSE(flipToBottomRowFirst(*image));
        EXPECT_TRUE(image->isTopRowFirst());
        // Level 0 of the 8 x 12 case could have been flipped alone. Unchanged bytes show that
        // refusal comes before any level is touched, so an image is never left half flipped.
        EXPECT_EQ(allBytes(*image), before);
    }
    // Nothing to flip without data.
    Texture empty;
    EXPECT_FALSE(canFlipRows(empty));
}

// ---- flipping blocks, checked on the driver ----

// The level of the texture bound to GL_TEXTURE_2D as the driver decodes
// it, four floats a texel.
Bytes decodedLevel(int level)
{
    // The size is asked of the driver, not of the image, so a level uploaded with wrong dimensions
    // shows up as a wrong byte count. A texel takes 16 bytes, four floats of 4.
    const int width = levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH);
    const int height = levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT);
    return readBackLevel(GL_TEXTURE_2D, level, describePixelFormat(GL_RGBA32F, GL_RGBA, GL_FLOAT),
                         size_t(width) * size_t(height) * 16);
}

// Each call uploads into a texture of its own, so the pictures before and after a flip are decoded
// independently. The texture object must stay alive until the last level is read.
std::vector<Bytes> decodedLevels(Texture& image)
{
    ReadbackTexture texture(GL_TEXTURE_2D);
    image.upload(GL_TEXTURE_2D, true);
    std::vector<Bytes> levels;
    for (int level = 0; level < image.getLevels(); ++level)
        levels.push_back(decodedLevel(level));
    return levels;
}

// Every bit pattern is a valid BC1 to BC5 block, so pattern bytes give
// blocks of every kind of endpoint order and index. The sizes reach levels
// of whole rows of blocks and levels of 2 and 1 rows inside one.
TEST(RowOrder, FlippedBcBlocksDecodeToTheMirroredPicture)
{
    // The 16-byte formats hold two 8-byte halves, alpha and colour or two channels, and a flip has
    // to turn over both. The signed formats are read back as floats, which keep their negative
    // values.
    const struct {
        const char* name;
        GLenum format;
        size_t blockBytes;
    } formats[] = {
        {"BC1", GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 8},
        {"BC1 with alpha", GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8},
        {"BC2", GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 16},
        {"BC3", GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16},
        {"BC4", GL_COMPRESSED_RED_RGTC1, 8},
        {"BC4 signed", GL_COMPRESSED_SIGNED_RED_RGTC1, 8},
        {"BC5", GL_COMPRESSED_RG_RGTC2, 16},
        {"BC5 signed", GL_COMPRESSED_SIGNED_RG_RGTC2, 16},
    };
    // 16 x 8 goes down through 8 x 4 and 4 x 2 to 2 x 1; 8 x 16 through 4 x 8, 2 x 4 and 1 x 2 to
    // 1 x 1. In 12 x 3 only rows 0 to 2 of each block belong to the picture, so rows 0 and 2 swap
    // and the unused fourth row must not come into view.
    const struct {
        uint32_t width, height, levels;
    } shapes[] = {{16, 8, 4}, {8, 16, 5}, {12, 3, 1}};
    for (const auto& f : formats) {
        for (const auto& shape : shapes) {
            SCOPED_TRACE(std::string(f.name) + " " + std::to_string(shape.width) + " x "
                         + std::to_string(shape.height));
            const KtxFields fields = ktxBlockFields(f.format, shape.width, shape.height, shape.levels);
            const std::unique_ptr<Texture> image =
                decodeKtx(ktxFile(fields, patternLevels(fields, 4, 4, f.blockBytes, 11)));
            ASSERT_NE(image, nullptr);
            const std::vector<Bytes> before = decodedLevels(*image);
            ASSERT_TRUE(canFlipRows(*image));
            ASSERT_TRUE(flipToBottomRowFirst(*image));
            const std::vector<Bytes> after = decodedLevels(*image);
            // Without this check, two uploads that failed in the same way could be taken for
            // matching pictures.
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            ASSERT_EQ(after.size(), before.size());
            for (size_t level = 0; level < before.size(); ++level) {
                const size_t width = std::max<size_t>(shape.width >> level, 1);
                const size_t height = std::max<size_t>(shape.height >> level, 1);
                // Guards the call to mirrored, which needs exactly height rows of width x 16
                // bytes.
                ASSERT_EQ(before[level].size(), width * height * 16);
                // Decoded texels are compared, not blocks, since what counts is the picture the
                // driver makes of them. Level 0 of 16 x 8 is 8 rows of 256 bytes.
                EXPECT_EQ(after[level], mirrored(before[level], width * 16, height)) << "level " << level;
            }
        }
    }
}

} // namespace
