// The GPU-ready DDS formats against the driver: every format's bytes come
// back from GL as the file holds them, level by level, layer by layer and
// face by face; the driver's own BPTC compressor and the bit layouts of the
// half, float and packed formats check that GL reads them as meant; and a
// driver without a format's extension gives texture 0 and says which.

#include "image/DdsLoader.h"

#include "files/FileSystem.h"
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/image/DdsFile.h"
#include "tests/texture/TextureReadback.h"
#include "texture/TextureCreation.h"
#include "tests/support/GlWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::unique_ptr<Texture> decodeDds(const Bytes& bytes)
{
    DdsLoader loader;
    // The memory file is a temporary that lives to the end of this statement, so the image must
    // not lean on it afterwards. A load that gives null comes back as an empty pointer, which the
    // tests check first.
    return std::unique_ptr<Texture>(loader.load(memoryFile(bytes).get()));
}

const CompressedTexture* gpuImage(const std::unique_ptr<Texture>& image)
{
    // Null for an empty pointer as well as for an image of another class, so one check on the
    // result covers both.
    return dynamic_cast<const CompressedTexture*>(image.get());
}

// Narrows a float to half bits by moving the exponent's bias from 127 to 15 and cutting the
// mantissa to ten bits, without rounding. It holds only for zero and for values in the half
// format's normal range: infinities, NaNs and very small or large numbers would come out wrong.
// For -2 the exponent field goes from 128 to 16, which gives 0xC000.
uint16_t toHalf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    // Zero has no exponent to move: rebiasing its field of 0 would wrap around. The shift keeps
    // the sign of -0.
    if ((bits & 0x7FFFFFFF) == 0)
        return static_cast<uint16_t>(bits >> 16);
    const uint32_t exponent = ((bits >> 23) & 0xFF) - 127 + 15;
    return static_cast<uint16_t>(((bits >> 16) & 0x8000) | (exponent << 10) | ((bits >> 13) & 0x3FF));
}

// Data for count bytes of the format: numbers of a quarter's steps for
// float and half channels (so no NaN's payload is at the driver's mercy),
// varying bytes for the others.
Bytes dataFor(GLenum type, size_t count, unsigned seed)
{
    // Blocks have type 0 in the tables, so they take this way too, as do integer and packed types.
    if (type != GL_FLOAT && type != GL_HALF_FLOAT)
        return patternBytes(count, seed);
    Bytes bytes;
    // The loop stops at the first size that reaches count, so count must be a multiple of the
    // channel's size or the result is too long. As 7 and 61 share no factor, 61 values pass before
    // one repeats.
    for (size_t i = 0; bytes.size() < count; ++i) {
        // Values run from -4 to 11 in quarters, which floats and halves both hold exactly. With
        // seed 3 the first two are -3.25 and -1.5.
        const float value = static_cast<float>((i * 7 + seed) % 61) * 0.25f - 4.0f;
        if (type == GL_FLOAT) {
            unsigned char b[4];
            memcpy(b, &value, 4);
            bytes.insert(bytes.end(), b, b + 4);
        } else {
            const uint16_t half = toHalf(value);
            // Low byte first, as the file stores its numbers.
            bytes.push_back(static_cast<unsigned char>(half));
            bytes.push_back(static_cast<unsigned char>(half >> 8));
        }
    }
    return bytes;
}

// One row of the format test: how the file names its format and what the loader must make of it.
// One of dxgi and d3d is nonzero, and that picks the kind of header. A format of 0 marks a block
// format and changes the size arithmetic, the expected isCompressed and, through type 0, the data.
struct FormatCase {
    const char* name;
    uint32_t dxgi; // a DXGI number, or 0 for the Direct3D number
    uint32_t d3d;
    GLenum internalFormat;
    GLenum format; // 0 for blocks
    GLenum type;
    int bytes; // of a block or pixel
    bool srgb;
};

// The two numberings overlap without agreeing: 115 is B4G4R4A4 as a DXGI number and G32R32F as a
// Direct3D one, so the loader has to go by the kind of header. The sRGB rows expect the linear
// internal format, with the colour space reported by isSrgb alone.
const FormatCase formatCases[] = {
    {"R32G32B32A32 float", 2, 0, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false},
    {"R32G32B32A32 uint", 3, 0, GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, 16, false},
    {"R32G32B32A32 sint", 4, 0, GL_RGBA32I, GL_RGBA_INTEGER, GL_INT, 16, false},
    {"R32G32B32 float", 6, 0, GL_RGB32F, GL_RGB, GL_FLOAT, 12, false},
    {"R32G32B32 uint", 7, 0, GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT, 12, false},
    {"R32G32B32 sint", 8, 0, GL_RGB32I, GL_RGB_INTEGER, GL_INT, 12, false},
    {"R16G16B16A16 float", 10, 0, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false},
    {"R16G16B16A16 unorm", 11, 0, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, false},
    {"R16G16B16A16 uint", 12, 0, GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT, 8, false},
    {"R16G16B16A16 snorm", 13, 0, GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, 8, false},
    {"R16G16B16A16 sint", 14, 0, GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT, 8, false},
    {"R32G32 float", 16, 0, GL_RG32F, GL_RG, GL_FLOAT, 8, false},
    {"R32G32 uint", 17, 0, GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT, 8, false},
    {"R32G32 sint", 18, 0, GL_RG32I, GL_RG_INTEGER, GL_INT, 8, false},
    {"R10G10B10A2 unorm", 24, 0, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false},
    {"R10G10B10A2 uint", 25, 0, GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV, 4,
     false},
    {"R11G11B10 float", 26, 0, GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV, 4, false},
    {"R8G8B8A8 uint", 30, 0, GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE, 4, false},
    {"R8G8B8A8 snorm", 31, 0, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4, false},
    {"R8G8B8A8 sint", 32, 0, GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE, 4, false},
    {"R16G16 float", 34, 0, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, false},
    {"R16G16 unorm", 35, 0, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, false},
    {"R16G16 uint", 36, 0, GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT, 4, false},
    {"R16G16 snorm", 37, 0, GL_RG16_SNORM, GL_RG, GL_SHORT, 4, false},
    {"R16G16 sint", 38, 0, GL_RG16I, GL_RG_INTEGER, GL_SHORT, 4, false},
    {"R32 float", 41, 0, GL_R32F, GL_RED, GL_FLOAT, 4, false},
    {"R32 uint", 42, 0, GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, 4, false},
    {"R32 sint", 43, 0, GL_R32I, GL_RED_INTEGER, GL_INT, 4, false},
    {"R8G8 uint", 50, 0, GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE, 2, false},
    {"R8G8 snorm", 51, 0, GL_RG8_SNORM, GL_RG, GL_BYTE, 2, false},
    {"R8G8 sint", 52, 0, GL_RG8I, GL_RG_INTEGER, GL_BYTE, 2, false},
    {"R16 float", 54, 0, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false},
    {"R16 unorm", 56, 0, GL_R16, GL_RED, GL_UNSIGNED_SHORT, 2, false},
    {"R16 uint", 57, 0, GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT, 2, false},
    {"R16 snorm", 58, 0, GL_R16_SNORM, GL_RED, GL_SHORT, 2, false},
    {"R16 sint", 59, 0, GL_R16I, GL_RED_INTEGER, GL_SHORT, 2, false},
    {"R8 uint", 62, 0, GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, 1, false},
    {"R8 snorm", 63, 0, GL_R8_SNORM, GL_RED, GL_BYTE, 1, false},
    {"R8 sint", 64, 0, GL_R8I, GL_RED_INTEGER, GL_BYTE, 1, false},
    {"R9G9B9E5", 67, 0, GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV, 4, false},
    {"B5G6R5", 85, 0, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false},
    {"B5G5R5A1", 86, 0, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false},
    {"B4G4R4A4", 115, 0, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false},
    {"BC1", 71, 0, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 8, false},
    {"BC3 sRGB", 78, 0, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 16, true},
    {"BC5", 83, 0, GL_COMPRESSED_RG_RGTC2, 0, 0, 16, false},
    {"BC6H UF16", 95, 0, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 0, 0, 16, false},
    {"BC6H SF16", 96, 0, GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 0, 0, 16, false},
    {"BC7", 98, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 16, false},
    {"BC7 sRGB", 99, 0, GL_COMPRESSED_RGBA_BPTC_UNORM, 0, 0, 16, true},
    // Direct3D numbers in the FourCC field.
    {"D3D R5G6B5 (23)", 0, 23, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, false},
    {"D3D A1R5G5B5 (25)", 0, 25, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, false},
    {"D3D A4R4G4B4 (26)", 0, 26, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, false},
    {"D3D A2B10G10R10 (31)", 0, 31, GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false},
    {"D3D G16R16 (34)", 0, 34, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, false},
    {"D3D A2R10G10B10 (35)", 0, 35, GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, false},
    {"D3D A16B16G16R16 (36)", 0, 36, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, false},
    {"D3D V8U8 (60)", 0, 60, GL_RG8_SNORM, GL_RG, GL_BYTE, 2, false},
    {"D3D Q8W8V8U8 (63)", 0, 63, GL_RGBA8_SNORM, GL_RGBA, GL_BYTE, 4, false},
    {"D3D V16U16 (64)", 0, 64, GL_RG16_SNORM, GL_RG, GL_SHORT, 4, false},
    {"D3D Q16W16V16U16 (110)", 0, 110, GL_RGBA16_SNORM, GL_RGBA, GL_SHORT, 8, false},
    {"D3D R16F (111)", 0, 111, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, false},
    {"D3D G16R16F (112)", 0, 112, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, false},
    {"D3D A16B16G16R16F (113)", 0, 113, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, false},
    {"D3D R32F (114)", 0, 114, GL_R32F, GL_RED, GL_FLOAT, 4, false},
    {"D3D G32R32F (115)", 0, 115, GL_RG32F, GL_RG, GL_FLOAT, 8, false},
    {"D3D A32B32G32R32F (116)", 0, 116, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, false},
};

// 8 x 4 with 3 levels: 8 x 4, 4 x 2, 2 x 1 pixels (2, 1 and 1 blocks).
Bytes formatFile(const FormatCase& c, const Bytes& data)
{
    // The lambda runs on the spot to change one field of a DxgiFields and leave the others at
    // their defaults. A Direct3D number goes into the FourCC field of a plain header instead.
    return c.dxgi ? extendedDdsFile(compressedFields("DX10", 8, 4, 3), [&] {
        DxgiFields dxgi;
        dxgi.format = c.dxgi;
        return dxgi;
    }(), data)
                  : ddsFile(d3dFormatFields(c.d3d, 8, 4, 3), data);
}

// Bytes of one level of the 8 x 4 image, for levels 0 to 2 only: at level 3 the height would shift
// to 0.
size_t levelBytes(const FormatCase& c, int level)
{
    const int w = 8 >> level, h = 4 >> level;
    // Block rows need no factor, since no level is higher than 4 pixels and each is one row of
    // blocks. BC1 gives 16, 8 and 8 bytes; RGBA16F gives 256, 64 and 16.
    return c.format ? size_t(w) * h * c.bytes : size_t((w + 3) / 4) * c.bytes;
}

// Each row goes from file to decoded image to texture and back. The checks on the image come
// before the upload, so a failure tells whether the loader or the transfer changed the bytes. A
// failed ASSERT ends the test for the rows that follow too.
TEST(DdsGpu, EveryFormatReachesTheDriverAsStored)
{
    for (const FormatCase& c : formatCases) {
        SCOPED_TRACE(c.name);
        const size_t total = levelBytes(c, 0) + levelBytes(c, 1) + levelBytes(c, 2);
        const Bytes data = dataFor(c.type, total, 3);
        const std::unique_ptr<Texture> image = decodeDds(formatFile(c, data));
        ASSERT_NE(image, nullptr);
        const CompressedTexture* gpu = gpuImage(image);
        ASSERT_NE(gpu, nullptr);
        EXPECT_TRUE(image->isGpuReady());
        EXPECT_EQ(image->isCompressed(), c.format == 0);
        EXPECT_EQ(image->isSrgb(), c.srgb);
        EXPECT_EQ(gpu->getGpuFormat().internalFormat, c.internalFormat);
        EXPECT_EQ(gpu->getGpuFormat().format, c.format);
        EXPECT_EQ(gpu->getGpuFormat().type, c.type);
        EXPECT_EQ(gpu->getLevels(), 3);
        // An ASSERT, because the next line reads total bytes from the image. With one layer and
        // one face the file's order is the image's order, so the data must match as a whole.
        ASSERT_EQ(gpu->getDataSize(), total);
        EXPECT_EQ(Bytes(image->getData(), image->getData() + total), data);

        // Null means that the format needs no extension. One that the driver lacks fails the test
        // here, before the upload; FormatsNeedTheirExtension covers that case.
        const char* extension = gpu->getGpuFormat().extension;
        ASSERT_TRUE(!extension || isExtensionSupported(extension)) << extension;
        ReadbackTexture texture(GL_TEXTURE_2D);
        ASSERT_TRUE(image->upload(GL_TEXTURE_2D, true));
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // Start of the current level in data. The levels lie end to end, so it grows by each
        // level's size: for BC1 it is 0, 16 and 24.
        size_t offset = 0;
        for (int level = 0; level < 3; ++level) {
            SCOPED_TRACE(level);
            const size_t size = levelBytes(c, level);
            EXPECT_EQ(readBackLevel(GL_TEXTURE_2D, level, gpu->getGpuFormat(), size),
                      Bytes(data.begin() + offset, data.begin() + offset + size));
            offset += size;
        }
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

// The file's stored images, layer after layer and face after face, each
// with its levels; chunk(layer, face, level) is where each one lies.
struct StoredImages {
    Bytes data;
    // Bytes of one face of one layer at each level; its length is the number of levels.
    std::vector<size_t> levelSizes;
    // 6 for cube maps and 1 for other images. It must not be 0, or level would return nothing and
    // chunk would find one place for the first image of each layer.
    int faces;
    // One face of one layer with all its levels, which is the distance from one image to the next
    // in data. It reads levelSizes only, so it can be called before data is filled.
    size_t imageBytes() const
    {
        size_t sum = 0;
        for (size_t size : levelSizes)
            sum += size;
        return sum;
    }
    Bytes chunk(int layer, int face, int level) const
    {
        // Whole images before this one, then the levels before the wanted one. With six faces and
        // levels of 16 and 16 bytes, layer 1, face 2, level 1 starts at (6 + 2) * 32 + 16 = 272.
        size_t offset = (size_t(layer) * faces + face) * imageBytes();
        for (int l = 0; l < level; ++l)
            offset += levelSizes[l];
        return Bytes(data.begin() + offset, data.begin() + offset + levelSizes[level]);
    }
    // Level of every layer and face, as GL gives an array level back.
    Bytes level(int level, int layers) const
    {
        // Faces run fastest, so a cube map array comes out as all six faces of cube 0, then those
        // of cube 1, which is GL's order of layer-faces.
        Bytes all;
        for (int layer = 0; layer < layers; ++layer)
            for (int face = 0; face < faces; ++face)
                all = all + chunk(layer, face, level);
        return all;
    }
};

// DX10 header fields for an image or an array. For cube maps, layers counts whole cubes and not
// faces: two cubes are arraySize 2, with data for twelve images.
DxgiFields arrayOf(uint32_t format, uint32_t layers, bool cube)
{
    DxgiFields dxgi;
    dxgi.format = format;
    dxgi.arraySize = layers;
    dxgi.misc = cube ? 0x4 : 0;
    return dxgi;
}

// The file keeps each layer's levels together, while GL takes a level with all its layers at once,
// so the loader has to reorder the images. The test checks the new places through getImageOffset,
// then uploads and compares whole levels with StoredImages::level.
TEST(DdsGpu, ArraysBecomeLevelMajorImagesAndArrayTextures)
{
    const struct {
        const char* name;
        uint32_t dxgi;
        int layers;
        bool cube;
        // Worked out by hand, so that no size comes from the code under test. Block formats need a
        // whole block for the 2 x 2 level as well, hence 16 and 16.
        std::vector<size_t> levelSizes; // 4 x 4 then 2 x 2
        GLenum format; // read back in
        GLenum type;
        // Matters for the read-back only: in memory the image must still hold the padding bytes of
        // the file.
        bool opaque; // the fourth byte is padding, read back as 255
    } cases[] = {
        {"RGBA16F, 3 layers", 10, 3, false, {128, 32}, GL_RGBA, GL_HALF_FLOAT, false},
        {"R11G11B10F, 2 layers", 26, 2, false, {64, 16}, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV,
         false},
        {"BC7, 4 layers", 98, 4, false, {16, 16}, 0, 0, false},
        {"R8G8B8A8, 2 layers", 28, 2, false, {64, 16}, GL_RGBA, GL_UNSIGNED_BYTE, false},
        {"B8G8R8A8 sRGB, 2 layers", 91, 2, false, {64, 16}, GL_BGRA, GL_UNSIGNED_BYTE, false},
        {"B8G8R8X8, 2 layers", 88, 2, false, {64, 16}, GL_BGRA, GL_UNSIGNED_BYTE, true},
        {"R8, 3 layers", 61, 3, false, {16, 4}, GL_RED, GL_UNSIGNED_BYTE, false},
        {"R8G8, 2 layers", 49, 2, false, {32, 8}, GL_RG, GL_UNSIGNED_BYTE, false},
        {"BC6H cube maps, 2 layers", 95, 2, true, {16, 16}, 0, 0, false},
        {"RGBA32F cube maps, 2 layers", 2, 2, true, {256, 64}, GL_RGBA, GL_FLOAT, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Made with empty data first, because imageBytes needs the level sizes to tell how much
        // data to make. For RGBA16F with 3 layers that is (128 + 32) * 3 = 480 bytes.
        StoredImages stored{{}, c.levelSizes, c.cube ? 6 : 1};
        stored.data = dataFor(c.type, stored.imageBytes() * c.layers * stored.faces, 9);
        const std::unique_ptr<Texture> image = decodeDds(
            extendedDdsFile(compressedFields("DX10", 4, 4, 2), arrayOf(c.dxgi, c.layers, c.cube),
                            stored.data));
        ASSERT_NE(image, nullptr);
        const CompressedTexture* gpu = gpuImage(image);
        ASSERT_NE(gpu, nullptr);
        EXPECT_EQ(gpu->getLayers(), c.layers);
        EXPECT_EQ(gpu->getFaces(), stored.faces);
        EXPECT_EQ(gpu->getLevels(), 2);
        for (int level = 0; level < 2; ++level)
            for (int layer = 0; layer < c.layers; ++layer)
                for (int face = 0; face < stored.faces; ++face) {
                    // The offset comes from the image and the expected bytes from the file's
                    // layout, so a wrong offset and a wrong copy both show.
                    const unsigned char* at = image->getData() + gpu->getImageOffset(level, layer, face);
                    EXPECT_EQ(Bytes(at, at + c.levelSizes[level]), stored.chunk(layer, face, level))
                        << "level " << level << " layer " << layer << " face " << face;
                }

        const GLenum target = c.cube ? GL_TEXTURE_CUBE_MAP_ARRAY : GL_TEXTURE_2D_ARRAY;
        ReadbackTexture texture(target);
        ASSERT_TRUE(image->upload(target, true));
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // GL counts the depth of a cube map array in layer-faces: two cubes give 12.
        EXPECT_EQ(levelParameter(target, 0, GL_TEXTURE_DEPTH), c.layers * stored.faces);
        for (int level = 0; level < 2; ++level) {
            SCOPED_TRACE(level);
            Bytes expected = stored.level(level, c.layers);
            if (c.opaque)
                for (size_t i = 3; i < expected.size(); i += 4)
                    expected[i] = 255;
            // The table decides what GL is asked for; the other fields of the copy stay the
            // image's own.
            GpuFormat readAs = gpu->getGpuFormat();
            readAs.format = c.format;
            readAs.type = c.type;
            EXPECT_EQ(readBackLevel(target, level, readAs, expected.size()), expected);
        }
        // The 2D targets take no layers.
        EXPECT_FALSE(image->upload(GL_TEXTURE_2D, false));
    }
}

// Takes the same half-float data through the ways in for cube maps and volumes. The files are
// written to disk because createCubeMapFromDds and load3DTexture take paths.
TEST(DdsGpu, CubeMapsAndVolumesOfTheNewFormats)
{
    const TempDir dir;
    // An RGBA16F cube map, 2 x 2 with 2 levels: 32 + 8 bytes a face.
    StoredImages cube{dataFor(GL_HALF_FLOAT, 6 * 40, 4), {32, 8}, 6};
    const std::string cubePath =
        dir.write("cube.dds", extendedDdsFile(compressedFields("DX10", 2, 2, 2),
                                              arrayOf(10, 1, true), cube.data));
    {
        // Zeroed so that a face the loader did not fill shows up as null in the loop.
        Texture* faces[6] = {};
        const std::unique_ptr<FileData> file(openFile(cubePath.c_str()));
        ASSERT_TRUE(DdsLoader::loadCubeMap(file.get(), faces));
        for (int face = 0; face < 6; ++face) {
            // Takes over the face, which is freed at the end of each round.
            const std::unique_ptr<Texture> owned(faces[face]);
            ASSERT_NE(owned, nullptr);
            ASSERT_TRUE(owned->isGpuReady());
            // 40 bytes are a face's two levels, 2 x 2 and 1 x 1 pixels of 8 bytes. With one layer
            // the level order within a face is that of the file.
            EXPECT_EQ(Bytes(owned->getData(), owned->getData() + 40),
                      cube.chunk(0, face, 0) + cube.chunk(0, face, 1));
        }
    }
    GLint previous = 0;
    // The binding is put back at the end, so that this test leaves the shared context as it found
    // it.
    glGetIntegerv(GL_TEXTURE_BINDING_CUBE_MAP, &previous);
    GLuint name = createCubeMapFromDds(false, cubePath.c_str());
    ASSERT_NE(name, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (int face = 0; face < 6; ++face) {
        Bytes level0(32);
        // No texture is named here, so the new cube map must still be bound after its creation.
        // The face targets are consecutive numbers in the order of the file's faces. Rows of 16
        // bytes fit the pack alignments GL allows, so no padding gets in.
        glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA, GL_HALF_FLOAT, level0.data());
        EXPECT_EQ(level0, cube.chunk(0, face, 0)) << "face " << face;
    }
    // Texturing was switched on where the pipeline has the switch.
    if (!isCoreProfileContext())
        glDisable(GL_TEXTURE_CUBE_MAP);
    glDeleteTextures(1, &name);
    glBindTexture(GL_TEXTURE_CUBE_MAP, static_cast<GLuint>(previous));

    // A DXGI volume of RGBA16F, 4 x 2 x 2 with 3 levels: 128, 16 and 8 bytes.
    DxgiFields volume = arrayOf(10, 1, false);
    // Turns the fields for a plain 2D image into those of a volume. The array size stays 1, and
    // the depth goes in the main header below.
    volume.dimension = 4;
    // Depth halves with the other sides and stops at 1: 4 x 2 x 2, 2 x 1 x 1 and 1 x 1 x 1 voxels
    // of 8 bytes give the three sizes.
    DdsFields fields = compressedFields("DX10", 4, 2, 3);
    fields.depth = 2;
    // Added to the default flags, which have to stay set.
    fields.flags |= 0x800000;
    const Bytes voxels = dataFor(GL_HALF_FLOAT, 128 + 16 + 8, 5);
    const std::string volumePath = dir.write("volume.dds", extendedDdsFile(fields, volume, voxels));
    glGetIntegerv(GL_TEXTURE_BINDING_3D, &previous);
    GLint pack = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    // Rows are to be read back without padding between them, since the expected bytes have none.
    // The old value is restored after the loop.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    name = load3DTexture(true, volumePath.c_str());
    ASSERT_NE(name, 0u);
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    size_t offset = 0;
    // The first pair is written out because the list's element type is deduced from it; the bare
    // braces after it convert to that type.
    for (const auto& [level, size] : {std::pair{0, size_t(128)}, {1, size_t(16)}, {2, size_t(8)}}) {
        Bytes stored(size);
        glGetTexImage(GL_TEXTURE_3D, level, GL_RGBA, GL_HALF_FLOAT, stored.data());
        EXPECT_EQ(stored, Bytes(voxels.begin() + offset, voxels.begin() + offset + size))
            << "level " << level;
        offset += size;
    }
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    glDeleteTextures(1, &name);
    // Deleting a bound texture resets the binding to 0, so the old one is bound again after the
    // deletion, not before.
    glBindTexture(GL_TEXTURE_3D, static_cast<GLuint>(previous));
}

// An image of six faces goes to GL_TEXTURE_CUBE_MAP face by face, and one
// of a row to GL_TEXTURE_1D, every level from its place in the layout.
TEST(DdsGpu, CubeAndOneDimensionalTargetsTakeTheirShapes)
{
    const GpuFormat half = describePixelFormat(GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT);
    // Made directly, with no file or loader, so only the layout and the upload are tested. The
    // last two numbers are faces and levels: six faces of 32 + 8 bytes make 240.
    CompressedTexture cube(half, 2, 2, 1, 1, 6, 2);
    // The buffer is about to be written, so a missing one must stop the test.
    ASSERT_NE(cube.getData(), nullptr);
    const Bytes data = dataFor(GL_HALF_FLOAT, cube.getDataSize(), 11);
    std::copy(data.begin(), data.end(), cube.getData());
    {
        ReadbackTexture texture(GL_TEXTURE_CUBE_MAP);
        ASSERT_TRUE(cube.upload(GL_TEXTURE_CUBE_MAP, true));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // The index of the last level, not the number of levels.
        EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL), 1);
        for (int face = 0; face < 6; ++face)
            for (int level = 0; level < 2; ++level) {
                // Size and place are asked of the image, and the bytes found there in data must
                // come back from the matching face and level.
                const size_t size = cube.getImageSize(level);
                const size_t offset = cube.getImageOffset(level, 0, face);
                Bytes stored(size);
                glGetTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, level, GL_RGBA, GL_HALF_FLOAT,
                              stored.data());
                EXPECT_EQ(stored, Bytes(data.begin() + offset, data.begin() + offset + size))
                    << "face " << face << " level " << level;
            }
        // Six faces are no 2D image.
        EXPECT_FALSE(cube.upload(GL_TEXTURE_2D, false));
    }

    // Three levels of 4, 2 and 1 pixels at 8 bytes: 32, 16 and 8 bytes. Height stays 1 throughout.
    CompressedTexture row(describePixelFormat(GL_RG32F, GL_RG, GL_FLOAT), 4, 1, 1, 1, 1, 3);
    ASSERT_NE(row.getData(), nullptr);
    const Bytes values = dataFor(GL_FLOAT, row.getDataSize(), 12);
    std::copy(values.begin(), values.end(), row.getData());
    GLint previous = 0;
    // The texture is made and bound by hand here, so the old binding has to be saved and restored
    // by hand as well.
    glGetIntegerv(GL_TEXTURE_BINDING_1D, &previous);
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_1D, name);
    // Uploads to whatever is bound to the target, hence the glBindTexture before it.
    ASSERT_TRUE(row.upload(GL_TEXTURE_1D, true));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    for (int level = 0; level < 3; ++level) {
        const size_t size = row.getImageSize(level);
        const size_t offset = row.getImageOffset(level, 0, 0);
        Bytes stored(size);
        glGetTexImage(GL_TEXTURE_1D, level, GL_RG, GL_FLOAT, stored.data());
        EXPECT_EQ(stored, Bytes(values.begin() + offset, values.begin() + offset + size))
            << "level " << level;
    }
    glDeleteTextures(1, &name);
    glBindTexture(GL_TEXTURE_1D, static_cast<GLuint>(previous));
}

// Mesa compresses RGBA (or float RGB) into BPTC blocks itself: the file of
// those blocks must decode exactly as the texture they came from.
TEST(DdsGpu, BptcFilesDecodeAsTheDriversOwnBlocks)
{
    // Compares two decodings by the same driver, the texture it compressed and the one loaded from
    // a file of its blocks. What compression loses against the source pixels does not matter, so
    // no tolerance is needed.
    const struct {
        const char* name;
        GLenum internalFormat;
        uint32_t dxgi;
        GLenum sourceType;
    } cases[] = {
        {"BC7", GL_COMPRESSED_RGBA_BPTC_UNORM, 98, GL_UNSIGNED_BYTE},
        {"BC6H unsigned", GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT, 95, GL_FLOAT},
        {"BC6H signed", GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT, 96, GL_FLOAT},
    };
    const int size = 16;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> floats;
        Bytes bytes;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                // Red runs from 0 to 3 and blue from -1 to 1, so the float formats meet values
                // above 1 and below 0. Alpha is 1 throughout, as BC6H stores none.
                const float rgba[4] = {x / 15.0f * 3.0f, y / 15.0f, ((x * y) % 7) / 3.0f - 1.0f, 1.0f};
                floats.insert(floats.end(), rgba, rgba + 4);
                // The same picture size in bytes for BC7. The sum wraps on purpose: at x = 15, y =
                // 15, k = 3 it is 495, stored as 239.
                for (int k = 0; k < 4; ++k)
                    bytes.push_back(static_cast<unsigned char>((x * 16 + y * 5 + k * 60) & 0xFF));
            }
        // 16 x 16 pixels are 4 x 4 blocks of 16 bytes: 256 bytes.
        Bytes blocks(size_t(size / 4) * (size / 4) * 16);
        std::vector<float> driverDecode(size_t(size) * size * 4);
        {
            ReadbackTexture source(GL_TEXTURE_2D);
            // Plain pixels with a compressed internal format: this is what makes the driver
            // compress. The pointer's type follows sourceType, and both arrays are filled for each
            // case.
            glTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, size, size, 0, GL_RGBA, c.sourceType,
                         c.sourceType == GL_FLOAT ? static_cast<const void*>(floats.data())
                                                  : static_cast<const void*>(bytes.data()));
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            // glGetCompressedTexImageARB is given no buffer size, so the size has to be known to
            // fit before blocks is written.
            ASSERT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED_IMAGE_SIZE),
                      GLint(blocks.size()));
            glGetCompressedTexImageARB(GL_TEXTURE_2D, 0, blocks.data());
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, driverDecode.data());
        }
        const std::unique_ptr<Texture> image = decodeDds(
            extendedDdsFile(compressedFields("DX10", size, size, 1), arrayOf(c.dxgi, 1, false), blocks));
        ASSERT_NE(image, nullptr);
        ReadbackTexture loaded(GL_TEXTURE_2D);
        ASSERT_TRUE(image->upload(GL_TEXTURE_2D, false));
        // Sized like driverDecode, so that the comparison is value by value over all four
        // channels.
        std::vector<float> fileDecode(driverDecode.size());
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, fileDecode.data());
        EXPECT_EQ(fileDecode, driverDecode);
        // The blocks hold a picture, not zeros: the compressor worked.
        EXPECT_NE(std::count(blocks.begin(), blocks.end(), 0), std::ptrdiff_t(blocks.size()));
    }
}

// Appends the low count bytes of value, lowest first; 0x3C0 with count 2 gives C0 03. Higher bytes
// are dropped. count must not exceed 8, since a shift by 64 bits is undefined.
void appendLE(Bytes& bytes, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Pixels written by their bit layouts, read back by GL as floats: the
// channels land where the format says.
TEST(DdsGpu, PackedAndFloatPixelsHoldTheValuesWritten)
{
    // The values have to suit toHalf: zero or in a half's normal range.
    const auto halves = [](std::initializer_list<float> values) {
        Bytes b;
        for (float v : values)
            appendLE(b, toHalf(v), 2);
        return b;
    };
    // One size serves the whole list, so a pixel is either one packed word or several channels of
    // equal width.
    const auto words = [](std::initializer_list<uint64_t> values, int size) {
        Bytes b;
        for (uint64_t v : values)
            appendLE(b, v, size);
        return b;
    };
    // Most rows light one channel in the first pixel and another in the second, so a swapped order
    // cannot pass. The words are bit patterns: in R11G11B10F, 0x3C0 is exponent 15 with no
    // mantissa, so 1, and 0x400 is 2. In R9G9B9E5 a channel is m * 2^(e - 24), so 256 at exponent
    // 16 is 1 and at 17 is 2. DXGI 24 and Direct3D 35 use nearly the same words with red and blue
    // exchanged.
    const struct {
        const char* name;
        uint32_t dxgi;
        uint32_t d3d;
        Bytes pixel; // two pixels
        // Four floats a pixel. Channels the format lacks are read by GL as 0 for green and blue
        // and 1 for alpha, so R32F holding 0.5 is expected as 0.5, 0, 0, 1.
        std::vector<float> rgba;
    } cases[] = {
        {"RGBA16F", 10, 0, halves({1, 0.5f, -2, 0.25f, 0, 8, 1.5f, -1}),
         {1, 0.5f, -2, 0.25f, 0, 8, 1.5f, -1}},
        {"R11G11B10F: 1, 2, 0.5", 26, 0,
         words({0x3C0u | (0x400u << 11) | (0x1C0u << 22), 0x3C0u << 11}, 4),
         {1, 2, 0.5f, 1, 0, 1, 0, 1}},
        {"R9G9B9E5: 1, 0.5, 0.25 at exponent 16", 67, 0,
         words({256u | (128u << 9) | (64u << 18) | (16u << 27), (256u << 18) | (17u << 27)}, 4),
         {1, 0.5f, 0.25f, 1, 0, 0, 2, 1}},
        {"R10G10B10A2: red and alpha", 24, 0, words({0x3FFu | (3u << 30), 0x3FFu << 20}, 4),
         {1, 0, 0, 1, 0, 0, 1, 0}},
        {"B5G6R5: red high, blue low", 85, 0, words({0xF800, 0x001F}, 2), {1, 0, 0, 1, 0, 0, 1, 1}},
        {"B5G5R5A1: alpha top", 86, 0, words({0x8000 | 0x7C00, 0x001F}, 2),
         {1, 0, 0, 1, 0, 0, 1, 0}},
        {"B4G4R4A4: blue low, alpha high", 115, 0, words({0xF00F, 0x0F00}, 2),
         {0, 0, 1, 1, 1, 0, 0, 0}},
        {"R8G8B8A8 snorm", 31, 0, Bytes{127, 0x81, 0, 0x81, 0, 127, 0x81, 127},
         {1, -1, 0, -1, 0, 1, -1, 1}},
        {"R32G32 float", 16, 0, words({0x3F800000ull | (0xC0000000ull << 32), 0x40400000}, 8),
         {1, -2, 0, 1, 3, 0, 0, 1}},
        {"D3D A16B16G16R16: red lowest", 0, 36, words({0xFFFF, 0, 0, 0xFFFF, 0, 0, 0xFFFF, 0}, 2),
         {1, 0, 0, 1, 0, 0, 1, 0}},
        {"D3D A1R5G5B5", 0, 25, words({0x8000 | 0x7C00, 0x001F}, 2), {1, 0, 0, 1, 0, 0, 1, 0}},
        {"D3D A2R10G10B10: blue lowest", 0, 35, words({0x3FFu, 0x3FFu << 20}, 4),
         {0, 0, 1, 0, 1, 0, 0, 0}},
        {"D3D G16R16F", 0, 112, halves({0.5f, 4, -1, 2}), {0.5f, 4, 0, 1, -1, 2, 0, 1}},
        {"D3D R32F", 0, 114, words({0x3F000000, 0xBF800000}, 4), {0.5f, 0, 0, 1, -1, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same choice as in formatFile: a nonzero DXGI number means a DX10 header. The image
        // is 2 x 1 with a single level, so c.pixel is all of its data.
        const Bytes file = c.dxgi ? extendedDdsFile(compressedFields("DX10", 2, 1, 1),
                                                    arrayOf(c.dxgi, 1, false), c.pixel)
                                  : ddsFile(d3dFormatFields(c.d3d, 2, 1, 1), c.pixel);
        const std::unique_ptr<Texture> image = decodeDds(file);
        ASSERT_NE(image, nullptr);
        ReadbackTexture texture(GL_TEXTURE_2D);
        ASSERT_TRUE(image->upload(GL_TEXTURE_2D, false));
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        std::vector<float> rgba(8);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_FLOAT, rgba.data());
        // The tolerance leaves room for rounding in the driver's conversion to float, while a
        // channel in the wrong place is off by far more.
        for (size_t i = 0; i < 8; ++i)
            EXPECT_NEAR(rgba[i], c.rgba[i], 1e-3) << "channel " << i;
    }
}

// The formats whose extension a driver may lack, one file each. Run as it
// stands (each present: a texture) and, by the next case, on drivers with
// one extension taken away (that file: texture 0 and the extension named,
// no GL error; the others still load).
const struct {
    // This exact name is used to ask the driver, to name the file and to search the error text, so
    // it must be spelled as the loader's message spells it.
    const char* extension;
    uint32_t dxgi;
    // The whole 4 x 4 image: one block for the compressed formats, 16 pixels for the others.
    // RGBA16F is 8 * 16 = 128 bytes.
    int bytes;
} extensionCases[] = {
    {"GL_ARB_texture_compression_bptc", 98, 16},
    {"GL_EXT_texture_compression_s3tc", 71, 8},
    {"GL_ARB_texture_compression_rgtc", 80, 8},
    {"GL_ARB_half_float_pixel", 10, 8 * 16},
    {"GL_ARB_texture_float", 2, 16 * 16},
    {"GL_EXT_packed_float", 26, 4 * 16},
    {"GL_EXT_texture_shared_exponent", 67, 4 * 16},
    {"GL_EXT_texture_integer", 30, 4 * 16},
    {"GL_EXT_texture_snorm", 31, 4 * 16},
    {"GL_ARB_texture_rg", 56, 2 * 16},
};

// Expects a texture or a named refusal for each file, depending on what the running driver
// reports. That lets one test body serve both the full driver and the child runs of
// DriversWithoutAnExtensionGiveTextureZero.
TEST(DdsGpu, FormatsNeedTheirExtension)
{
    const TempDir dir;
    GLint previous = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
    for (const auto& c : extensionCases) {
        SCOPED_TRACE(c.extension);
        const bool present = isExtensionSupported(c.extension);
        // Goes to standard output for the parent test, which looks for this wording. Changing it
        // here means changing it there.
        if (!present)
            std::cout << c.extension << " absent\n";
        const std::string path =
            dir.write(std::string(c.extension) + ".dds",
                      extendedDdsFile(compressedFields("DX10", 4, 4, 1), arrayOf(c.dxgi, 1, false),
                                      patternBytes(size_t(c.bytes), 2)));
        // Wraps the creation alone, and is ended before the checks so that err can be added to
        // their messages.
        testing::internal::CaptureStderr();
        const GLuint name = createTexture2D(false, path.c_str());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        if (present) {
            EXPECT_NE(name, 0u) << err;
        } else {
            // A refusal must be complete: name 0, the missing extension in the message and, by the
            // check above, no GL error left behind.
            EXPECT_EQ(name, 0u);
            EXPECT_NE(err.find(std::string("the driver lacks ") + c.extension), std::string::npos)
                << err;
        }
        // Needs no test for the refused files, as GL ignores the name 0.
        glDeleteTextures(1, &name);
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
}

TEST(DdsGpu, DriversWithoutAnExtensionGiveTextureZero)
{
    // Mesa makes no core profile without these extensions, which the core
    // versions include: a driver that lacks one offers the legacy context
    // only, which the child run opens.
    REQUIRE_COMPATIBILITY_PROFILE();
    // Each name must also be in extensionCases, because the child prints its "absent" line only
    // for the extensions listed there.
    std::vector<const char*> masked = {"GL_ARB_texture_compression_bptc", "GL_EXT_packed_float",
                                       "GL_EXT_texture_integer"};
#ifndef _WIN32
    // Under Wine, Mesa keeps GL_ARB_half_float_pixel ("cannot be disabled")
    // and the context it then makes lacks entry points the test calls.
    masked.push_back("GL_ARB_half_float_pixel");
#endif
    for (const char* extension : masked) {
        SCOPED_TRACE(extension);
        // The override is set in the child's environment, so this process and its own context keep
        // all their extensions. Each run takes away one extension, and the child checks that the
        // remaining files still follow what the driver reports.
        ProcessOptions options;
        options.extraEnv = {std::string("MESA_EXTENSION_OVERRIDE=-") + extension};
        // The filter names the test above, so renaming that test means changing this string too.
        const ProcessResult result = runProcess(
            {DEMOKIT_DDS_UPLOAD_TESTS, "--gtest_filter=DdsGpu.FormatsNeedTheirExtension"}, options);
        // The exit status alone proves too little. The "absent" line shows that the override took
        // effect, and the count of one passed test shows that the filter matched and the test was
        // not skipped.
        EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
        EXPECT_NE(result.out.find(std::string(extension) + " absent"), std::string::npos)
            << result.out;
        EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
    }
}

// Takes array files through createArrayTexture by path, and checks that the array and plain 2D
// functions each refuse the other's file.
TEST(DdsGpu, ArrayTexturesFromOneFile)
{
    const TempDir dir;
    // Three layers of 32 + 8 bytes: 2 x 2 and 1 x 1 pixels of RGBA16F.
    StoredImages layers{dataFor(GL_HALF_FLOAT, 3 * 40, 6), {32, 8}, 1};
    const std::string arrayPath = dir.write(
        "layers.dds", extendedDdsFile(compressedFields("DX10", 2, 2, 2), arrayOf(10, 3, false),
                                      layers.data));
    // BC7 with sides of 4 and 2 needs one block at either level, so a face has 32 bytes and two
    // cubes have 2 * 6 * 32 = 384.
    StoredImages cubes{patternBytes(2 * 6 * 32, 7), {16, 16}, 6};
    const std::string cubesPath = dir.write(
        "cubes.dds", extendedDdsFile(compressedFields("DX10", 4, 4, 2), arrayOf(98, 2, true),
                                     cubes.data));
    // An extended file like the others, but with an array size of 1. It exists to be refused
    // further down.
    const std::string plainPath = dir.write(
        "plain.dds", extendedDdsFile(compressedFields("DX10", 2, 2, 1), arrayOf(10, 1, false),
                                     layers.data));
    const struct {
        std::string path;
        GLenum target;
        // The query that belongs to target; the two must agree, or the wrong binding is saved and
        // restored.
        GLenum binding;
        StoredImages stored;
        int layers;
        GLenum format, type;
    } cases[] = {
        {arrayPath, GL_TEXTURE_2D_ARRAY, GL_TEXTURE_BINDING_2D_ARRAY, layers, 3, GL_RGBA,
         GL_HALF_FLOAT},
        {cubesPath, GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_BINDING_CUBE_MAP_ARRAY, cubes, 2, 0, 0},
    };
    GLint pack = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        GLint previous = 0;
        glGetIntegerv(c.binding, &previous);
        const GLuint name = createArrayTexture(true, c.path.c_str());
        ASSERT_NE(name, 0u);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        // The filter that uses the file's levels, for a texture created with true as the first
        // argument.
        EXPECT_EQ(texParameter(c.target, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
        for (int level = 0; level < 2; ++level) {
            const Bytes expected = c.stored.level(level, c.layers);
            // No decoded image is at hand here, so the way to read back comes from the table; the
            // zeros of the cube map row stand for blocks.
            GpuFormat readAs;
            readAs.format = c.format;
            readAs.type = c.type;
            EXPECT_EQ(readBackLevel(c.target, level, readAs, expected.size()), expected)
                << "level " << level;
        }
        glDeleteTextures(1, &name);
        glBindTexture(c.target, static_cast<GLuint>(previous));
    }
    glPixelStorei(GL_PACK_ALIGNMENT, pack);

    // One layer is no array; a plain 2D texture does not take layers.
    testing::internal::CaptureStderr();
    // Both calls run under one capture, so err holds the two messages together, and each is looked
    // for separately below.
    EXPECT_EQ(createArrayTexture(false, plainPath.c_str()), 0u);
    EXPECT_EQ(createTexture2D(false, arrayPath.c_str()), 0u);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("not an array image"), std::string::npos) << err;
    EXPECT_NE(err.find("do not fit this texture target"), std::string::npos) << err;
    // Refusing a file must not leave a GL error for later code to find.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

} // namespace
