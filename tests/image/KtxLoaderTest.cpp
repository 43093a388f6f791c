/*
 * Checks the KTX 1 loader on files built in memory, on damaged files and on files astcenc writes.
 * For the built ones, fields and pattern levels become file bytes through ktxFile, decodeKtx turns
 * these into a texture, and the result is compared with the levels that went in. The refusal cases
 * start from one good file and change a field or the length. The astcenc cases take their expected
 * blocks and pixels from the tool's own output, so they need it and ImageMagick to run. The last
 * case goes through loadImage, to show that the file extension leads to this loader.
 */
#include "image/KtxLoader.h"

#include "system/Bytes.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/image/DdsFile.h"
#include "tests/image/KtxFile.h"
#include "image/TextureLoader.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace demokit::internal;

namespace {

// Each call uses a loader of its own, so nothing a loader might keep passes from one case to the
// next. A caller that passes message can print the reason when the result is null.
std::unique_ptr<Texture> decodeKtx(const Bytes& bytes, std::string* message = nullptr)
{
    KtxLoader loader;
    return decodeWith(loader, bytes, message);
}

// The cast is unchecked: image must really be a CompressedTexture, as the loader's results are
// here even for plain pixels. The reference is good only as long as the image lives.
const CompressedTexture& gpu(const Texture& image)
{
    return static_cast<const CompressedTexture&>(image);
}

// The fields' levels, in blocks of blockWidth x blockHeight pixels of bytes
// each (1 x 1 for pixels).
struct ShapeCase {
    // Shown in the failure trace together with the byte order.
    const char* name;
    KtxFields fields;
    int blockWidth;
    int blockHeight;
    // Of one block, or of one pixel when the block is 1 x 1. The fields cannot supply it for
    // blocks, since their pixelBytes is 0 there.
    size_t bytes;
    GLenum internalFormat; // of the image: the linear twin for sRGB
    // The only expectation that separates "sRGB8 alpha" from "RGBA8 with levels": both expect
    // GL_RGBA8, and just the first must be marked sRGB.
    bool srgb;
};

// Levels of uncompressed pixels.
std::vector<Bytes> makeLevels(const KtxFields& fields)
{
    // Works only for fields with a pixelBytes above 0; block fields need patternLevels with their
    // block size.
    return patternLevels(fields, 1, 1, fields.pixelBytes, 3);
}

std::vector<ShapeCase> shapeCases()
{
    // Four levels are the whole chain: 8 x 4, 4 x 2, 2 x 1, 1 x 1.
    const KtxFields rgba8 = ktxPixelFields(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1, 4, 8, 4, 4);
    // 5 x 3 RGB rows of 15 bytes are padded to 16 in the file.
    const KtxFields rgb8 = ktxPixelFields(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 1, 3, 5, 3, 3);
    // A glTypeSize of 2 makes the big-endian file swap each half float by itself, four swaps in a
    // pixel of 8 bytes.
    const KtxFields half = ktxPixelFields(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 2, 8, 4, 4, 3);
    // The three channels share one 32-bit unit, so glTypeSize is 4 and the swap covers the whole
    // pixel.
    const KtxFields packed = ktxPixelFields(GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 4, 4, 3, 2, 2);
    // Both levels have padded rows: 2 RGB pixels are 6 bytes stored as 8, and 1 pixel is 3 bytes
    // stored as 4.
    const KtxFields cube = with(rgb8, [](KtxFields& f) { f.width = f.height = 2; f.faces = 6; f.levels = 2; });
    const KtxFields array = with(rgba8, [](KtxFields& f) { f.arrayElements = 3; });
    const KtxFields cubeArray = with(cube, [](KtxFields& f) { f.arrayElements = 2; });
    // Depth shrinks along with the other sizes: 5 x 3 x 5, 2 x 1 x 2, 1 x 1 x 1.
    const KtxFields volume = with(rgb8, [](KtxFields& f) { f.depth = 5; });
    // A height of 0 marks a 1D texture; the image is expected to have a height of 1.
    const KtxFields line = with(rgba8, [](KtxFields& f) { f.height = 0; f.levels = 4; });
    // The levels 4 x 2, 2 x 1 and 1 x 1 are smaller than a block but still take a whole one of 16
    // bytes.
    const KtxFields bc7 = ktxBlockFields(GL_COMPRESSED_RGBA_BPTC_UNORM, 16, 8, 5);
    const KtxFields astc = ktxBlockFields(GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 8, 8, 4);
    return {
        {"RGBA8 with levels", rgba8, 1, 1, 4, GL_RGBA8, false},
        {"RGB8 rows padded", rgb8, 1, 1, 3, GL_RGB8, false},
        {"sRGB8 alpha", with(rgba8, [](KtxFields& f) { f.glInternalFormat = GL_SRGB8_ALPHA8; }), 1, 1, 4, GL_RGBA8,
         true},
        {"RGBA16F", half, 1, 1, 8, GL_RGBA16F, false},
        {"R11F_G11F_B10F", packed, 1, 1, 4, GL_R11F_G11F_B10F, false},
        {"cube map", cube, 1, 1, 3, GL_RGB8, false},
        {"array", array, 1, 1, 4, GL_RGBA8, false},
        {"cube-map array", cubeArray, 1, 1, 3, GL_RGB8, false},
        {"volume", volume, 1, 1, 3, GL_RGB8, false},
        {"1D", line, 1, 1, 4, GL_RGBA8, false},
        {"BC7 with levels", bc7, 4, 4, 16, GL_COMPRESSED_RGBA_BPTC_UNORM, false},
        {"ASTC 4x4 sRGB", astc, 4, 4, 16, GL_COMPRESSED_RGBA_ASTC_4x4_KHR, true},
    };
}

// The key/value entry is a count of 12 followed by 12 bytes: nine letters of key, a zero and two
// of value. With the count that makes 16, a multiple of 4, so it needs no padding.
TEST(KtxLoader, EveryLevelLayerAndFaceLandsInPlaceInBothByteOrders)
{
    for (const ShapeCase& c : shapeCases()) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (bigEndian ? ", big endian" : ", little endian"));
            // Key/value data before the levels must be skipped.
            const Bytes keyValue = {12, 0, 0, 0, 'K', 'T', 'X', 'o', 'r', 'i', 'e', 'n', 't', 0, 'r', 'd'};
            const std::vector<Bytes> levels = patternLevels(c.fields, c.blockWidth, c.blockHeight, c.bytes, 3);
            std::string message;
            const auto image = decodeKtx(ktxFile(c.fields, levels, bigEndian, keyValue), &message);
            // Must stop the test here, since the image is dereferenced below.
            ASSERT_NE(image, nullptr) << message;
            EXPECT_EQ(message, "");
            expectGpuImage(*image, c.internalFormat, c.srgb, shapeOf(c.fields), levels);
        }
    }
}

TEST(KtxLoader, NoStoredLevelsGivesOneLevel)
{
    // The header says 0 levels, yet makeLevels still gives one, so the file holds the data of the
    // base level.
    const KtxFields fields = ktxPixelFields(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1, 4, 4, 4, 0);
    const auto image = decodeKtx(ktxFile(fields, makeLevels(fields)));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getLevels(), 1);
}

// Each field damaged in turn: null, and a message naming what.
TEST(KtxLoader, DamagedFilesAreRefusedWithTheirReason)
{
    // The messages below follow from this layout: a header of 64 bytes, the size of level 0 at 64,
    // its 8 * 4 * 4 = 128 bytes from 68, the size of level 1 at 196 and its 4 * 2 * 4 = 32 bytes
    // from 200.
    const KtxFields rgba8 = ktxPixelFields(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1, 4, 8, 4, 2);
    const std::vector<Bytes> levels = makeLevels(rgba8);
    const Bytes good = ktxFile(rgba8, levels);
    // Patches a copy, so every case starts from the undamaged file. The value is stored little
    // endian because good was written in that order.
    const auto field = [&](size_t offset, uint32_t value) {
        Bytes bytes = good;
        storeLE32(bytes.data() + offset, value);
        return bytes;
    };
    KtxLoader loader;
    // Each row pairs damaged bytes with a part of the expected message. An 8 x 4 picture has at
    // most 4 levels, so 5 are refused. Cutting at 64 + 4 + 128 = 196 ends the file just where the
    // size of level 1 would start, while cutShort leaves 31 of its 32 bytes. Rows that need
    // several fields changed, or a change before writing, build a new file instead of patching.
    expectRefusals(loader, {
        {"shorter than the header", Bytes(good.begin(), good.begin() + 40), "shorter than its header"},
        {"identifier", field(4, 0x31315859), "no KTX 1.1 identifier"},
        {"endianness", field(12, 0x01010101), "endianness field"},
        {"unknown format", field(28, 0x1234), "unknown format (glInternalFormat 0x1234"},
        {"compressed format named with a type", ktxFile(with(rgba8, [](KtxFields& f) {
             f.glInternalFormat = GL_COMPRESSED_RGBA_BPTC_UNORM; }), levels), "unknown format"},
        {"type size", field(20, 3), "glTypeSize 3"},
        {"faces", field(52, 2), "2 faces"},
        {"cube not square", field(52, 6), "not square"},
        {"volume array", ktxFile(with(rgba8, [](KtxFields& f) { f.depth = 2; f.arrayElements = 2; }), levels),
         "a volume cannot be an array"},
        {"levels beyond the chain", field(56, 5), "5 mipmap levels for 8 x 4 x 1"},
        {"width too large", field(36, 0x80000000u), "size 2147483648"},
        {"array elements overflow", field(48, 0xFFFFFFFFu), "4294967295 array elements"},
        {"array elements beyond the data", field(48, 0x40000000u), "level 0: imageSize 128"},
        {"imageSize disagrees", field(64, 127), "level 0: imageSize 127, but 128 bytes"},
        {"key/value data beyond the file", field(60, 0x7FFFFFF0u), "ends before the size of level 0"},
        {"cut short", cutShort(good), "level 1 needs 32 bytes, the file holds 31"},
        {"no second level", Bytes(good.begin(), good.begin() + 64 + 4 + 128), "ends before the size of level 1"},
    }, "KTX data read from memory: ");
}

TEST(KtxLoader, HonoursTheDecodeLimit)
{
    // The size passed below is that of the pixels alone, 16384 bytes, without the header and the
    // size field the file adds.
    const KtxFields fields = ktxPixelFields(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1, 4, 64, 64, 1);
    KtxLoader loader;
    expectDecodeLimit(loader, ktxFile(fields, makeLevels(fields)), 64 * 64 * 4);
}

// astcenc writes KTX 1 files itself: its ASTC blocks (the same as in its
// .astc file, after the 16-byte header) and its decoded pixels, whose RGB
// rows it stores without padding.
TEST(KtxLoader, ReadsTheFilesAstcencWrites)
{
    TempDir dir;
    const std::string source = dir.file("source.png");
    // Neither side is a multiple of 6, so the 4 x 3 blocks include partly covered ones. An RGB row
    // is 63 bytes, which would show if the loader expected padding to 64.
    ASSERT_TRUE(runConvert({"-size", "21x13", "-seed", "3", "plasma:fractal", source}));
    const std::string astc = dir.file("blocks.astc");
    const std::string ktx = dir.file("blocks.ktx");
    const std::string decoded = dir.file("decoded.ktx");
    const std::string decodedPng = dir.file("decoded.png");
    // The order matters: both -dl runs read the blocks.astc that the first run writes. Decoding
    // the same blocks to KTX and to PNG gives two files with the same pixels to compare.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"astcenc", "-cl", source, astc, "6x6", "-medium"},
             {"astcenc", "-cl", source, ktx, "6x6", "-medium"},
             {"astcenc", "-dl", astc, decoded},
             {"astcenc", "-dl", astc, decodedPng}}) {
        const ProcessResult run = runProcess(args);
        ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    }

    std::string message;
    const auto blocksImage = decodeKtx(readBytes(ktx), &message);
    ASSERT_NE(blocksImage, nullptr) << message;
    EXPECT_EQ(gpu(*blocksImage).getGpuFormat().internalFormat, GLenum(GL_COMPRESSED_RGBA_ASTC_6x6_KHR));
    EXPECT_EQ(blocksImage->getWidth(), 21);
    EXPECT_EQ(blocksImage->getHeight(), 13);
    const Bytes astcFile = readBytes(astc);
    EXPECT_EQ(levelBytes(*blocksImage, 0), Bytes(astcFile.begin() + 16, astcFile.end()));

    const auto pixelsImage = decodeKtx(readBytes(decoded), &message);
    ASSERT_NE(pixelsImage, nullptr) << message;
    PeerImage peer;
    ASSERT_TRUE(decodeWithStb(decodedPng, peer));
    // The peer's rows are bottom first; the KTX image keeps the file's
    // rows, top first.
    const int components = gpu(*pixelsImage).getGpuFormat().numComponents;
    const Bytes ours = levelBytes(*pixelsImage, 0);
    // Checked first, because the loops below index up to the last byte.
    ASSERT_EQ(ours.size(), size_t(21 * 13 * components));
    // Row y of ours is row 12 - y of the peer. The peer has 4 bytes per pixel whatever ours has,
    // so alpha is compared only when the KTX file stores it.
    for (int y = 0; y < 13; ++y)
        for (int x = 0; x < 21; ++x)
            for (int c = 0; c < components; ++c)
                ASSERT_EQ(ours[(size_t(y) * 21 + x) * components + c], peer.rgba[(size_t(12 - y) * 21 + x) * 4 + c])
                    << x << ", " << y;
}

// astcenc's KTX files of either profile share the LDR formats' numbers;
// the blocks tell them apart: every HDR file (HDR endpoint modes, or a flat
// picture's HDR void-extent blocks) asks for the HDR extension, no LDR file
// of any footprint and effort (partitions of mixed endpoint modes
// included) does.
TEST(KtxLoader, AstcBlocksOfTheHdrProfileAskForItsExtension)
{
    TempDir dir;
    const std::string ldr = dir.file("ldr.png");
    const std::string hdr = dir.file("hdr.hdr");
    const std::string flat = dir.file("flat.hdr");
    // Alpha rises from row to row, from 0 at the top to 47/48 at the bottom, so the encoder has to
    // code a changing alpha too.
    ASSERT_TRUE(runConvert({"-size", "48x48", "-seed", "7", "plasma:fractal", "-alpha", "set", "-channel", "A",
                            "-fx", "j/h", "+channel", ldr}));
    ASSERT_TRUE(runConvert({"-size", "48x48", "-seed", "7", "plasma:fractal", hdr}));
    ASSERT_TRUE(runConvert({"-size", "16x16", "xc:rgb(20%,40%,60%)", flat}));
    const struct {
        const char* profile;
        const std::string& source;
        const char* extension;
    } profiles[] = {
        {"-cl", ldr, "GL_KHR_texture_compression_astc_ldr"},
        {"-cs", ldr, "GL_KHR_texture_compression_astc_ldr"},
        {"-ch", hdr, "GL_KHR_texture_compression_astc_hdr"},
        {"-cH", hdr, "GL_KHR_texture_compression_astc_hdr"},
        {"-ch", flat, "GL_KHR_texture_compression_astc_hdr"},
    };
    // Five profiles, six footprints and two efforts make 60 encoder runs. Each overwrites the same
    // blocks.ktx, which is read back before the next run starts.
    for (const auto& p : profiles) {
        for (const char* footprint : {"4x4", "5x4", "6x6", "8x8", "10x6", "12x12"}) {
            for (const char* effort : {"-fast", "-thorough"}) {
                SCOPED_TRACE(std::string(p.profile) + " " + p.source + " " + footprint + " " + effort);
                const std::string ktx = dir.file("blocks.ktx");
                const ProcessResult run = runProcess({"astcenc", p.profile, p.source, ktx, footprint, effort});
                ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
                std::string message;
                const auto image = decodeKtx(readBytes(ktx), &message);
                ASSERT_NE(image, nullptr) << message;
                EXPECT_STREQ(gpu(*image).getGpuFormat().extension, p.extension);
            }
        }
    }
}

TEST(KtxLoader, LoadImageReadsKtxFiles)
{
    TempDir dir;
    const KtxFields fields = ktxPixelFields(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1, 4, 4, 4, 1);
    // The upper-case extension is deliberate: picking the loader must not depend on case.
    const std::string path = dir.write("picture.KTX", ktxFile(fields, makeLevels(fields)));
    const std::unique_ptr<Texture> image(loadImage(path.c_str()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 4);
}

} // namespace
