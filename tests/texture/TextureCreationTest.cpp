/*
 * Writes small pictures to a temporary directory, makes GL textures from them or from a computed
 * normal map, and reads back from the driver what was created: binding, parameters, level count
 * and texels. The cases share one GL context, so bindings, the unpack alignment and the cube map
 * switch carry over from one to the next. For that reason they set such state to the opposite of
 * what they expect before a call, and delete their textures after it. Queries go through the
 * texture target, so the binding is checked before anything else is read. Failed creations must
 * return 0.
 */
#include "texture/TextureCreation.h"

#include "files/FileData.h"
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "image/DdsLoader.h"
#include "image/ImageWriters.h"
#include "image/Texture.h"

#include "tests/image/DdsFile.h"
#include "tests/texture/TextureReadback.h"
#include "tests/support/GlDraw.h"
#include "tests/support/GlWindow.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Any target not listed is treated as a rectangle texture. The start value -1 keeps a query that
// GL rejects from looking like 0, which means that nothing is bound.
GLint binding(GLenum target)
{
    const GLenum query = target == GL_TEXTURE_1D            ? GL_TEXTURE_BINDING_1D
                         : target == GL_TEXTURE_2D          ? GL_TEXTURE_BINDING_2D
                         : target == GL_TEXTURE_3D          ? GL_TEXTURE_BINDING_3D
                         : target == GL_TEXTURE_CUBE_MAP    ? GL_TEXTURE_BINDING_CUBE_MAP
                                                            : GL_TEXTURE_BINDING_RECTANGLE_ARB;
    GLint name = -1;
    glGetIntegerv(query, &name);
    return name;
}

// GL allows alignments of 1, 2, 4 and 8, so the start value 0 would show a query that wrote
// nothing.
GLint unpackAlignment()
{
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    return alignment;
}

// Texture names are never 0, so 0 is a binding the call must not leave.
testing::AssertionResult boundAfterSuccess(GLenum target, GLuint name)
{
    if (name == 0)
        return testing::AssertionFailure() << "no texture";
    // A valid name is not enough, because the checks that follow read whichever texture is bound
    // to the target.
    if (binding(target) != static_cast<GLint>(name))
        return testing::AssertionFailure() << "bound " << binding(target) << ", made " << name;
    return testing::AssertionSuccess();
}

// One file to write and the state expected afterwards. The size and components describe the
// picture; wrap, the two filters and levels are what GL must report.
struct PlainCase {
    const char* name;
    // A plain function pointer, so that the creation functions fit in a static table.
    // createRectTexture takes no mipmap argument and is wrapped in a lambda, which converts to
    // this type only as long as it captures nothing.
    GLuint (*create)(bool mipmap, const char* fileName);
    GLenum target;
    bool mipmap;
    int width, height, components;
    GLint wrap, minification, magnification;
    // Levels the driver must hold. Mipmapped 2 x 4 gives 2 x 4, 1 x 2 and 1 x 1, so 3; a 1D
    // texture 4 wide gives 4, 2 and 1, also 3.
    int levels;
};

// Rows of 6 or 9 bytes are sent wrongly if the unpack alignment stays 4;
// mipmapped sizes are powers of two, which GLU keeps as they are.
const PlainCase plainCases[] = {
    {"2D mipmapped", createTexture2D, GL_TEXTURE_2D, true, 2, 4, 3, GL_REPEAT,
     GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 3},
    {"2D", createTexture2D, GL_TEXTURE_2D, false, 3, 2, 3, GL_REPEAT, GL_LINEAR, GL_LINEAR, 1},
    {"2D with alpha", createTexture2D, GL_TEXTURE_2D, false, 3, 2, 4, GL_REPEAT, GL_LINEAR,
     GL_LINEAR, 1},
    {"1D mipmapped", createTexture1D, GL_TEXTURE_1D, true, 4, 2, 3, GL_REPEAT,
     GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, 3},
    {"1D", createTexture1D, GL_TEXTURE_1D, false, 3, 1, 3, GL_REPEAT, GL_LINEAR, GL_LINEAR, 1},
    {"rectangle, mipmaps asked for", [](bool, const char* f) { return createRectTexture(f); },
     GL_TEXTURE_RECTANGLE_ARB, true, 3, 2, 3, GL_CLAMP, GL_LINEAR, GL_NEAREST, 1},
};

TEST(PlainTextures, TargetParametersLevelsAndPixelsFollowTheImage)
{
    TempDir dir;
    for (const PlainCase& c : plainCases) {
        SCOPED_TRACE(c.name);
        // The cast comes first so that the whole product is computed as size_t.
        const Bytes pixels = patternBytes(static_cast<size_t>(c.width) * c.height * c.components, 7);
        const std::string file = writePicture(dir, "plain.tga", c.width, c.height, c.components, pixels);
        // The expected texels are those of the file as decoded, so the check does not depend on
        // the order in which the writer stores rows.
        Bytes expected = decodedPixels(file);
        // A 1D texture takes the first row only.
        if (c.target == GL_TEXTURE_1D)
            expected.resize(static_cast<size_t>(c.width) * c.components);

        // Alignment 4 is set on purpose: only then does the 1 found below prove that the call
        // changed it. With 4 left in place, GL would step 12 bytes for each 9-byte row and read
        // the second row from the wrong offset.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        GLuint name = c.create(c.mipmap, file.c_str());
        ASSERT_TRUE(boundAfterSuccess(c.target, name));
        EXPECT_EQ(unpackAlignment(), 1);
        // A core profile has no GL_CLAMP; its edge clamp is the nearest.
        const GLint wrap = c.wrap == GL_CLAMP && isCoreProfileContext() ? GL_CLAMP_TO_EDGE : c.wrap;
        EXPECT_EQ(texParameter(c.target, GL_TEXTURE_WRAP_S), wrap);
        EXPECT_EQ(texParameter(c.target, GL_TEXTURE_WRAP_T), wrap);
        EXPECT_EQ(texParameter(c.target, GL_TEXTURE_MIN_FILTER), c.minification);
        EXPECT_EQ(texParameter(c.target, GL_TEXTURE_MAG_FILTER), c.magnification);
        // The rectangle case asks for mipmaps and still expects one level, as rectangle textures
        // cannot have more.
        EXPECT_EQ(levelCount(c.target), c.levels);
        EXPECT_EQ(levelParameter(c.target, 0, GL_TEXTURE_WIDTH), c.width);
        EXPECT_EQ(texImage(c.target, 0, Texture::formatFor(c.components), c.components), expected);
        // Deleting a bound texture also sets its binding back to 0, so the next case starts with
        // nothing bound.
        glDeleteTextures(1, &name);
    }
}

TEST(PlainTextures, AMissingFileGivesZeroAndKeepsNoName)
{
    TempDir dir;
    const std::string missing = dir.file("missing.tga");
    for (const PlainCase& c : plainCases) {
        SCOPED_TRACE(c.name);
        // No file was written under this name, so every creation function has to fail while
        // loading.
        EXPECT_EQ(c.create(c.mipmap, missing.c_str()), 0u);
        // The name the call generated and bound was deleted again.
        EXPECT_EQ(binding(c.target), 0);
    }
}

TEST(LoadTexture, UploadsToTheBoundTextureAndSetsMinificationOnly)
{
    TempDir dir;
    // One colour throughout makes the averaged 1 x 1 level exactly that colour, whatever filter
    // builds the mipmaps.
    const std::string file = writeUniformPicture(dir, "a.tga", 2, 2, {1, 2, 3});
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Setting the alignment for the 6-byte rows is the caller's part.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    EXPECT_TRUE(loadTexture(GL_TEXTURE_2D, true, file.c_str()));
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    // GL_REPEAT is what a new texture starts with, so finding it here means the call left wrapping
    // alone.
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
    EXPECT_EQ(levelCount(GL_TEXTURE_2D), 2);
    EXPECT_EQ(texImage(GL_TEXTURE_2D, 1, GL_RGB, 3), (Bytes{1, 2, 3}));
    // Failure is reported as false. The texture still belongs to the caller, who deletes it below.
    EXPECT_FALSE(loadTexture(GL_TEXTURE_2D, false, dir.file("missing.tga").c_str()));
    glDeleteTextures(1, &name);
}

// Six different colours, indexed like the faces from +X on, so two faces sent in the wrong order
// cannot pass.
const Bytes faceColours[6] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                              {255, 255, 0}, {0, 255, 255}, {255, 0, 255}};

TEST(CubeMap, SixFilesBecomeTheFacesInOrder)
{
    const bool core = isCoreProfileContext();
    TempDir dir;
    // These strings own the characters that files points to, so they must stay alive and unchanged
    // until the last createCubeMap call.
    std::string names[6];
    const char* files[6];
    for (int i = 0; i < 6; ++i) {
        names[i] = writeUniformPicture(dir, "face" + std::to_string(i) + ".tga", 2, 2, faceColours[i]);
        files[i] = names[i].c_str();
    }
    for (bool mipmap : {false, true}) {
        SCOPED_TRACE(mipmap ? "mipmapped" : "single level");
        // Switched off first, so that finding it on afterwards is the work of the call. A core
        // profile has no such switch, and naming it there is a GL error.
        if (!core)
            glDisable(GL_TEXTURE_CUBE_MAP);
        GLuint name = createCubeMap(mipmap, files);
        ASSERT_TRUE(boundAfterSuccess(GL_TEXTURE_CUBE_MAP, name));
        // Texturing is switched on where the pipeline has the switch.
        if (!core) {
            EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
        }
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, wrap), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER),
                  mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        for (int i = 0; i < 6; ++i) {
            // The face targets are consecutive values in the order +X, -X, +Y, -Y, +Z, -Z, so
            // adding the index gives the face.
            const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
            // A 2 x 2 face has one smaller level, 1 x 1, hence 2 when mipmapped.
            EXPECT_EQ(levelCount(face), mipmap ? 2 : 1) << "face " << i;
            EXPECT_EQ(texImage(face, 0, GL_RGB, 3), decodedPixels(names[i])) << "face " << i;
        }
        glDeleteTextures(1, &name);
    }
    // In the fixed pipeline an enabled cube map takes precedence over a 2D texture, so leaving it
    // on would change what later tests draw.
    if (!core)
        glDisable(GL_TEXTURE_CUBE_MAP);
}

// Four good files come before the missing one, so the call fails partway through the set. It must
// then give up the whole cube map and not return one with some faces filled.
TEST(CubeMap, AMissingFifthFileGivesZeroAndKeepsNoName)
{
    TempDir dir;
    std::string names[6];
    const char* files[6];
    for (int i = 0; i < 6; ++i) {
        names[i] = i == 4 ? dir.file("missing.tga")
                          : writeUniformPicture(dir, "face" + std::to_string(i) + ".tga", 1, 1,
                                            faceColours[i]);
        files[i] = names[i].c_str();
    }
    EXPECT_EQ(createCubeMap(false, files), 0u);
    EXPECT_EQ(binding(GL_TEXTURE_CUBE_MAP), 0);
}

// 2 x 2 faces of 24 bits: rows of 6 bytes padded to 8.
Bytes cubeMapDds(uint32_t faceBits, int faces)
{
    // Each face takes 2 rows of 8 bytes, 16 in all. The face count has to equal the number of
    // faces named in faceBits, or the data would not match the header.
    const DdsFields fields =
        cubeMapFields(uncompressedFields(24, 2, 2, 0xFF0000, 0xFF00, 0xFF, 0), faceBits);
    return ddsFile(fields, patternBytes(16 * static_cast<size_t>(faces), 3));
}

TEST(CubeMapFromDds, PresentFacesAreSentAsTheLoaderReadsThem)
{
    const bool core = isCoreProfileContext();
    struct Case {
        const char* name;
        uint32_t faceBits;
        int faces;
        bool mipmap;
    };
    // 0xFC00 is six bits, one for each face, starting with 0x400 for +X and ending with 0x8000 for
    // -Z. The two-face case holds only 2 x 16 bytes, so the second stored face has to land on the
    // sixth target.
    const Case cases[] = {
        {"all faces", 0xFC00, 6, false},
        {"all faces, mipmapped by GL", 0xFC00, 6, true},
        {"+X and -Z only", 0x400 | 0x8000, 2, false},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = cubeMapDds(c.faceBits, c.faces);
        const std::string file = dir.write("cube.dds", bytes);
        // All null at the start. After loading, a null entry stands for a face that the file does
        // not have.
        Texture* faces[6] = {};
        // The same bytes are decoded directly to get the expected texels, so this test checks the
        // upload and takes the decoding as given.
        ASSERT_TRUE(DdsLoader::loadCubeMap(memoryFile(bytes).get(), faces));

        if (!core)
            glDisable(GL_TEXTURE_CUBE_MAP);
        // Reset for each case, because the previous creation left the alignment at 1.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        GLuint name = createCubeMapFromDds(c.mipmap, file.c_str());
        ASSERT_TRUE(boundAfterSuccess(GL_TEXTURE_CUBE_MAP, name));
        EXPECT_EQ(unpackAlignment(), 1);
        if (!core) {
            EXPECT_TRUE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
        }
        for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
            EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, wrap), GL_CLAMP_TO_EDGE);
        EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER),
                  c.mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        // The levels come from GL_GENERATE_MIPMAP, or from glGenerateMipmap
        // on a core profile, which has no such parameter.
        if (!core) {
            EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_GENERATE_MIPMAP), c.mipmap ? 1 : 0);
        }
        for (int i = 0; i < 6; ++i) {
            const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
            if (!faces[i]) {
                // A face that is not in the file must have no image at all, not a blank one.
                EXPECT_EQ(levelCount(face), 0) << "face " << i;
                continue;
            }
            // 12 bytes are 2 x 2 texels of 3: the loaded rows no longer have the 2 bytes of
            // padding that they have in the file.
            const Bytes expected(faces[i]->getData(), faces[i]->getData() + 12);
            EXPECT_EQ(levelCount(face), c.mipmap ? 2 : 1) << "face " << i;
            EXPECT_EQ(texImage(face, 0, GL_RGB, 3), expected) << "face " << i;
            // loadCubeMap hands its images over to the caller, so each present face is freed once
            // it has been compared.
            delete faces[i];
        }
        glDeleteTextures(1, &name);
    }
    if (!core)
        glDisable(GL_TEXTURE_CUBE_MAP);
    // Back to GL's initial value, so that later tests do not start with the 1 left by the last
    // creation.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

TEST(CubeMapFromDds, CompressedFacesSendTheirBaseLevelOnly)
{
    TempDir dir;
    // 4 x 4 DXT1 faces with 3 stored levels: 8 bytes each.
    const DdsFields fields = cubeMapFields(compressedFields("DXT1", 4, 4, 3), 0xFC00);
    // The levels 4 x 4, 2 x 2 and 1 x 1 take one whole block each, so a face is 3 x 8 = 24 bytes
    // and six faces are 144.
    const std::string file = dir.write("cube.dds", ddsFile(fields, patternBytes(6 * 24, 5)));
    GLuint name = createCubeMapFromDds(false, file.c_str());
    ASSERT_TRUE(boundAfterSuccess(GL_TEXTURE_CUBE_MAP, name));
    for (int i = 0; i < 6; ++i) {
        const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
        // Mipmaps were not asked for, so the two smaller levels stored in the file must be
        // skipped. To find the next face the reader still has to step over them.
        EXPECT_EQ(levelCount(face), 1) << "face " << i;
        EXPECT_EQ(levelParameter(face, 0, GL_TEXTURE_INTERNAL_FORMAT),
                  GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    }
    glDeleteTextures(1, &name);
}

TEST(CubeMapFromDds, ExtendedHeaderCubesKeepTheirBlocksAndFormat)
{
    // 4 x 4 faces, one level each; the DXGI cube flag holds all six.
    const struct {
        // format is the GL format expected for the file's DXGI number. For BC1 sRGB it depends on
        // the driver: without the sRGB extension the same blocks are expected under the linear BC1
        // format with alpha.
        const char* name;
        uint32_t dxgi;
        GLint format;
        size_t faceSize;
    } cases[] = {
        {"BC5", 83, GL_COMPRESSED_RG_RGTC2, 16},
        {"BC4 signed", 81, GL_COMPRESSED_SIGNED_RED_RGTC1, 8},
        {"BC1 sRGB", 72, isExtensionSupported("GL_EXT_texture_sRGB")
                             ? GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT
                             : GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 8},
    };
    TempDir dir;
    GLint unpack = 0;
    // Saved here and put back at the end, since creating the textures changes it.
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpack);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DxgiFields dxgi;
        dxgi.format = c.dxgi;
        dxgi.misc = 0x4;
        const Bytes blocks = patternBytes(6 * c.faceSize, 9);
        // The four-character code DX10 announces the extended header, and the format is then taken
        // from the DXGI fields.
        const std::string file =
            dir.write("cube.dds", extendedDdsFile(compressedFields("DX10", 4, 4, 1), dxgi, blocks));
        GLuint name = createCubeMapFromDds(false, file.c_str());
        ASSERT_TRUE(boundAfterSuccess(GL_TEXTURE_CUBE_MAP, name));
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i);
            const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
            EXPECT_EQ(levelParameter(face, 0, GL_TEXTURE_INTERNAL_FORMAT), c.format);
            Bytes stored(c.faceSize);
            // Fetches the blocks as stored, without decoding, so they can be compared byte for
            // byte with the file.
            glGetCompressedTexImageARB(face, 0, stored.data());
            // Face i owns the bytes from i x faceSize up to (i + 1) x faceSize; for BC5, face 2 is
            // bytes 32 to 47.
            EXPECT_EQ(stored, Bytes(blocks.begin() + static_cast<std::ptrdiff_t>(i * c.faceSize),
                                    blocks.begin() + static_cast<std::ptrdiff_t>((i + 1) * c.faceSize)));
        }
        glDeleteTextures(1, &name);
    }
    glDisable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
}

// A 1 x 1 2D picture: neither a cube map nor a volume.
std::string plainDds(const TempDir& dir)
{
    // One texel of 3 bytes, and a fourth byte that pads the row to a multiple of 4.
    return dir.write("plain.dds", ddsFile(uncompressedFields(24, 1, 1, 0xFF0000, 0xFF00, 0xFF, 0),
                                          {1, 2, 3, 0}));
}

TEST(CubeMapFromDds, FilesThatAreNoCubeMapGiveZero)
{
    TempDir dir;
    const std::string plain = plainDds(dir);
    // Two ways to fail: a readable DDS file of the wrong kind, and a file that does not exist.
    for (const std::string& file : {plain, dir.file("missing.dds")}) {
        SCOPED_TRACE(file);
        // Cleared first, so a nonzero binding afterwards can only come from this call.
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
        EXPECT_EQ(createCubeMapFromDds(true, file.c_str()), 0u);
        EXPECT_EQ(binding(GL_TEXTURE_CUBE_MAP), 0);
    }
}

TEST(CubeMapVector, PointsThroughTheTexelCentreOfEachFace)
{
    // Texel (0, 0) of a 2 x 2 face: s = t = -0.5.
    const float a = 0.8164966f;
    // The face direction is 1 and the two others 0.5 before scaling, a length of sqrt(1.5) =
    // 1.2247. Dividing by it gives 0.8165 for the main axis (a) and 0.4082 for the others (b).
    const float b = 0.4082483f;
    // The signs follow GL's cube map layout. For +X the vector is (1, -t, -s), which s = t = -0.5
    // turns into (1, 0.5, 0.5); for +Y it is (s, 1, t), giving (-0.5, 1, -0.5).
    const vec3 expected[6] = {{a, b, b}, {-a, b, -b}, {-b, a, -b},
                              {-b, -a, b}, {-b, b, a}, {b, b, -a}};
    for (int face = 0; face < 6; ++face) {
        const vec3 v = getCubeMapVector(face, 2, 0, 0);
        EXPECT_NEAR(v.x, expected[face].x, 1e-5) << "face " << face;
        EXPECT_NEAR(v.y, expected[face].y, 1e-5) << "face " << face;
        EXPECT_NEAR(v.z, expected[face].z, 1e-5) << "face " << face;
    }
}

TEST(NormalizationCubeMap, FaceCentresPointAlongTheAxes)
{
    // A component v is stored as 128 + 127 x v, so 1 becomes 255, 0 becomes 128 and -1 becomes 1.
    const Bytes centres[6] = {{255, 128, 128}, {1, 128, 128}, {128, 255, 128},
                              {128, 1, 128}, {128, 128, 255}, {128, 128, 1}};
    glEnable(GL_TEXTURE_CUBE_MAP);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // The odd size puts one texel exactly on the face centre, where the vector lies on an axis.
    // With an even size the centre would fall between texels.
    GLuint name = createNormalizationCubeMap(3, false);
    ASSERT_TRUE(boundAfterSuccess(GL_TEXTURE_CUBE_MAP, name));
    // Unlike createCubeMap, this call is expected to leave cube map texturing off, and it was
    // switched on above to make that visible.
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_CUBE_MAP));
    EXPECT_EQ(unpackAlignment(), 1);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, wrap), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    for (int i = 0; i < 6; ++i) {
        const GLenum face = GL_TEXTURE_CUBE_MAP_POSITIVE_X + i;
        ASSERT_EQ(levelCount(face), 1);
        const Bytes texels = texImage(face, 0, GL_RGB, 3);
        // The middle texel of a 3 x 3 face is number 4, counted from 0, so its three bytes begin
        // at 12.
        EXPECT_EQ(Bytes(texels.begin() + 12, texels.begin() + 15), centres[i]) << "face " << i;
    }
    // Texel (0, 0) of +X: (1, 2/3, 2/3) normalised is (0.7276, 0.4851, 0.4851).
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    const Bytes texels = texImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGB, 3);
    // 128 + 127 x 0.7276 is 220.4 and 128 + 127 x 0.4851 is 189.6. The expected 220 and 189 show
    // that the fraction is cut off, not rounded.
    EXPECT_EQ(Bytes(texels.begin(), texels.begin() + 3), (Bytes{220, 189, 189}));
    glDeleteTextures(1, &name);
}

TEST(NormalizationCubeMap, MipmapsGoDownToOneTexel)
{
    GLuint name = createNormalizationCubeMap(4, true);
    ASSERT_TRUE(boundAfterSuccess(GL_TEXTURE_CUBE_MAP, name));
    EXPECT_EQ(texParameter(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    // A face of size 4 has levels of 4, 2 and 1.
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(levelCount(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i), 3) << "face " << i;
    glDeleteTextures(1, &name);
}

TEST(NormalizationCubeMap, SizesThatCannotBeBuiltGiveZero)
{
    // Zero and negative sizes have no texels, while 1 << 30 would mean 2^60 texels a face, beyond
    // what memory or GL can hold.
    for (int size : {0, -1, 1 << 30})
        EXPECT_EQ(createNormalizationCubeMap(size, false), 0u) << size;
}

// Doubles as the input for writing the file and as the expected result in expectVolume.
struct VolumeCase {
    const char* name;
    int width, height, depth, components;
    bool mipmap;
};

// 9-byte rows need unpack alignment 1; 3 x 2 x 2 needs it across rows.
const VolumeCase volumeCases[] = {
    {"RGB", 3, 2, 2, 3, false},
    {"RGBA mipmapped", 2, 2, 2, 4, true},
};

// Shared by both ways of loading. A failed ASSERT here leaves only this function, so the caller
// goes on to delete the name; GL ignores a name of 0 there.
void expectVolume(const VolumeCase& c, GLuint name, const Bytes& voxels)
{
    ASSERT_TRUE(boundAfterSuccess(GL_TEXTURE_3D, name));
    EXPECT_EQ(unpackAlignment(), 1);
    for (GLenum wrap : {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_WRAP_R})
        EXPECT_EQ(texParameter(GL_TEXTURE_3D, wrap), GL_REPEAT);
    EXPECT_EQ(texParameter(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER),
              c.mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    EXPECT_EQ(texParameter(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
    if (!isCoreProfileContext()) {
        EXPECT_EQ(texParameter(GL_TEXTURE_3D, GL_GENERATE_MIPMAP), c.mipmap ? 1 : 0);
    }
    // 2 x 2 x 2 has one smaller level, 1 x 1 x 1.
    EXPECT_EQ(levelCount(GL_TEXTURE_3D), c.mipmap ? 2 : 1);
    EXPECT_EQ(levelParameter(GL_TEXTURE_3D, 0, GL_TEXTURE_DEPTH), c.depth);
    EXPECT_EQ(texImage(GL_TEXTURE_3D, 0, Texture::formatFor(c.components), c.components), voxels);
}

TEST(Volume, AWrittenDdsVolumeReadsBackInGl)
{
    TempDir dir;
    for (const VolumeCase& c : volumeCases) {
        SCOPED_TRACE(c.name);
        const Bytes voxels =
            patternBytes(static_cast<size_t>(c.width) * c.height * c.depth * c.components, 11);
        const std::string file = dir.file("volume.dds");
        // The volume is written by the program's own writer and must come back with the same
        // bytes, so writer and loader have to agree on channel order, row padding and slice order.
        ASSERT_TRUE(saveDdsVolume(c.width, c.height, c.depth, c.components, voxels.data(),
                                  file.c_str()));

        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        GLuint name = load3DTexture(c.mipmap, file.c_str());
        expectVolume(c, name, voxels);
        glDeleteTextures(1, &name);

        // The same bytes as an archive source hands them over.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // The second overload reads from an open source. The alignment was set to 4 again above
        // because the first load had left it at 1.
        name = load3DTexture(c.mipmap, memoryFile(readBytes(file)).get());
        expectVolume(c, name, voxels);
        glDeleteTextures(1, &name);
    }
}

// DXT1 levels of solid red (5-6-5 0xF800) down to 4 x 4 or to 1 x 1. A
// chain that ends early still makes a texture that draws, with its last
// level named; an incomplete texture would sample as black.
TEST(CompressedTextures, MipmapChainsThatEndEarlyStillDraw)
{
    // Both endpoint colours are 0xF800, stored low byte first, and the zero indices choose the
    // first for all 16 texels. Equal endpoints select the mode with a transparent entry, but index
    // 0 stays opaque, so alpha is 255.
    const Bytes redBlock = {0x00, 0xF8, 0x00, 0xF8, 0, 0, 0, 0};
    // An 8 x 8 level takes 4 blocks; 4 x 4, 2 x 2 and 1 x 1 take one each. That makes 7 blocks for
    // four levels, 5 for two and 4 for the base alone.
    const struct {
        const char* name;
        uint32_t levels;
        int blocks;
    } cases[] = {{"down to 1 x 1", 4, 4 + 1 + 1 + 1}, {"down to 4 x 4", 2, 4 + 1}, {"base only", 1, 4}};
    TempDir dir;
    const GLint unpack = unpackAlignment();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data;
        for (int i = 0; i < c.blocks; i++)
            data = data + redBlock;
        const std::string file = dir.write("red.dds", ddsFile(compressedFields("DXT1", 8, 8, c.levels), data));
        GLuint name = createTexture2D(true, file.c_str());
        ASSERT_TRUE(boundAfterSuccess(GL_TEXTURE_2D, name));
        // GL's initial maximum level is 1000, which would require a chain down to 1 x 1. Naming
        // the last stored level, 1 for the chain of two, makes the shorter chain complete.
        EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL), GLint(c.levels) - 1);
        EXPECT_EQ(levelCount(GL_TEXTURE_2D), int(c.levels));
        // Drawing is the real test of completeness: the levels could all be present and the
        // texture still sample as black.
        EXPECT_EQ(drawnTextureCentre(name), (std::vector<int>{255, 0, 0, 255}));
        glDeleteTextures(1, &name);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpack);
}

TEST(Volume, FilesThatAreNoVolumeGiveZero)
{
    TempDir dir;
    const std::string plain = plainDds(dir);
    // As for cube maps, both a DDS file of another kind and a missing file must give 0.
    for (const std::string& file : {plain, dir.file("missing.dds")}) {
        SCOPED_TRACE(file);
        EXPECT_EQ(load3DTexture(false, file.c_str()), 0u);
    }
}

} // namespace
