// Model files read by readModel and drawn by the renderer: per feature a
// small glTF (and OBJ where the feature exists there) written by the test,
// whose pixels the file fixes: flat and emitted colours, alpha modes, the
// second coordinate set and texture transforms, double-sided materials,
// maps in every image format upright, sRGB DDS against its PNG; and the
// public models of the shared fixtures, when there are any, drawn lit.

#include "render/ModelRenderer.h"
#include "tests/model/GltfFixtures.h"
#include "tests/render/RenderFixtures.h"
#include "tests/image/DdsFile.h"
#include "tests/image/KtxFile.h"
#include "tests/texture/TextureReadback.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

using namespace gltftest;

namespace {

const Rgba kRed = { 255, 0, 0, 255 }, kGreen = { 0, 255, 0, 255 }, kBlue = { 0, 0, 255, 255 },
           kWhite = { 255, 255, 255, 255 };
const double kQuadrants[4][2] = { { -0.5, 0.5 }, { 0.5, 0.5 }, { -0.5, -0.5 }, { 0.5, -0.5 } };
const Rgba kQuadrantColours[4] = { kRed, kGreen, kBlue, kWhite };

// The square from (-1, -1) to (1, 1) facing +z, glTF's texture origin at
// its top left; a second coordinate set of one point when given.
int addSquare(Writer& w, int material, const std::vector<float>& texCoords1 = {})
{
    Json attributes = { { "TEXCOORD_0", w.floats({ 0, 1, 1, 1, 1, 0, 0, 0 }, "VEC2") },
                        { "NORMAL", w.floats({ 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 }, "VEC3") } };
    if (!texCoords1.empty())
        attributes["TEXCOORD_1"] = w.floats(texCoords1, "VEC2");
    const int mesh = addMesh(w, { -1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0 }, { 0, 1, 2, 0, 2, 3 }, unsignedByteType, 4,
                             attributes, material);
    const int node = w.add("nodes", { { "mesh", mesh } });
    w.doc["scenes"] = Json::array({ { { "nodes", { node } } } });
    w.doc["scene"] = 0;
    return node;
}

void useExtension(Writer& w, const char* name)
{
    w.doc["extensionsUsed"].push_back(name);
}

std::unique_ptr<Model> read(const std::string& path)
{
    std::unique_ptr<Model> model = readModel(path.c_str());
    EXPECT_NE(model, nullptr) << path;
    return model;
}

// The square from (-1, -1) to (1, 1) as an OBJ facing +z, u and v from
// its lower left, with the MTL text of its material m; its path.
std::string writeSquareObj(const TempDir& dir, const std::string& stem, const std::string& mtl)
{
    dir.write(stem + ".mtl", "newmtl m\n" + mtl);
    return dir.write(stem + ".obj", "mtllib " + stem + ".mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\nusemtl m\nf 1/1/1 2/2/1 3/3/1 4/4/1\n");
}

// Every map of the model picks its texels without filtering.
void sampleNearest(Model& model)
{
    for (ModelTexture& t : model.textures) {
        model.samplers.push_back(nearestSampler());
        t.sampler = static_cast<int>(model.samplers.size()) - 1;
    }
}

bool draw(Model& model, const RenderView& view = squareView(), const Rgba& background = { 0, 0, 0, 255 })
{
    clearView(background);
    ModelRenderer renderer;
    return renderer.draw(model, view);
}

} // namespace

TEST(RenderModelFile, FlatAndEmittedColoursComeOutAsTheFileFixesThem)
{
    TempDir dir;
    const struct {
        const char* name;
        Json material;
        const char* extension;
        Rgba expected;
    } cases[] = {
        { "unlit", { { "pbrMetallicRoughness", { { "baseColorFactor", { 0.2, 0.5, 0.8, 1 } } } }, { "extensions", { { "KHR_materials_unlit", Json::object() } } } },
          "KHR_materials_unlit", storedColour(0.2, 0.5, 0.8) },
        { "emissive with a strength",
          { { "pbrMetallicRoughness", { { "baseColorFactor", { 0, 0, 0, 1 } } } },
            { "emissiveFactor", { 0.2, 0.1, 0.3 } },
            { "extensions", { { "KHR_materials_emissive_strength", { { "emissiveStrength", 2.5 } } } } } },
          "KHR_materials_emissive_strength", storedColour(0.5, 0.25, 0.75) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writer w;
        addSquare(w, w.add("materials", c.material));
        useExtension(w, c.extension);
        std::unique_ptr<Model> model = read(w.write(dir, c.name, Form::Binary));
        ASSERT_TRUE(model);
        ASSERT_TRUE(draw(*model));
        for (const auto& q : kQuadrants)
            EXPECT_TRUE(closeTo(pixelAtView(q[0], q[1]), c.expected, 1));
    }
    // An MTL material's Ke, with no light, is all there is.
    std::unique_ptr<Model> model = read(writeSquareObj(dir, "glow", "Kd 0 0 0\nKs 0 0 0\nKe 0.3 0.6 0.1\n"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(draw(*model));
    EXPECT_TRUE(closeTo(pixelAtView(0, 0), storedColour(0.3, 0.6, 0.1), 1));
}

// Alpha 0.3 of the base colour, red, over blue: a mask cuts it out or keeps
// it by its cutoff, blending mixes it; MTL's d blends the same way.
TEST(RenderModelFile, AlphaModesOfTheFile)
{
    TempDir dir;
    const bool linearBlend = framebufferEncodesSrgb();
    const Rgba mixed = linearBlend ? storedColour(0.3, 0, 0.7) : Rgba{ 77, 0, 179, 255 };
    const Json red = { { "pbrMetallicRoughness", { { "baseColorFactor", { 1, 0, 0, 0.3 } } } },
                       { "extensions", { { "KHR_materials_unlit", Json::object() } } } };
    const struct {
        const char* name;
        Json mode;
        Rgba expected;
    } cases[] = {
        { "opaque", Json::object(), kRed },
        { "mask cutting", { { "alphaMode", "MASK" }, { "alphaCutoff", 0.5 } }, kBlue },
        { "mask keeping", { { "alphaMode", "MASK" }, { "alphaCutoff", 0.25 } }, kRed },
        { "mask's default cutoff 0.5", { { "alphaMode", "MASK" } }, kBlue },
        { "blend", { { "alphaMode", "BLEND" } }, mixed },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writer w;
        Json material = red;
        material.update(c.mode);
        addSquare(w, w.add("materials", material));
        useExtension(w, "KHR_materials_unlit");
        std::unique_ptr<Model> model = read(w.write(dir, "alpha", Form::Binary));
        ASSERT_TRUE(model);
        ASSERT_TRUE(draw(*model, squareView(), kBlue));
        EXPECT_TRUE(closeTo(pixelAtView(0.2, -0.3), c.expected, 1));
    }
    // The OBJ is lit: no light, only its emission, red, at alpha 0.3.
    std::unique_ptr<Model> model = read(writeSquareObj(dir, "see-through", "Kd 0 0 0\nKs 0 0 0\nKe 1 0 0\nd 0.3\n"));
    ASSERT_TRUE(model);
    ASSERT_TRUE(draw(*model, squareView(), kBlue));
    EXPECT_TRUE(closeTo(pixelAtView(0, 0), mixed, 1));
}

// MTL's map_d holds the alpha: a grey picture (one channel as the decoder
// gives it) or a colour one (its red), black on the left and white on the
// right: the left is see-through, the right shows the emission.
TEST(RenderModelFile, AnMtlAlphaMapCutsThroughTheMaterial)
{
    TempDir dir;
    const Bytes grey = { 0, 255 }, rgb = { 0, 0, 0, 255, 255, 255 };
    for (const bool colour : { false, true }) {
        SCOPED_TRACE(colour ? "colour picture" : "grey picture");
        writePicture(dir, "mask.png", 2, 1, colour ? 3 : 1, colour ? rgb : grey);
        std::unique_ptr<Model> model = read(writeSquareObj(dir, "masked", "Kd 0 0 0\nKs 0 0 0\nKe 1 0.5 0\nmap_d mask.png\n"));
        ASSERT_TRUE(model);
        sampleNearest(*model);
        ASSERT_TRUE(draw(*model, squareView(), kBlue));
        EXPECT_TRUE(closeTo(pixelAtView(-0.5, 0), kBlue, 1));
        EXPECT_TRUE(closeTo(pixelAtView(0.5, 0), storedColour(1, 0.5, 0), 1));
    }
}

// Lit from behind the camera, seen from behind: the double-sided square is
// lit as its front would be, the single-sided one is culled. An OBJ face
// wound away from the viewer shows as well: OBJ knows no culling.
TEST(RenderModelFile, ADoubleSidedPlaneSeenFromBehindIsLit)
{
    TempDir dir;
    for (const bool doubleSided : { false, true }) {
        SCOPED_TRACE(doubleSided ? "double-sided" : "single-sided");
        Writer w;
        addSquare(w, w.add("materials", { { "pbrMetallicRoughness", { { "baseColorFactor", { 0.8, 0.8, 0.8, 1 } }, { "metallicFactor", 0 } } },
                                          { "doubleSided", doubleSided } }));
        std::unique_ptr<Model> model = read(w.write(dir, "plane", Form::Binary));
        ASSERT_TRUE(model);
        RenderView view = squareView(true);
        RenderLight light;
        light.direction = vec3(0, 0, 1);
        light.intensity = 2;
        view.lights.push_back(light);
        ASSERT_TRUE(draw(*model, view, kBlue));
        const Rgba shown = pixelAtView(0.1, 0.1);
        if (doubleSided) {
            EXPECT_GT(shown[0], 100);
            EXPECT_NEAR(shown[0], shown[2], 1) << "lit grey, not the background";
        } else {
            EXPECT_TRUE(closeTo(shown, kBlue, 0));
        }
    }
    dir.write("away.mtl", "newmtl m\nKd 0.8 0.8 0.8\nKs 0 0 0\n");
    const std::string obj = dir.write("away.obj", "mtllib away.mtl\nv -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\n"
                                                  "usemtl m\nf 4 3 2 1\n");
    std::unique_ptr<Model> model = read(obj);
    ASSERT_TRUE(model);
    RenderView view = squareView();
    RenderLight light;
    light.direction = vec3(0, 0, -1);
    light.intensity = 2;
    view.lights.push_back(light);
    ASSERT_TRUE(draw(*model, view, kBlue));
    const Rgba shown = pixelAtView(0.1, 0.1);
    EXPECT_GT(shown[0], 100);
    EXPECT_NEAR(shown[0], shown[2], 1);
}

// The quadrant picture, nearest filtering: TEXCOORD_1 (all at the picture's
// bottom right, glTF's (0.75, 0.75)) picked by texCoord, and
// KHR_texture_transform's offset, scale, rotation and texCoord override.
TEST(RenderModelFile, TexCoord1AndTextureTransformsPickTheirTexels)
{
    TempDir dir;
    const struct {
        const char* name;
        Json textureInfo; // beside "index"
        Rgba expected[4];
    } cases[] = {
        { "first set", Json::object(), { kRed, kGreen, kBlue, kWhite } },
        { "second set", { { "texCoord", 1 } }, { kWhite, kWhite, kWhite, kWhite } },
        { "offset and scale",
          { { "extensions", { { "KHR_texture_transform", { { "offset", { 0.5, 0 } }, { "scale", { 0.5, 0.5 } } } } } } },
          { kGreen, kGreen, kGreen, kGreen } },
        { "rotation",
          { { "extensions",
              { { "KHR_texture_transform", { { "offset", { 0.5, 0 } }, { "scale", { 0.5, 0.5 } }, { "rotation", 1.5707963 } } } } } },
          { kRed, kRed, kRed, kRed } },
        { "texCoord override", { { "extensions", { { "KHR_texture_transform", { { "texCoord", 1 } } } } } },
          { kWhite, kWhite, kWhite, kWhite } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Writer w;
        const int image = w.embeddedImage(quadrantImage("png"), "image/png");
        const int texture = w.texture(image, 33071, 33071, 9728, 9728);
        Json info = { { "index", texture } };
        info.update(c.textureInfo);
        addSquare(w, w.add("materials", { { "pbrMetallicRoughness", { { "baseColorTexture", info } } },
                                          { "extensions", { { "KHR_materials_unlit", Json::object() } } } }),
                  { 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.75f });
        useExtension(w, "KHR_materials_unlit");
        useExtension(w, "KHR_texture_transform");
        std::unique_ptr<Model> model = read(w.write(dir, "checker", Form::Binary));
        ASSERT_TRUE(model);
        ASSERT_TRUE(draw(*model));
        for (int q = 0; q < 4; q++)
            EXPECT_TRUE(closeTo(pixelAtView(kQuadrants[q][0], kQuadrants[q][1]), c.expected[q], 0)) << q;
    }
}

// One OBJ square whose map is the same 8 x 8 quadrant picture in each
// format: the same upright picture whatever the container stores first.
TEST(RenderModelFile, MapsOfEveryFormatShowTheSameUprightPicture)
{
    TempDir dir;
    const std::string png = writePicture(dir, "quad.png", 8, 8, 3, quadrantPixels(8, 3));
    // KTX2 of the same pixels, top row first as it stores them.
    dir.write("quad.ktx2", ktx2File(ktx2Fields(37 /* R8G8B8A8_UNORM */, 8, 8, 1), { quadrantPixels(8, 4) }));
    const struct {
        const char* file;
        std::vector<std::string> convert; // ImageMagick's arguments after the PNG
        int tolerance;
    } formats[] = {
        { "quad.png", {}, 0 },
        { "quad.tga", { "-orient", "TopLeft" }, 0 },
        { "quad.bmp", {}, 0 },
        { "quad.jpg", { "-quality", "95", "-sampling-factor", "1x1" }, 24 },
        { "quad-rgba.dds", { "-define", "dds:compression=none", "-define", "dds:mipmaps=0" }, 0 },
        { "quad-dxt1.dds", { "-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0" }, 0 },
        { "quad.ktx2", {}, 0 },
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.file);
        if (std::string(f.file) != "quad.png" && std::string(f.file) != "quad.ktx2") {
            std::vector<std::string> args = { png };
            args.insert(args.end(), f.convert.begin(), f.convert.end());
            args.push_back(dir.file(f.file));
            ASSERT_TRUE(runConvert(args));
        }
        const std::string stem = std::string("m-") + std::to_string(std::hash<std::string>()(f.file) % 100000);
        std::unique_ptr<Model> model =
            read(writeSquareObj(dir, stem, std::string("Kd 0 0 0\nKs 0 0 0\nKe 1 1 1\nmap_Ke ") + f.file + "\n"));
        ASSERT_TRUE(model);
        // Emission alone shows the map: no light, a black base.
        ASSERT_TRUE(draw(*model));
        for (int q = 0; q < 4; q++)
            EXPECT_TRUE(closeTo(pixelAtView(kQuadrants[q][0], kQuadrants[q][1]), kQuadrantColours[q], f.tolerance)) << q;
    }
}

// An sRGB DDS holds the PNG's bytes: as base colour maps of the same unlit
// glTF square both give the same pixels, within 2 levels.
TEST(RenderModelFile, AnSrgbDdsAndItsPngSourceGiveTheSamePixels)
{
    TempDir dir;
    const Bytes pixels = tonePixels(3);
    writePicture(dir, "tones.png", 4, 4, 3, pixels);
    writeSrgbDds(dir, "tones.dds", tonePixels(4));
    std::vector<Rgba> shown[2];
    for (int i = 0; i < 2; i++) {
        const std::string map = i == 0 ? "tones.png" : "tones.dds";
        std::unique_ptr<Model> model = read(writeSquareObj(dir, "tones", "Kd 0 0 0\nKs 0 0 0\nKe 1 1 1\nmap_Ke " + map + "\n"));
        ASSERT_TRUE(model);
        sampleNearest(*model);
        ASSERT_TRUE(draw(*model));
        shown[i] = cellCentres(4);
    }
    for (size_t i = 0; i < shown[0].size(); i++) {
        EXPECT_TRUE(closeTo(shown[1][i], shown[0][i], 2)) << i;
        EXPECT_TRUE(closeTo(shown[0][i], pictureCell(pixels, 4, i), 1)) << i;
    }
}

// Every model among the shared fixtures is drawn, framed and lit: some of
// the view shows it, and it is not all one colour.
TEST(RenderModelFile, PublicModelsAreDrawnFramedAndLit)
{
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(DEMOKIT_SHARED_FIXTURES, error), end; !error && it != end;
         it.increment(error)) {
        const std::string ext = it->path().extension().string();
        if (ext == ".gltf" || ext == ".glb" || ext == ".obj")
            files.push_back(it->path().string());
    }
    if (files.empty())
        GTEST_SKIP() << "no model files under " << DEMOKIT_SHARED_FIXTURES;
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        std::unique_ptr<Model> model = read(file);
        if (!model)
            continue;
        ASSERT_TRUE(draw(*model, viewModel(*model, kViewSize, kViewSize)));
        int covered = 0;
        Rgba first = pixelAt(kViewSize / 2, kViewSize / 2);
        bool varied = false;
        for (int y = 0; y < kViewSize; y += 4)
            for (int x = 0; x < kViewSize; x += 4) {
                const Rgba p = pixelAt(x, y);
                covered += p[0] + p[1] + p[2] > 0;
                varied = varied || !closeTo(p, first, 8);
            }
        EXPECT_GT(covered, 16 * 16 / 10);
        EXPECT_TRUE(varied);
    }
}
