// The driver as the peer of the KTX, KTX2 and HDR loaders: what it stores
// after the upload, read back in the stored format, is the file's bytes for
// every level, layer and face; and its own decode of ASTC blocks matches
// astcenc's.

#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "system/Message.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/image/DdsFile.h"
#include "tests/image/KtxFile.h"
#include "tests/texture/TextureReadback.h"
#include "image/HdrLoader.h"
#include "image/Ktx2Loader.h"
#include "image/KtxLoader.h"
#include "texture/TextureCreation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <tuple>
#include <vector>

namespace {

// One image of the bound texture as the driver stores it: the blocks, or
// the pixels in the image's own format and type. A cube map is read face by
// face, the other targets whole (every layer or slice of the level).
Bytes storedImage(const CompressedTexture& image, GLenum target, int level)
{
    const GpuFormat& format = image.getGpuFormat();
    const uint64_t size = image.getImageSize(level) * image.getLayers() * image.getFaces();
    Bytes all;
    const int reads = target == GL_TEXTURE_CUBE_MAP ? 6 : 1;
    for (int i = 0; i < reads; ++i) {
        const GLenum read = target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i) : target;
        const Bytes bytes = readBackLevel(read, level, format, static_cast<size_t>(size / reads));
        if (bytes.empty())
            return {};
        all = all + bytes;
    }
    return all;
}

struct UploadCase {
    std::string name;
    Bytes file;
    TextureLoader* loader;
    GLenum target;
};

// Pattern bytes are valid data of these formats: every bit pattern of the
// packed and block formats decodes to something, and no float pattern
// here is a NaN (the top bits of each half or float stay clear of the
// all-ones exponent often enough that the driver has no reason to change
// them; it stores them as given either way).
std::vector<UploadCase> uploadCases()
{
    static KtxLoader ktx;
    static Ktx2Loader ktx2;
    std::vector<UploadCase> cases;

    const auto addKtx = [&](const std::string& name, KtxFields f, int bw, int bh, size_t bytes, GLenum target) {
        const std::vector<Bytes> levels = patternLevels(f, bw, bh, bytes, 3);
        for (const bool bigEndian : {false, true})
            cases.push_back({"KTX " + name + (bigEndian ? " big endian" : ""), ktxFile(f, levels, bigEndian), &ktx, target});
    };
    const KtxFields rgba8 = ktxPixelFields(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1, 4, 16, 8, 5);
    addKtx("RGBA8", rgba8, 1, 1, 4, GL_TEXTURE_2D);
    addKtx("RGB8 padded rows", ktxPixelFields(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE, 1, 3, 7, 5, 3), 1, 1, 3,
           GL_TEXTURE_2D);
    addKtx("RGBA16 unorm", ktxPixelFields(GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 2, 8, 5, 4, 3), 1, 1, 8,
           GL_TEXTURE_2D);
    addKtx("RGB10_A2", ktxPixelFields(GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV, 4, 4, 6, 6, 3), 1, 1, 4,
           GL_TEXTURE_2D);
    addKtx("RGB565", ktxPixelFields(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 2, 5, 3, 2), 1, 1, 2, GL_TEXTURE_2D);
    addKtx("cube map", with(sized(rgba8, 8, 8, 4), [](KtxFields& f) { f.faces = 6; }), 1, 1, 4, GL_TEXTURE_CUBE_MAP);
    addKtx("array", with(rgba8, [](KtxFields& f) { f.arrayElements = 3; }), 1, 1, 4, GL_TEXTURE_2D_ARRAY);
    addKtx("cube-map array", with(sized(rgba8, 4, 4, 3), [](KtxFields& f) { f.faces = 6; f.arrayElements = 2; }), 1, 1, 4,
           GL_TEXTURE_CUBE_MAP_ARRAY);
    addKtx("volume", with(sized(rgba8, 8, 4, 4), [](KtxFields& f) { f.depth = 6; }), 1, 1, 4, GL_TEXTURE_3D);
    addKtx("1D", sized(rgba8, 32, 0, 6), 1, 1, 4, GL_TEXTURE_1D);
    addKtx("DXT5", ktxBlockFields(GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 16, 16, 5), 4, 4, 16, GL_TEXTURE_2D);

    const auto addKtx2 = [&](const std::string& name, Ktx2Fields f, int bw, int bh, size_t bytes, GLenum target) {
        const std::vector<Bytes> levels = patternLevels(f, bw, bh, bytes, 9);
        cases.push_back({"KTX2 " + name, ktx2File(f, levels), &ktx2, target});
        f.scheme = 2;
        cases.push_back({"KTX2 Zstandard " + name, ktx2File(f, levels), &ktx2, target});
    };
    const auto vk = ktx2Fields;
    addKtx2("BC7", vk(145, 16, 16, 5), 4, 4, 16, GL_TEXTURE_2D);
    addKtx2("BC7 sRGB", vk(146, 8, 8, 2), 4, 4, 16, GL_TEXTURE_2D);
    addKtx2("BC6H", vk(143, 8, 4, 2), 4, 4, 16, GL_TEXTURE_2D);
    addKtx2("BC4 signed", vk(140, 8, 8, 4), 4, 4, 8, GL_TEXTURE_2D);
    addKtx2("ETC2 RGB8", vk(147, 8, 8, 2), 4, 4, 8, GL_TEXTURE_2D);
    addKtx2("ETC2 RGBA8", vk(151, 8, 8, 2), 4, 4, 16, GL_TEXTURE_2D);
    addKtx2("EAC RG11", vk(155, 8, 8, 2), 4, 4, 16, GL_TEXTURE_2D);
    addKtx2("ASTC 6x5", vk(163, 12, 10, 2), 6, 5, 16, GL_TEXTURE_2D);
    addKtx2("ASTC 12x12", vk(183, 24, 24, 2), 12, 12, 16, GL_TEXTURE_2D);
    addKtx2("R11G11B10F", vk(122, 6, 5, 3), 1, 1, 4, GL_TEXTURE_2D);
    addKtx2("RGB9E5", vk(123, 6, 5, 3), 1, 1, 4, GL_TEXTURE_2D);
    addKtx2("R16G16 SNORM", vk(78, 4, 4, 3), 1, 1, 4, GL_TEXTURE_2D);
    addKtx2("RGBA8 UINT", vk(41, 4, 4, 1), 1, 1, 4, GL_TEXTURE_2D);
    addKtx2("BC7 array", with(vk(145, 8, 8, 4), [](Ktx2Fields& f) { f.layers = 4; }), 4, 4, 16, GL_TEXTURE_2D_ARRAY);
    addKtx2("BC1 cube map", with(vk(133, 8, 8, 4), [](Ktx2Fields& f) { f.faces = 6; }), 4, 4, 8, GL_TEXTURE_CUBE_MAP);
    addKtx2("RGBA8 cube-map array", with(vk(37, 4, 4, 3), [](Ktx2Fields& f) { f.faces = 6; f.layers = 3; }), 1, 1, 4,
            GL_TEXTURE_CUBE_MAP_ARRAY);
    addKtx2("volume", with(vk(37, 4, 4, 3), [](Ktx2Fields& f) { f.depth = 4; }), 1, 1, 4, GL_TEXTURE_3D);
    return cases;
}

TEST(KtxUpload, TheDriverStoresTheFilesBytesForEveryLevelLayerAndFace)
{
    for (const UploadCase& c : uploadCases()) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Texture> loaded(c.loader->load(memoryFile(c.file).get()));
        ASSERT_NE(loaded, nullptr);
        const auto& image = static_cast<const CompressedTexture&>(*loaded);
        ReadbackTexture texture(c.target);
        EXPECT_TRUE(loaded->upload(c.target, true));
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        const GLenum face = c.target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X) : c.target;
        for (int level = 0; level < image.getLevels(); ++level) {
            SCOPED_TRACE("level " + std::to_string(level));
            const GLint internalFormat = levelParameter(face, level, GL_TEXTURE_INTERNAL_FORMAT);
            EXPECT_EQ(internalFormat, GLint(image.isSrgb() ? srgbInternalFormat(image.getFormat()) : image.getFormat()));
            EXPECT_EQ(storedImage(image, c.target, level), levelBytes(image, level));
        }
        EXPECT_EQ(texParameter(c.target, GL_TEXTURE_MAX_LEVEL), image.getLevels() - 1);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    }
}

TEST(KtxUpload, HalfFloatPicturesReachTheDriverAsStored)
{
    // Two rows of RGBE pixels, flat.
    Bytes file;
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 2 +X 3\n";
    file.insert(file.end(), header.begin(), header.end());
    for (int i = 0; i < 6; ++i)
        file = file + Bytes{static_cast<unsigned char>(40 * i), 200, 17, static_cast<unsigned char>(126 + i)};
    HdrLoader loader;
    std::unique_ptr<Texture> loaded(loader.load(memoryFile(file).get()));
    ASSERT_NE(loaded, nullptr);
    const auto& image = static_cast<const CompressedTexture&>(*loaded);
    ReadbackTexture texture(GL_TEXTURE_2D);
    EXPECT_TRUE(loaded->upload(GL_TEXTURE_2D, false));
    ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
    EXPECT_EQ(levelParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT), GLint(GL_RGB16F));
    EXPECT_EQ(storedImage(image, GL_TEXTURE_2D, 0), levelBytes(image, 0));
}

// astcenc encodes a picture and decodes its own blocks; the driver's decode
// of the same blocks, from astcenc's KTX file and from a KTX2 file holding
// its .astc blocks, must give astcenc's pixels.
TEST(KtxUpload, TheDriverDecodesAstcBlocksAsAstcenc)
{
    TempDir dir;
    const std::string source = dir.file("source.png");
    ASSERT_TRUE(runConvert({"-size", "40x30", "-seed", "5", "plasma:fractal", "-alpha", "set", "-channel", "A",
                            "-fx", "i/w", "+channel", source}));
    for (const char* footprint : {"4x4", "6x6", "8x5", "12x12"}) {
        SCOPED_TRACE(footprint);
        const std::string astc = dir.file(std::string(footprint) + ".astc");
        const std::string ktx = dir.file(std::string(footprint) + ".ktx");
        const std::string decoded = dir.file(std::string(footprint) + ".png");
        for (const auto& args : std::vector<std::vector<std::string>>{
                 {"astcenc", "-cl", source, astc, footprint, "-medium"},
                 {"astcenc", "-cl", source, ktx, footprint, "-medium"},
                 {"astcenc", "-dl", astc, decoded}}) {
            const ProcessResult run = runProcess(args);
            ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
        }
        PeerImage peer;
        ASSERT_TRUE(decodeWithStb(decoded, peer));

        // The .astc header: magic, block footprint, then sizes.
        const Bytes astcFile = readBytes(astc);
        const int bw = astcFile[4];
        const int bh = astcFile[5];
        const int footprints[][2] = {{4, 4}, {5, 4}, {5, 5}, {6, 5}, {6, 6}, {8, 5}, {8, 6},
                                     {8, 8}, {10, 5}, {10, 6}, {10, 8}, {10, 10}, {12, 10}, {12, 12}};
        const int index = static_cast<int>(std::find_if(std::begin(footprints), std::end(footprints),
                                                        [&](const int* f) { return f[0] == bw && f[1] == bh; })
                                           - std::begin(footprints));
        const Ktx2Fields fields = ktx2Fields(157 + 2 * static_cast<uint32_t>(index), 40, 30, 1);
        const Bytes ktx2 = ktx2File(fields, {Bytes(astcFile.begin() + 16, astcFile.end())});

        KtxLoader ktxLoader;
        Ktx2Loader ktx2Loader;
        const std::pair<const char*, Texture*> files[] = {
            {"astcenc's KTX", ktxLoader.load(memoryFile(readBytes(ktx)).get())},
            {"KTX2", ktx2Loader.load(memoryFile(ktx2).get())}};
        for (const auto& [name, raw] : files) {
            SCOPED_TRACE(name);
            std::unique_ptr<Texture> image(raw);
            ASSERT_NE(image, nullptr);
            ReadbackTexture texture(GL_TEXTURE_2D);
            EXPECT_TRUE(image->upload(GL_TEXTURE_2D, false));
            ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
            Bytes ours(40 * 30 * 4);
            glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, ours.data());
            // Rows of the texture top first as stored; the peer's bottom first.
            int largest = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40 * 4; ++x)
                    largest = std::max(largest, std::abs(ours[size_t(y) * 160 + x] - peer.rgba[size_t(29 - y) * 160 + x]));
            EXPECT_LE(largest, 1);
        }
    }
}

// One ETC1 block in its individual mode: base colours (8, 4, 2) and
// (1, 15, 6) in 4 bits, codeword tables 0 (2 and 8) and 7 (47 and 183), the
// 2 x 4 halves side by side; every texel takes the table's small positive
// step but texel (0, 0), the large one, and texel (3, 3), the large
// negative one.
const Bytes etc1Block = {0x81, 0x4F, 0x26, 0x1C, 0x80, 0x00, 0x80, 0x01};

// What the format description makes of that block: a 4-bit colour c is
// c x 17, plus the step, clamped to 0..255. Rows top first.
Bytes etc1Pixels()
{
    Bytes pixels;
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
            const bool left = x < 2;
            const int base[3] = {left ? 8 * 17 : 1 * 17, left ? 4 * 17 : 15 * 17, left ? 2 * 17 : 6 * 17};
            int step = left ? 2 : 47;
            if (x == 0 && y == 0)
                step = 8;
            if (x == 3 && y == 3)
                step = -183;
            for (int c = 0; c < 3; ++c)
                pixels.push_back(static_cast<unsigned char>(std::clamp(base[c] + step, 0, 255)));
            pixels.push_back(255);
        }
    }
    return pixels;
}

// KTX's GL_ETC1_RGB8_OES and DDS's "ETC " reach the driver as the ETC2
// RGB8 they are a part of, which decodes them as ETC1 does.
TEST(KtxUpload, Etc1BlocksLoadAsEtc2Rgb8)
{
    TempDir dir;
    const std::string ktx = dir.write("etc1.ktx", ktxFile(ktxBlockFields(0x8D64, 4, 4, 1), {etc1Block}));
    const std::string dds = dir.write("etc1.dds", ddsFile(compressedFields("ETC ", 4, 4, 1), etc1Block));
    for (const std::string& path : {ktx, dds}) {
        SCOPED_TRACE(path);
        const std::unique_ptr<Texture> image(loadImage(path.c_str()));
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->isGpuReady());
        EXPECT_EQ(static_cast<const CompressedTexture&>(*image).getGpuFormat().internalFormat,
                  GLenum(GL_COMPRESSED_RGB8_ETC2));
        ReadbackTexture texture(GL_TEXTURE_2D);
        EXPECT_TRUE(image->upload(GL_TEXTURE_2D, false));
        ASSERT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        EXPECT_EQ(texImage(GL_TEXTURE_2D, 0, GL_RGBA, 4), etc1Pixels());
    }
}

// On a driver without the HDR profile (llvmpipe) an ASTC KTX file of HDR
// blocks is refused with the extension's name instead of drawing magenta,
// while its LDR twin is made; with the extension named it is made too.
// Run as it stands and, by the next case, with the driver naming it.
TEST(KtxUpload, AstcHdrBlocksNeedTheHdrProfile)
{
    const bool hdrProfile = isExtensionSupported("GL_KHR_texture_compression_astc_hdr");
    std::cout << "GL_KHR_texture_compression_astc_hdr " << (hdrProfile ? "present" : "absent") << "\n";
    TempDir dir;
    const std::string ldr = dir.file("ldr.png");
    const std::string hdr = dir.file("hdr.hdr");
    ASSERT_TRUE(runConvert({"-size", "16x16", "-seed", "2", "plasma:fractal", ldr}));
    ASSERT_TRUE(runConvert({"-size", "16x16", "-seed", "2", "plasma:fractal", hdr}));
    for (const auto& [profile, source, name] : {std::tuple{"-cl", ldr, "ldr.ktx"}, std::tuple{"-ch", hdr, "hdr.ktx"}}) {
        const ProcessResult run = runProcess({"astcenc", profile, source, dir.file(name), "4x4", "-fast"});
        ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    }
    const ScopedCurrentDir inDir(dir.path());
    GLint unpack = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    std::vector<std::string> errors;
    setMessageHandler([&errors](MessageLevel level, const char*, const char* text) {
        if (level == MessageLevel::error)
            errors.push_back(text);
    });
    GLuint made = createTexture2D(false, "ldr.ktx");
    EXPECT_NE(made, 0u);
    glDeleteTextures(1, &made);
    EXPECT_TRUE(errors.empty());
    made = createTexture2D(false, "hdr.ktx");
    setMessageHandler(nullptr);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
    if (hdrProfile) {
        EXPECT_NE(made, 0u);
        EXPECT_TRUE(errors.empty());
        glDeleteTextures(1, &made);
    } else {
        EXPECT_EQ(made, 0u);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0], "hdr.ktx: the driver lacks GL_KHR_texture_compression_astc_hdr, which the image's "
                             "format needs");
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(KtxUpload, AstcHdrBlocksAreMadeWhereTheDriverNamesTheHdrProfile)
{
    ProcessOptions options;
    options.extraEnv = {"MESA_EXTENSION_OVERRIDE=+GL_KHR_texture_compression_astc_hdr"};
    const ProcessResult result =
        runProcess({DEMOKIT_KTX_UPLOAD_TESTS, "--gtest_filter=KtxUpload.AstcHdrBlocksNeedTheHdrProfile"}, options);
    EXPECT_EQ(result.exitStatus, 0) << result.out << result.err;
    EXPECT_NE(result.out.find("GL_KHR_texture_compression_astc_hdr present"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("[  PASSED  ] 1 test"), std::string::npos) << result.out;
}

} // namespace
