// Materials drawn by the renderer on the driver, each feature on a square
// that fills the view, with pixels the material fixes: flat colours,
// alpha modes, double-sided materials, texture coordinate sets and
// transforms, row order and sRGB across image formats, and the GL state
// left as it was.

#include "render/ModelRenderer.h"
#include "tests/render/Brdf.h"
#include "tests/render/RenderFixtures.h"
#include "tests/support/GlQueries.h"
#include "tests/image/DdsFile.h"
#include "tests/image/KtxFile.h"
#include "tests/texture/TextureReadback.h"

#include "glext/EntryPoints.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

const double kPi = 3.14159265358979;

// Four blocks of 2 x 2 pixels, top row first: red and green above, blue
// and white below.
const Bytes kChecker = { 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0,    255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0,
                         0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 0, 255, 255, 255, 255,
                         255, 255, 255 };
const Rgba kRed = { 255, 0, 0, 255 }, kGreen = { 0, 255, 0, 255 }, kBlue = { 0, 0, 255, 255 },
           kWhite = { 255, 255, 255, 255 }, kBlack = { 0, 0, 0, 255 };

// The checker's four quadrants where the view shows them: top left, top
// right, bottom left, bottom right.
const double kQuadrants[4][2] = { { -0.5, 0.5 }, { 0.5, 0.5 }, { -0.5, -0.5 }, { 0.5, -0.5 } };

ModelMaterial unlitMaterial(const vec4& base)
{
    ModelMaterial m;
    m.unlit = true;
    m.baseColorFactor = base;
    return m;
}

bool drawModel(Model& model, const RenderView& view = squareView())
{
    ModelRenderer renderer;
    return renderer.draw(model, view);
}

} // namespace

TEST(RenderMaterial, FlatColoursComeOutAsTheMaterialFixesThem)
{
    TempDir dir;
    const struct {
        const char* name;
        ModelMaterial material;
        vec4 vertexColour;
        const char* map; // a uniform picture of mapPixel, as the base colour map
        Bytes mapPixel;
        Rgba expected;
    } cases[] = {
        { "unlit base colour", unlitMaterial(vec4(0.2f, 0.5f, 0.8f, 1)), vec4(1, 1, 1, 1), nullptr, {},
          storedColour(0.2, 0.5, 0.8) },
        { "unlit times vertex colours", unlitMaterial(vec4(0.8f, 0.4f, 1, 1)), vec4(0.5f, 1, 0.25f, 1), nullptr, {},
          storedColour(0.4, 0.4, 0.25) },
        // An sRGB map of stored bytes comes out as those bytes.
        { "unlit base colour map", unlitMaterial(vec4(1, 1, 1, 1)), vec4(1, 1, 1, 1), "base.png", { 200, 100, 50 },
          { 200, 100, 50, 255 } },
        { "emission alone, times its strength",
          [] {
              ModelMaterial m;
              m.baseColorFactor = vec4(0, 0, 0, 1);
              m.emissiveFactor = vec3(0.3f, 0.1f, 0.6f);
              m.emissiveStrength = 1.5f;
              return m;
          }(),
          vec4(1, 1, 1, 1), nullptr, {}, storedColour(0.45, 0.15, 0.9) },
        { "emissive map times factor",
          [] {
              ModelMaterial m;
              m.baseColorFactor = vec4(0, 0, 0, 1);
              m.emissiveFactor = vec3(1, 0.5f, 1);
              return m;
          }(),
          vec4(1, 1, 1, 1), "glow.png", { 180, 180, 40 }, storedColour(linearOfByte(180), linearOfByte(180) * 0.5,
                                                                         linearOfByte(40)) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Mesh> square = makeSquare();
        for (int i = 0; i < square->numVertices; i++)
            square->vertices[i].color = c.vertexColour;
        std::unique_ptr<Model> model = modelOf(std::move(square), c.material);
        if (c.map) {
            const int texture = addTexture(*model, writeUniformPicture(dir, c.map, 2, 2, c.mapPixel));
            MaterialMap& map = c.material.unlit ? model->materials[0].baseColorMap : model->materials[0].emissiveMap;
            map.texture = texture;
        }
        clearView();
        ASSERT_TRUE(drawModel(*model));
        for (const auto& q : kQuadrants)
            EXPECT_TRUE(closeTo(pixelAtView(q[0], q[1]), c.expected, 1)) << q[0] << " " << q[1];
    }
}

TEST(RenderMaterial, DrawLeavesTheGlStateAsItFoundIt)
{
    std::unique_ptr<Model> model = modelOf(makeSquare(), unlitMaterial(vec4(1, 0, 0, 0.5f)));
    model->materials[0].alphaMode = AlphaMode::blend;
    model->materials[0].doubleSided = true;
    // Some state away from GL's defaults, and the defaults, alike.
    GLuint texture = newTexture(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, texture);
    glDepthFunc(GL_GREATER);
    glFrontFace(GL_CW);
    glBlendFunc(GL_ONE, GL_ONE);
    glViewport(3, 4, 50, 60);
    for (int round = 0; round < 2; round++) {
        const std::vector<GLint> before = glStateSnapshot();
        ModelRenderer renderer;
        ASSERT_TRUE(renderer.draw(*model, squareView()));
        EXPECT_EQ(glStateSnapshot(), before) << "round " << round;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Back to the defaults for the second round.
        glActiveTexture(GL_TEXTURE3);
        glBindTexture(GL_TEXTURE_2D, 0);
        glActiveTexture(GL_TEXTURE0);
        glDepthFunc(GL_LESS);
        glFrontFace(GL_CCW);
        glBlendFunc(GL_ONE, GL_ZERO);
        glViewport(0, 0, 500, 500);
    }
    glDeleteTextures(1, &texture);
}

// Alpha from the base colour map: a left texel of alpha 0.2 and a right one
// of 0.9, red, over a blue background.
TEST(RenderMaterial, AlphaModesCutHolesOrMixWithTheBackground)
{
    TempDir dir;
    // PNG32: ImageMagick would store two colours as a palette with a
    // transparency chunk, which the PNG decoder does not read.
    const std::string picture = dir.file("alpha.png");
    ASSERT_TRUE(runConvert({ "-size", "2x1", "-depth", "8",
                             "rgba:" + dir.write("alpha.raw", Bytes{ 255, 0, 0, 51, 255, 0, 0, 230 }),
                             "PNG32:" + picture }));
    const bool linearBlend = framebufferEncodesSrgb();
    // What blending alpha a of red over blue stores.
    auto mixed = [linearBlend](double a) {
        if (linearBlend)
            return storedColour(a, 0, 1 - a);
        return Rgba{ static_cast<int>(std::lround(255 * a)), 0, static_cast<int>(std::lround(255 * (1 - a))), 255 };
    };
    const struct {
        const char* name;
        AlphaMode mode;
        float cutoff;
        Rgba left, right;
    } cases[] = {
        { "opaque ignores alpha", AlphaMode::opaque, 0.5f, kRed, kRed },
        { "mask at 0.5", AlphaMode::mask, 0.5f, kBlue, kRed },
        { "mask at 0.95", AlphaMode::mask, 0.95f, kBlue, kBlue },
        { "mask at 0.1", AlphaMode::mask, 0.1f, kRed, kRed },
        { "blend", AlphaMode::blend, 0.5f, mixed(0.2), mixed(0.9) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Model> model = modelOf(makeSquare(), unlitMaterial(vec4(1, 1, 1, 1)));
        model->materials[0].baseColorMap.texture = addTexture(*model, picture, nearestSampler());
        model->materials[0].alphaMode = c.mode;
        model->materials[0].alphaCutoff = c.cutoff;
        clearView(kBlue);
        ASSERT_TRUE(drawModel(*model));
        EXPECT_TRUE(closeTo(pixelAtView(-0.5, 0), c.left, 1));
        EXPECT_TRUE(closeTo(pixelAtView(0.5, 0), c.right, 1));
    }
}

// Lit by a light behind the camera, seen from its front and from behind:
// a double-sided material shows its back lit as its front, a single-sided
// one shows no back at all.
TEST(RenderMaterial, DoubleSidedMaterialsShowTheirBackLitAndOthersCullIt)
{
    const SurfaceMaterial surface = { { 0.8, 0.6, 0.4 }, 0, 0.7 };
    const Colour lit = shade(surface, unit(0, 0, 1), unit(0, 0, 1), unit(0, 0, 1), { 2, 2, 2 });
    const Rgba expectedLit = storedColour(lit.r, lit.g, lit.b);
    for (const bool doubleSided : { false, true })
        for (const bool fromBehind : { false, true }) {
            SCOPED_TRACE(std::string(doubleSided ? "double-sided" : "single-sided") + (fromBehind ? ", back" : ", front"));
            ModelMaterial material;
            material.baseColorFactor = vec4(0.8f, 0.6f, 0.4f, 1);
            material.metallicFactor = 0;
            material.roughnessFactor = 0.7f;
            material.doubleSided = doubleSided;
            std::unique_ptr<Model> model = modelOf(makeSquare(), material);
            RenderView view = squareView(fromBehind);
            RenderLight light;
            light.direction = vec3(0, 0, fromBehind ? 1.0f : -1.0f);
            light.intensity = 2;
            view.lights.push_back(light);
            clearView(kBlue);
            ASSERT_TRUE(drawModel(*model, view));
            const Rgba expected = fromBehind && !doubleSided ? kBlue : expectedLit;
            for (const auto& q : kQuadrants)
                EXPECT_TRUE(closeTo(pixelAtView(q[0], q[1]), expected, 2)) << q[0] << " " << q[1];
        }
}

// The checker as the base colour map of an unlit material and as the
// emissive map of a black one: each map samples its own coordinate set
// through its own transform. The second set puts every vertex at (0.75,
// 0.25), in the checker's white bottom right.
TEST(RenderMaterial, EachMapSamplesItsCoordinateSetThroughItsTransform)
{
    TempDir dir;
    const std::string checker = writePicture(dir, "checker.png", 4, 4, 3, kChecker);
    TextureTransform half; // the top right quadrant in glTF's texture space (v down)
    half.scale = vec2(0.5f, 0.5f);
    half.offset = vec2(0.5f, 0);
    TextureTransform turned = half; // turned a quarter counter-clockwise first: the top left
    turned.rotation = static_cast<float>(kPi / 2);
    TextureTransform turnedBack = half; // a quarter clockwise: off the top edge, clamped, top right
    turnedBack.rotation = static_cast<float>(-kPi / 2);
    const struct {
        const char* name;
        int texCoord;
        const TextureTransform* transform;
        Rgba expected[4]; // top left, top right, bottom left, bottom right
    } cases[] = {
        { "first set", 0, nullptr, { kRed, kGreen, kBlue, kWhite } },
        { "second set", 1, nullptr, { kWhite, kWhite, kWhite, kWhite } },
        { "offset and scale", 0, &half, { kGreen, kGreen, kGreen, kGreen } },
        { "rotation counter-clockwise", 0, &turned, { kRed, kRed, kRed, kRed } },
        { "rotation clockwise", 0, &turnedBack, { kGreen, kGreen, kGreen, kGreen } },
    };
    for (const bool emissive : { false, true })
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(emissive ? "emissive map, " : "base colour map, ") + c.name);
            ModelMaterial material = unlitMaterial(vec4(1, 1, 1, 1));
            if (emissive) {
                material.unlit = false;
                material.baseColorFactor = vec4(0, 0, 0, 1);
                material.emissiveFactor = vec3(1, 1, 1);
            }
            std::unique_ptr<Model> model = modelOf(makeSquare(), material);
            ModelPrimitive& primitive = model->meshes[0].primitives[0];
            primitive.texCoords1.assign(static_cast<size_t>(primitive.mesh->numVertices), vec2(0.75f, 0.25f));
            MaterialMap& map = emissive ? model->materials[0].emissiveMap : model->materials[0].baseColorMap;
            map.texture = addTexture(*model, checker, nearestSampler());
            map.texCoord = c.texCoord;
            if (c.transform) {
                map.hasTransform = true;
                map.transform = *c.transform;
            }
            clearView();
            ASSERT_TRUE(drawModel(*model));
            for (int q = 0; q < 4; q++)
                EXPECT_TRUE(closeTo(pixelAtView(kQuadrants[q][0], kQuadrants[q][1]), c.expected[q], 0)) << "quadrant " << q;
        }
}

// The same checker in every format the framework reads, on the same
// square: the same upright picture, whichever row the file stores first
// and whether or not its rows can be reordered (blocks cannot).
TEST(RenderMaterial, EveryImageFormatSamplesUpright)
{
    TempDir dir;
    // 8 x 8: blocks of 4 x 4 pixels, so that each 4 x 4 compression block
    // is one colour and JPEG's 8 x 8 blocks stay close.
    const Bytes big = quadrantPixels(8, 3);
    const std::string png = writePicture(dir, "checker.png", 8, 8, 3, big);
    std::vector<std::pair<std::string, int>> files = {
        { png, 0 },
        // ImageMagick stores a TGA's top row first but marks it bottom
        // first unless told the orientation.
        { dir.file("checker.tga"), 0 },
        { writePicture(dir, "checker.bmp", 8, 8, 3, big), 0 },
        { writePicture(dir, "checker.jpg", 8, 8, 3, big), 24 },
    };
    ASSERT_TRUE(runConvert({ png, "-orient", "TopLeft", dir.file("checker.tga") }));
    // ImageMagick's DDS writer: uncompressed and DXT1 blocks.
    for (const char* compression : { "none", "dxt1" }) {
        const std::string dds = dir.file(std::string("checker-") + compression + ".dds");
        ASSERT_TRUE(runConvert({ png, "-define", std::string("dds:compression=") + compression, "-define",
                                 "dds:mipmaps=0", dds }));
        files.push_back({ dds, 0 });
    }
    // KTX2 stores its rows top first as well.
    files.push_back(
        { dir.write("checker.ktx2", ktx2File(ktx2Fields(37 /* R8G8B8A8_UNORM */, 8, 8, 1), { quadrantPixels(8, 4) })), 0 });
    for (const auto& file : files) {
        SCOPED_TRACE(file.first);
        std::unique_ptr<Model> model = modelOf(makeSquare(), unlitMaterial(vec4(1, 1, 1, 1)));
        model->materials[0].baseColorMap.texture = addTexture(*model, file.first, nearestSampler());
        clearView();
        ASSERT_TRUE(drawModel(*model));
        const Rgba expected[4] = { kRed, kGreen, kBlue, kWhite };
        for (int q = 0; q < 4; q++)
            EXPECT_TRUE(closeTo(pixelAtView(kQuadrants[q][0], kQuadrants[q][1]), expected[q], file.second)) << q;
    }
}

// A DDS file marked sRGB holds the same bytes as its PNG source: sampled
// as sRGB both, they give the same pixels.
TEST(RenderMaterial, AnSrgbDdsLooksLikeThePngItCameFrom)
{
    TempDir dir;
    const Bytes pixels = tonePixels(3);
    const std::string png = writePicture(dir, "tones.png", 4, 4, 3, pixels);
    const std::string dds = writeSrgbDds(dir, "tones.dds", tonePixels(4));
    std::vector<Rgba> shown[2];
    for (int i = 0; i < 2; i++) {
        std::unique_ptr<Model> model = modelOf(makeSquare(), unlitMaterial(vec4(1, 1, 1, 1)));
        model->materials[0].baseColorMap.texture = addTexture(*model, i == 0 ? png : dds, nearestSampler());
        ASSERT_TRUE(model->images[0].pixels);
        if (i == 1) {
            EXPECT_TRUE(model->images[0].pixels->isSrgb());
        }
        clearView();
        ASSERT_TRUE(drawModel(*model));
        shown[i] = cellCentres(4);
    }
    for (size_t i = 0; i < shown[0].size(); i++) {
        EXPECT_TRUE(closeTo(shown[1][i], shown[0][i], 2)) << i;
        // And both are the stored bytes.
        EXPECT_TRUE(closeTo(shown[0][i], pictureCell(pixels, 4, i), 1)) << i;
    }
}
