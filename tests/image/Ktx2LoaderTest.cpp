/*
 * Feeds KTX 2.0 files built in memory to the loader and compares the texture or the refusal
 * message with what is expected. A field set describes a file, makeLevels fills its levels with
 * patterns, ktx2File packs both, and decodeKtx2 runs the bytes through a loader. One test walks a
 * table of formats and shapes, one damages a good file, often by patching a word of its header or
 * level index, and two use compressed levels to probe size limits. The patches rely on the byte
 * offsets that ktx2File writes, so the two have to change together.
 */
#include "image/Ktx2Loader.h"

#include "system/Bytes.h"
#include "tests/image/DdsFile.h"
#include "tests/image/KtxFile.h"

#include <gtest/gtest.h>

#include <zstd.h>

#include <algorithm>

using namespace demokit::internal;

namespace {

// Each call has a loader of its own, so no state carries over from one table row to the next.
std::unique_ptr<Texture> decodeKtx2(const Bytes& bytes, std::string* message = nullptr)
{
    Ktx2Loader loader;
    return decodeWith(loader, bytes, message);
}

// Levels of the fields' shape in blocks of blockWidth x blockHeight pixels
// of bytes each.
std::vector<Bytes> makeLevels(const Ktx2Fields& f, int blockWidth, int blockHeight, size_t bytes)
{
    // Level n is filled from seed 5 + n, so the levels of a file do not share a seed.
    return patternLevels(f, blockWidth, blockHeight, bytes, 5);
}

struct ShapeCase {
    const char* name;
    Ktx2Fields fields;
    int blockWidth;
    int blockHeight;
    // Counted per block, which for 1 x 1 blocks means per pixel: 8 for RGBA16F, 16 for a 4 x 4
    // block of BC7.
    size_t bytes;
    // Holds the linear format even in sRGB rows: vkFormat 43 expects GL_RGBA8 here and true in
    // srgb, because expectGpuImage checks the two separately.
    GLenum internalFormat;
    bool srgb;
};

// VkFormat numbers, which ktx2File writes unchanged into the header word at offset 12. They have
// to keep Vulkan's values, or a row would test another format than its name says.
const uint32_t vkR8G8B8A8Unorm = 37;
const uint32_t vkR8G8B8A8Srgb = 43;
const uint32_t vkR16G16B16A16Sfloat = 97;
const uint32_t vkE5B9G9R9 = 123;
const uint32_t vkBc1RgbaUnorm = 133;
const uint32_t vkBc6hUfloat = 143;
const uint32_t vkBc7Unorm = 145;
const uint32_t vkEtc2Rgb8Srgb = 148;
const uint32_t vkEacR11G11Snorm = 156;
const uint32_t vkAstc6x5Unorm = 163;
const uint32_t vkAstc12x12Srgb = 184;

// Sizes that are no multiple of the block, such as 13 x 11 in 6 x 5 blocks, check that partial
// blocks are rounded up. The row with transfer 2 keeps a UNORM vkFormat and still expects sRGB, so
// the descriptor alone has to be enough.
std::vector<ShapeCase> shapeCases()
{
    const Ktx2Fields rgba8 = ktx2Fields(vkR8G8B8A8Unorm, 8, 4, 4);
    const Ktx2Fields bc7 = ktx2Fields(vkBc7Unorm, 16, 16, 5);
    // Takes its argument by value, so bc7 and the cube stay uncompressed for their own rows.
    // Scheme 2 makes ktx2File compress the levels, while the expected bytes stay the plain ones.
    const auto zstd = [](Ktx2Fields f) { f.scheme = 2; return f; };
    // The height goes from 4 to 8 because cube faces have to be square.
    const Ktx2Fields cube = with(rgba8, [](Ktx2Fields& f) { f.height = 8; f.faces = 6; });
    return {
        {"RGBA8 with levels", rgba8, 1, 1, 4, GL_RGBA8, false},
        {"RGBA8 sRGB", ktx2Fields(vkR8G8B8A8Srgb, 4, 4, 3), 1, 1, 4, GL_RGBA8, true},
        {"RGBA8 sRGB by its descriptor", with(rgba8, [](Ktx2Fields& f) { f.transfer = 2; }), 1, 1, 4, GL_RGBA8, true},
        {"RGBA16F", ktx2Fields(vkR16G16B16A16Sfloat, 5, 3, 3), 1, 1, 8, GL_RGBA16F, false},
        {"B8G8R8 sRGB", ktx2Fields(36, 5, 3, 3), 1, 1, 3, GL_RGB8, true},
        {"A8B8G8R8 packed", ktx2Fields(51, 4, 2, 2), 1, 1, 4, GL_RGBA8, false},
        {"R16G16B16 UINT", ktx2Fields(88, 3, 3, 2), 1, 1, 6, GL_RGB16UI, false},
        {"RGB9E5", ktx2Fields(vkE5B9G9R9, 3, 3, 2), 1, 1, 4, GL_RGB9_E5, false},
        {"BC1 RGBA", ktx2Fields(vkBc1RgbaUnorm, 12, 8, 4), 4, 4, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, false},
        {"BC6H", ktx2Fields(vkBc6hUfloat, 8, 8, 1), 4, 4, 16, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, false},
        {"BC7 with levels", bc7, 4, 4, 16, GL_COMPRESSED_RGBA_BPTC_UNORM, false},
        {"ETC2 RGB8 sRGB", ktx2Fields(vkEtc2Rgb8Srgb, 8, 4, 2), 4, 4, 8, GL_COMPRESSED_RGB8_ETC2, true},
        {"EAC RG11 signed", ktx2Fields(vkEacR11G11Snorm, 8, 8, 2), 4, 4, 16, GL_COMPRESSED_SIGNED_RG11_EAC, false},
        {"ASTC 6x5", ktx2Fields(vkAstc6x5Unorm, 13, 11, 4), 6, 5, 16, GL_COMPRESSED_RGBA_ASTC_6x5_KHR, false},
        {"ASTC 12x12 sRGB", ktx2Fields(vkAstc12x12Srgb, 30, 20, 2), 12, 12, 16, GL_COMPRESSED_RGBA_ASTC_12x12_KHR,
         true},
        {"cube map", cube, 1, 1, 4, GL_RGBA8, false},
        {"array", with(bc7, [](Ktx2Fields& f) { f.layers = 3; }), 4, 4, 16, GL_COMPRESSED_RGBA_BPTC_UNORM, false},
        {"cube-map array", with(cube, [](Ktx2Fields& f) { f.layers = 2; }), 1, 1, 4, GL_RGBA8, false},
        {"volume", with(rgba8, [](Ktx2Fields& f) { f.depth = 6; }), 1, 1, 4, GL_RGBA8, false},
        {"1D", with(rgba8, [](Ktx2Fields& f) { f.height = 0; }), 1, 1, 4, GL_RGBA8, false},
        {"Zstandard BC7 levels", zstd(bc7), 4, 4, 16, GL_COMPRESSED_RGBA_BPTC_UNORM, false},
        {"Zstandard cube-map array", zstd(with(cube, [](Ktx2Fields& f) { f.layers = 2; })), 1, 1, 4, GL_RGBA8, false},
    };
}

TEST(Ktx2Loader, EveryLevelLayerAndFaceLandsInPlace)
{
    for (const ShapeCase& c : shapeCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<Bytes> levels = makeLevels(c.fields, c.blockWidth, c.blockHeight, c.bytes);
        std::string message;
        const auto image = decodeKtx2(ktx2File(c.fields, levels), &message);
        // Ends the whole test at the first refused row, since the image is dereferenced below.
        ASSERT_NE(image, nullptr) << message;
        EXPECT_EQ(message, "");
        expectGpuImage(*image, c.internalFormat, c.srgb, shapeOf(c.fields), levels);
    }
}

// A Zstandard level made from other bytes than the index states.
Bytes withZstdLevel(Bytes file, int level, const Bytes& content)
{
    // The new frame goes to the end of the file and the level's entry is pointed at it. The
    // uncompressed length at entry + 16 is left alone, so for level 1 it still says 32 while the
    // frame holds 31 or 33 bytes.
    Bytes packed(ZSTD_compressBound(content.size()));
    packed.resize(ZSTD_compress(packed.data(), packed.size(), content.data(), content.size(), 3));
    storeLE32(file.data() + ktx2LevelEntry(level), static_cast<uint32_t>(file.size()));
    storeLE32(file.data() + ktx2LevelEntry(level) + 8, static_cast<uint32_t>(packed.size()));
    file.insert(file.end(), packed.begin(), packed.end());
    return file;
}

TEST(Ktx2Loader, DamagedFilesAreRefusedWithTheirReason)
{
    // Level 0 has 8 * 4 * 4 = 128 bytes and level 1 has 4 * 2 * 4 = 32. The error texts below
    // repeat these numbers, so they change with the size chosen here.
    const Ktx2Fields rgba8 = ktx2Fields(vkR8G8B8A8Unorm, 8, 4, 2);
    const std::vector<Bytes> levels = makeLevels(rgba8, 1, 1, 4);
    const Bytes good = ktx2File(rgba8, levels);
    const Bytes zstd = ktx2File(with(rgba8, [](Ktx2Fields& f) { f.scheme = 2; }), levels);
    // Works on a copy, so the good file serves every row and calls can be nested to patch several
    // words. In the 64-bit index fields it replaces the low half only; the high half is already
    // zero.
    const auto field = [](Bytes bytes, size_t offset, uint32_t value) {
        storeLE32(bytes.data() + offset, value);
        return bytes;
    };
    // Level 0's frame without its magic number.
    Bytes junkLevel = zstd;
    // Offset and length in the index stay valid, so the level passes the bounds checks and the
    // failure comes from Zstandard itself.
    std::fill_n(junkLevel.begin() + loadLE32(zstd.data() + ktx2LevelEntry(0)), 4, 0x55);
    Ktx2Loader loader;
    // Each row has a name, the damaged bytes and part of the expected message. Some rows change a
    // second word to get past an earlier check: a width of 1 << 20 permits 21 levels, so that the
    // index, ending at 80 + 21 * 24 = 584, is what fails. In the last row 16384 * 16384 * 4 is
    // exactly 1 << 30, so the stated length agrees with the image and only the few stored bytes
    // give it away.
    expectRefusals(loader, {
        {"shorter than the header", Bytes(good.begin(), good.begin() + 79), "shorter than its header"},
        {"identifier", field(good, 0, 0), "no KTX 2.0 identifier"},
        {"unknown vkFormat", field(good, 12, 1000), "vkFormat 1000 is not read"},
        {"undefined vkFormat", field(good, 12, 0), "vkFormat 0 is not read"},
        {"BasisLZ", ktx2File(with(rgba8, [](Ktx2Fields& f) { f.vkFormat = 0; f.scheme = 1; }), levels),
         "BasisLZ data needs transcoding"},
        {"UASTC", ktx2File(with(rgba8, [](Ktx2Fields& f) { f.vkFormat = 0; f.colorModel = 166; }), levels),
         "UASTC data needs transcoding"},
        {"zlib", field(good, 44, 3), "zlib supercompression"},
        {"unknown scheme", field(good, 44, 9), "unknown supercompression scheme 9"},
        {"faces", field(good, 36, 3), "3 faces"},
        {"cube not square", field(good, 36, 6), "not square"},
        {"volume array", field(field(good, 28, 2), 32, 2), "a volume cannot be an array"},
        {"layers overflow", field(good, 32, 0xFFFFFFFFu), "4294967295 layers"},
        {"layers beyond the data", field(good, 32, 0x40000000u), "level 0: 128 bytes in the level index, but"},
        {"levels beyond the chain", field(good, 40, 5), "5 mipmap levels"},
        {"level index beyond the file", field(field(good, 20, 1u << 20), 40, 21), "ends inside its level index"},
        {"level length disagrees", field(good, ktx2LevelEntry(1) + 8, 33), "level 1: 33 bytes in the level index, but 32"},
        {"uncompressed length disagrees", field(zstd, ktx2LevelEntry(0) + 16, 129), "level 0: 129 bytes"},
        {"level outside the file", field(good, ktx2LevelEntry(0), static_cast<uint32_t>(good.size() - 100)),
         "level 0 lies outside the file"},
        {"cut short", cutShort(good), "lies outside the file"},
        {"Zstandard level decompresses to more", withZstdLevel(zstd, 1, Bytes(33, 7)),
         "Zstandard level 1 decompresses to more than its 32 bytes"},
        {"Zstandard level decompresses to less", withZstdLevel(zstd, 1, Bytes(31, 7)),
         "Zstandard level 1 decompresses to 31 bytes, not 32"},
        {"Zstandard level damaged", junkLevel, "Zstandard level 0: Unknown frame descriptor"},
        {"Zstandard level too small for its image",
         field(field(field(zstd, 20, 16384), 24, 16384), ktx2LevelEntry(0) + 16, 1u << 30),
         "bytes of Zstandard data cannot make its 1073741824 bytes"},
    }, "KTX2 data read from memory: ");
}

// The refusal of levels whose data could not fill them leaves room for the
// most Zstandard packs into a byte: zeros, which it packs at about 32000 to 1.
TEST(Ktx2Loader, ALevelOfZerosAsTightlyPackedAsZstandardPacksStillLoads)
{
    const Ktx2Fields f = with(ktx2Fields(vkR8G8B8A8Unorm, 2048, 2048, 1), [](Ktx2Fields& g) { g.scheme = 2; });
    const Bytes zeros(2048 * 2048 * 4, 0);
    const Bytes file = ktx2File(f, {zeros});
    const uint64_t stored = loadLE32(file.data() + ktx2LevelEntry(0) + 8);
    // Checks the test's own premise: 16777216 bytes have to shrink to 559 or fewer. With looser
    // packing the level would load without coming near the limit.
    EXPECT_GT(zeros.size() / stored, 30000u);
    const std::unique_ptr<Texture> texture = decodeKtx2(file);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(levelBytes(*texture, 0), zeros);
}

TEST(Ktx2Loader, HonoursTheDecodeLimit)
{
    const Ktx2Fields f = with(ktx2Fields(vkR8G8B8A8Unorm, 64, 64, 1), [](Ktx2Fields& g) { g.scheme = 2; });
    Ktx2Loader loader;
    // The size passed is that of the decompressed level, 16384 bytes, not the length stored in the
    // file.
    expectDecodeLimit(loader, ktx2File(f, makeLevels(f, 1, 1, 4)), 64 * 64 * 4);
}

} // namespace
