#include "image/DdsLoader.h"

#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/image/DdsFile.h"
#include "tests/texture/TextureReadback.h"
#include "tests/support/GlWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>

namespace {

std::unique_ptr<Texture> decodeDds(const Bytes& bytes)
{
    DdsLoader loader;
    return std::unique_ptr<Texture>(loader.load(memoryFile(bytes).get()));
}

// A new 2D texture bound for the test's uploads; the binding and the pack
// alignment before it are back when the object goes.
class ScratchTexture {
public:
    ScratchTexture()
    {
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous);
        glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
    }
    ~ScratchTexture()
    {
        glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous));
        glDeleteTextures(1, &name);
    }
    ScratchTexture(const ScratchTexture&) = delete;
    ScratchTexture& operator=(const ScratchTexture&) = delete;

private:
    GLuint name = 0;
    GLint previous = 0;
    GLint packAlignment = 4;
};

// Every level of the bound texture as the driver stores its blocks, back to
// back: what the upload sent, if the blocks reached GL unchanged.
Bytes compressedLevels()
{
    Bytes all;
    const int levels = levelCount(GL_TEXTURE_2D);
    for (int level = 0; level < levels; ++level) {
        Bytes blocks(static_cast<size_t>(
            levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB)));
        glGetCompressedTexImageARB(GL_TEXTURE_2D, level, blocks.data());
        all = all + blocks;
    }
    return all;
}

Bytes blocksOf(const Texture& image, size_t size)
{
    return Bytes(image.getData(), image.getData() + size);
}

struct UploadCase {
    std::string name;
    Bytes file;
    std::string peer; // the legacy file ImageMagick decodes
    int levels;
    bool compareAlpha; // DXT1 without the alpha flag is uploaded as opaque RGB
};

// The largest difference between the driver's and ImageMagick's decoding of
// the same blocks: both interpolate the 5-6-5 end points, with their own
// rounding.
int largestDifference(const Bytes& ours, const Bytes& peer, bool compareAlpha)
{
    int largest = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        if (compareAlpha || i % 4 != 3)
            largest = std::max(largest, std::abs(ours[i] - peer[i]));
    return largest;
}

DxgiFields dxgiFormat(uint32_t format)
{
    DxgiFields dxgi;
    dxgi.format = format;
    return dxgi;
}

TEST(DdsUpload, TheDriverDecodesTheBlocksAsImageMagickDoes)
{
    TempDir dir;
    const std::string source = dir.file("source.png");
    ASSERT_TRUE(runConvert({"-size", "64x32", "-seed", "7", "plasma:fractal", "-alpha", "set",
                            "-channel", "A", "-fx", "i/w", "+channel", source}));
    std::vector<UploadCase> cases;
    for (const char* compression : {"dxt1", "dxt5"}) {
        for (const char* mipmaps : {"0", "6"}) {
            const std::string name = std::string(compression) + " mipmaps " + mipmaps;
            const std::string path = dir.file(name + ".dds");
            ASSERT_TRUE(runConvert({source, "-define",
                                    std::string("dds:compression=") + compression, "-define",
                                    std::string("dds:mipmaps=") + mipmaps, path}));
            const bool dxt5 = compression[3] == '5';
            const int levels = 1 + atoi(mipmaps);
            cases.push_back({name, readBytes(path), path, levels, dxt5});
            // The same blocks under the extended header: BC1 there is
            // DXT1 with its one-bit alpha, which these blocks do not use.
            cases.push_back({name + " as DXGI", toExtended(readBytes(path), dxgiFormat(dxt5 ? 77 : 71)),
                             path, levels, dxt5});
        }
    }
    // ImageMagick reads DXT3 but does not write it: any bytes are valid blocks.
    const Bytes dxt3 = ddsFile(compressedFields("DXT3", 16, 8, 2), patternBytes(128 + 32, 8));
    const std::string dxt3Path = dir.write("dxt3.dds", dxt3);
    cases.push_back({"DXT3", dxt3, dxt3Path, 2, true});
    cases.push_back({"DXT3 as DXGI BC2", toExtended(dxt3, dxgiFormat(74)), dxt3Path, 2, true});

    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<Texture> image = decodeDds(c.file);
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->isCompressed());

        ScratchTexture texture;
        EXPECT_TRUE(image->upload(GL_TEXTURE_2D, true));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(levelCount(GL_TEXTURE_2D), c.levels);
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT),
                  GLint(image->getFormat()));
        const Bytes stored = compressedLevels();
        EXPECT_EQ(stored, Bytes(c.file.end() - static_cast<std::ptrdiff_t>(stored.size()),
                                c.file.end()));
        EXPECT_EQ(stored, blocksOf(*image, stored.size()));

        const size_t pixels = static_cast<size_t>(image->getWidth()) * image->getHeight();
        Bytes ours(pixels * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, ours.data());
        Bytes peer;
        ASSERT_TRUE(decodeWithImageMagick(c.peer, pixels, peer));
        EXPECT_LE(largestDifference(ours, peer, c.compareAlpha), 2);
    }
}

// ---- BC4 and BC5 ----

// One channel of a 4 x 4 block of RGTC (BC4, and each half of BC5), decoded
// as the format describes it: two end points, then 16 three-bit codes,
// least significant first, for the texels row by row. Values in 0..1, or
// -1..1 for the signed form, whose end point -128 counts as -127.
void decodeRgtcChannel(const unsigned char* block, bool isSigned, float texels[16])
{
    const float scale = isSigned ? 127.0f : 255.0f;
    const auto endPoint = [&](unsigned char byte) {
        const int value = isSigned ? static_cast<signed char>(byte) : byte;
        return std::max(value, isSigned ? -127 : 0) / scale;
    };
    const float first = endPoint(block[0]);
    const float second = endPoint(block[1]);
    uint64_t codes = 0;
    for (int i = 0; i < 6; ++i)
        codes |= static_cast<uint64_t>(block[2 + i]) << (8 * i);
    for (int i = 0; i < 16; ++i) {
        const int code = static_cast<int>((codes >> (3 * i)) & 7);
        float value;
        if (code == 0)
            value = first;
        else if (code == 1)
            value = second;
        else if (first > second)
            value = ((8 - code) * first + (code - 1) * second) / 7;
        else if (code <= 5)
            value = ((6 - code) * first + (code - 1) * second) / 5;
        else
            value = code == 6 ? (isSigned ? -1.0f : 0.0f) : 1.0f;
        texels[i] = value;
    }
}

// A level of width x height texels, channels values per texel, rows top
// first, from its blocks.
std::vector<float> decodeRgtc(const unsigned char* blocks, int width, int height, int channels,
                              bool isSigned)
{
    std::vector<float> texels(static_cast<size_t>(width) * height * channels);
    const int across = (width + 3) / 4;
    for (int by = 0; by < (height + 3) / 4; ++by) {
        for (int bx = 0; bx < across; ++bx) {
            const unsigned char* block = blocks + (by * across + bx) * 8 * channels;
            for (int c = 0; c < channels; ++c) {
                float values[16];
                decodeRgtcChannel(block + 8 * c, isSigned, values);
                for (int i = 0; i < 16; ++i) {
                    const int x = bx * 4 + i % 4;
                    const int y = by * 4 + i / 4;
                    if (x < width && y < height)
                        texels[(static_cast<size_t>(y) * width + x) * channels + c] = values[i];
                }
            }
        }
    }
    return texels;
}

TEST(DdsUpload, TheDriverDecodesBc4AndBc5AsTheFormatDescribes)
{
    const struct {
        const char* name;
        const char* fourCC;
        uint32_t dxgi; // 0: the legacy FourCC
        GLenum format;
        int channels;
        bool isSigned;
    } cases[] = {
        {"ATI1", "ATI1", 0, GL_COMPRESSED_RED_RGTC1, 1, false},
        {"BC4U", "BC4U", 0, GL_COMPRESSED_RED_RGTC1, 1, false},
        {"BC4S", "BC4S", 0, GL_COMPRESSED_SIGNED_RED_RGTC1, 1, true},
        {"ATI2", "ATI2", 0, GL_COMPRESSED_RG_RGTC2, 2, false},
        {"BC5U", "BC5U", 0, GL_COMPRESSED_RG_RGTC2, 2, false},
        {"BC5S", "BC5S", 0, GL_COMPRESSED_SIGNED_RG_RGTC2, 2, true},
        {"DXGI BC4", "DX10", 80, GL_COMPRESSED_RED_RGTC1, 1, false},
        {"DXGI BC4 signed", "DX10", 81, GL_COMPRESSED_SIGNED_RED_RGTC1, 1, true},
        {"DXGI BC5", "DX10", 83, GL_COMPRESSED_RG_RGTC2, 2, false},
        {"DXGI BC5 signed", "DX10", 84, GL_COMPRESSED_SIGNED_RG_RGTC2, 2, true},
    };
    // 16 x 12 with 3 levels: 4 x 3 blocks, 2 x 2, 1.
    const int width = 16, height = 12, levels = 3;
    const int blocks = 12 + 4 + 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes data = patternBytes(static_cast<size_t>(blocks) * 8 * c.channels, 11);
        // Both kinds of block occur: first end point above the second (eight
        // interpolated values) and not (six, with the two extremes).
        int above = 0;
        for (size_t i = 0; i < data.size(); i += 8)
            above += c.isSigned ? static_cast<signed char>(data[i]) > static_cast<signed char>(data[i + 1])
                                : data[i] > data[i + 1];
        ASSERT_GT(above, 0);
        ASSERT_LT(above, static_cast<int>(data.size() / 8));

        const DdsFields fields = compressedFields(c.fourCC, width, height, levels);
        const Bytes file = c.dxgi ? extendedDdsFile(fields, dxgiFormat(c.dxgi), data)
                                  : ddsFile(fields, data);
        const std::unique_ptr<Texture> image = decodeDds(file);
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->getFormat(), c.format);

        ScratchTexture texture;
        EXPECT_TRUE(image->upload(GL_TEXTURE_2D, true));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GLint(c.format));
        ASSERT_EQ(levelCount(GL_TEXTURE_2D), levels);
        EXPECT_EQ(compressedLevels(), data);

        size_t offset = 0;
        for (int level = 0, w = width, h = height; level < levels;
             ++level, w = std::max(w / 2, 1), h = std::max(h / 2, 1)) {
            SCOPED_TRACE(level);
            const std::vector<float> expected =
                decodeRgtc(&data[offset], w, h, c.channels, c.isSigned);
            offset += static_cast<size_t>((w + 3) / 4) * ((h + 3) / 4) * 8 * c.channels;
            std::vector<float> driver(expected.size());
            glGetTexImage(GL_TEXTURE_2D, level, c.channels == 1 ? GL_RED : GL_RG, GL_FLOAT,
                          driver.data());
            // The format lets the driver interpolate in 8 bits (Mesa is up
            // to 1.2 steps off for the signed form); a misplaced channel or
            // block is off by far more.
            float largest = 0;
            for (size_t i = 0; i < expected.size(); ++i)
                largest = std::max(largest, std::fabs(driver[i] - expected[i]));
            EXPECT_LE(largest, 1.5f / (c.isSigned ? 127 : 255));
        }
    }
}

// ---- sRGB ----

struct SrgbCase {
    const char* name;
    DdsFields fields;
    uint32_t dxgi;
    uint32_t linearDxgi; // the same bytes declared linear
    GLint srgbFormat;    // the internal format with GL_EXT_texture_sRGB
    int mipmapLevels;    // stored, or made by GLU for a plain image
};

const SrgbCase srgbCases[] = {
    {"BC1", compressedFields("DX10", 8, 8, 2), 72, 71, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 2},
    {"BC2", compressedFields("DX10", 8, 8, 2), 75, 74, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 2},
    {"BC3", compressedFields("DX10", 8, 8, 2), 78, 77, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 2},
    // A power of two, which GLU's mipmaps keep as it is.
    {"R8G8B8A8", uncompressedFields(0, 4, 2, 0, 0, 0, 0), 29, 28, GL_SRGB8_ALPHA8, 3},
    {"B8G8R8A8", uncompressedFields(0, 4, 2, 0, 0, 0, 0), 91, 87, GL_SRGB8_ALPHA8, 3},
};

// Without the extension an sRGB file uploads exactly as its linear twin.
// Run as it stands and, by the next case, on a driver without it.
TEST(DdsUpload, SrgbFormatsUploadAsSrgbWhereTheDriverHasThem)
{
    const bool srgb = isExtensionSupported("GL_EXT_texture_sRGB");
    std::cout << "GL_EXT_texture_sRGB " << (srgb ? "present" : "absent") << "\n";
    for (const SrgbCase& c : srgbCases) {
        for (const bool mipmap : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (mipmap ? " with mipmaps" : ""));
            const Bytes data = patternBytes(200, 13);
            const std::unique_ptr<Texture> image =
                decodeDds(extendedDdsFile(c.fields, dxgiFormat(c.dxgi), data));
            const std::unique_ptr<Texture> linear =
                decodeDds(extendedDdsFile(c.fields, dxgiFormat(c.linearDxgi), data));
            ASSERT_NE(image, nullptr);
            ASSERT_NE(linear, nullptr);
            ASSERT_TRUE(image->isSrgb());

            GLint linearFormat = 0;
            {
                ScratchTexture texture;
                linear->upload(GL_TEXTURE_2D, mipmap);
                linearFormat = levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT);
            }
            ScratchTexture texture;
            image->upload(GL_TEXTURE_2D, mipmap);
            EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            const GLint expected = srgb ? c.srgbFormat : linearFormat;
            const int levels = levelCount(GL_TEXTURE_2D);
            EXPECT_EQ(levels, mipmap ? c.mipmapLevels : 1);
            for (int level = 0; level < levels; ++level)
                EXPECT_EQ(levelParameter(GL_TEXTURE_2D, level, GL_TEXTURE_INTERNAL_FORMAT), expected)
                    << "level " << level;
            // The bytes are stored as they are: sRGB only changes sampling.
            if (image->isCompressed()) {
                const Bytes stored = compressedLevels();
                EXPECT_EQ(stored, Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(
                                                                        stored.size())));
                EXPECT_EQ(stored.size(), mipmap ? 5u * CompressedTexture::blockSize(
                                                           image->getFormat())
                                                : 4u * CompressedTexture::blockSize(
                                                           image->getFormat()));
            } else {
                EXPECT_EQ(texImage(GL_TEXTURE_2D, 0, GL_RGBA, 4), blocksOf(*image, 4 * 2 * 4));
            }
        }
    }
}

TEST(DdsUpload, SrgbFormatsUploadAsLinearWithoutTheExtension)
{
    // Mesa makes no core profile without GL_EXT_texture_sRGB, which the core
    // versions include: a driver that lacks it offers the legacy context
    // only, which the child run opens.
    REQUIRE_COMPATIBILITY_PROFILE();
    ProcessOptions options;
    options.extraEnv = {"MESA_EXTENSION_OVERRIDE=-GL_EXT_texture_sRGB"};
    const ProcessResult result =
        runProcess({DEMOKIT_DDS_UPLOAD_TESTS,
                    "--gtest_filter=DdsUpload.SrgbFormatsUploadAsSrgbWhereTheDriverHasThem"},
                   options);
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("GL_EXT_texture_sRGB absent"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

} // namespace
