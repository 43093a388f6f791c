// Whole scenes on the driver: many nodes sharing a mesh drawn as one
// instanced draw with the material's textures bound once, blended parts
// drawn after the opaque ones from the farthest, mirrored nodes with their
// faces still in front, and the program's own shaders in place of the
// built-in ones.

#include "render/ModelRenderer.h"
#include "tests/render/RenderFixtures.h"
#include "tests/texture/TextureReadback.h"

#include <gtest/gtest.h>

namespace {

const Rgba kBlack = { 0, 0, 0, 255 };

ModelMaterial unlit(const vec4& base, AlphaMode mode = AlphaMode::opaque)
{
    ModelMaterial m;
    m.unlit = true;
    m.baseColorFactor = base;
    m.alphaMode = mode;
    return m;
}

// A model of the square mesh drawn by a grid of columns x rows nodes over
// the view from -1 to 1, each half as wide and high as its cell.
std::unique_ptr<Model> grid(int columns, int rows, const ModelMaterial& material)
{
    std::unique_ptr<Model> model = modelOf(makeSquare(), material);
    model->nodes.clear();
    model->roots.clear();
    for (int j = 0; j < rows; j++)
        for (int i = 0; i < columns; i++)
            addNode(*model, 0, vec3(-1 + (2 * i + 1.0f) / columns, -1 + (2 * j + 1.0f) / rows, 0),
                    vec3(0.5f / columns, 0.5f / rows, 1));
    return model;
}

} // namespace

TEST(RenderScene, NodesSharingAMeshAreOneInstancedDrawBindingTheirTexturesOnce)
{
    TempDir dir;
    const std::string map = writeUniformPicture(dir, "map.png", 2, 2, { 250, 200, 30 });
    const Rgba expected = { 250, 200, 30, 255 };
    int bindsForOne = 0;
    for (const int side : { 1, 10, 40 }) {
        SCOPED_TRACE(side);
        std::unique_ptr<Model> model = grid(side, side == 40 ? 25 : side, unlit(vec4(1, 1, 1, 1)));
        const int nodes = side * (side == 40 ? 25 : side);
        model->materials[0].baseColorMap.texture = addTexture(*model, map);
        clearView();
        ModelRenderer renderer;
        ASSERT_TRUE(renderer.draw(*model, squareView()));
        const RenderStats& stats = renderer.getStats();
        EXPECT_EQ(stats.drawCalls, 1);
        EXPECT_EQ(stats.instances, nodes);
        if (side == 1)
            bindsForOne = stats.textureBinds;
        EXPECT_EQ(stats.textureBinds, bindsForOne);
        if (side == 10) {
            // Every node where it was placed, the gaps between them empty.
            for (int j = 0; j < 10; j++)
                for (int i = 0; i < 10; i++) {
                    const double x = -1 + (2 * i + 1) / 10.0, y = -1 + (2 * j + 1) / 10.0;
                    EXPECT_TRUE(closeTo(pixelAtView(x, y), expected, 1)) << i << ", " << j;
                    EXPECT_TRUE(closeTo(pixelAtView(x + 0.1, y + 0.1), kBlack, 0)) << i << ", " << j;
                }
        }
    }
}

// Two meshes of one material, and two materials, their nodes interleaved in
// the file: one draw per mesh, each material's maps bound once.
TEST(RenderScene, DrawsAreSortedByMaterialAndMesh)
{
    TempDir dir;
    std::unique_ptr<Model> model = grid(6, 5, unlit(vec4(1, 1, 1, 1)));
    model->materials.push_back(unlit(vec4(1, 1, 1, 1)));
    model->materials[0].baseColorMap.texture = addTexture(*model, writeUniformPicture(dir, "a.png", 2, 2, { 200, 0, 0 }));
    model->materials[1].baseColorMap.texture = addTexture(*model, writeUniformPicture(dir, "b.png", 2, 2, { 0, 0, 200 }));
    // Mesh 1: another square drawn with material 1; mesh 2: a third with
    // material 0 again.
    for (int material : { 1, 0 })
        addMesh(*model, makeSquare(), material);
    for (size_t i = 0; i < model->nodes.size(); i++)
        model->nodes[i].mesh = static_cast<int>(i % 3);
    clearView();
    ModelRenderer renderer;
    ASSERT_TRUE(renderer.draw(*model, squareView()));
    EXPECT_EQ(renderer.getStats().drawCalls, 3);
    EXPECT_EQ(renderer.getStats().instances, 30);
    // Node 0 (mesh 0, red), 1 (mesh 1, blue), 2 (mesh 2, red) along the bottom row.
    for (int i = 0; i < 3; i++) {
        const Rgba expected = i == 1 ? Rgba{ 0, 0, 200, 255 } : Rgba{ 200, 0, 0, 255 };
        EXPECT_TRUE(closeTo(pixelAtView(-1 + (2 * i + 1) / 6.0, -1 + 1 / 5.0), expected, 1)) << i;
    }
    ModelRenderer oneMaterial;
    std::unique_ptr<Model> single = grid(1, 1, unlit(vec4(1, 1, 1, 1)));
    single->materials[0].baseColorMap.texture = addTexture(*single, writeUniformPicture(dir, "c.png", 2, 2, { 9, 9, 9 }));
    ASSERT_TRUE(oneMaterial.draw(*single, squareView()));
    // The second material changes the base colour map alone.
    EXPECT_EQ(renderer.getStats().textureBinds, oneMaterial.getStats().textureBinds + 1);
}

// Three squares one behind the other, listed nearest first: the far one
// opaque green, then blue and red blended at alpha 0.5. Drawn right, blue
// goes over green and red over both.
TEST(RenderScene, BlendedPartsAreDrawnAfterOpaqueOnesFromTheFarthest)
{
    std::unique_ptr<Model> model = modelOf(makeSquare(), unlit(vec4(1, 0, 0, 0.5f), AlphaMode::blend));
    model->materials.push_back(unlit(vec4(0, 0, 1, 0.5f), AlphaMode::blend));
    model->materials.push_back(unlit(vec4(0, 1, 0, 1)));
    model->nodes.clear();
    model->roots.clear();
    for (int material = 0; material < 3; material++)
        addNode(*model, addMesh(*model, makeSquare(), material), vec3(0, 0, 0.5f - 0.6f * material));
    clearView();
    ModelRenderer renderer;
    ASSERT_TRUE(renderer.draw(*model, squareView()));
    // Green, blue half over it, red half over that.
    const Rgba expected = framebufferEncodesSrgb() ? storedColour(0.5, 0.25, 0.25) : Rgba{ 128, 64, 64, 255 };
    EXPECT_TRUE(closeTo(pixelAtView(0, 0), expected, 1));
}

// A node that mirrors its mesh (a negative scale) turns the triangles'
// winding round: its front still faces the viewer and is not culled, and
// is lit as the front.
TEST(RenderScene, MirroredNodesKeepTheirFrontFaces)
{
    ModelMaterial material;
    material.baseColorFactor = vec4(0.6f, 0.6f, 0.6f, 1);
    material.metallicFactor = 0;
    for (const float sx : { 1.0f, -1.0f }) {
        SCOPED_TRACE(sx);
        std::unique_ptr<Model> model = modelOf(makeSquare(), material);
        model->nodes[0].scale = vec3(sx, 1, 1);
        RenderView view = squareView();
        RenderLight light;
        light.direction = vec3(0, 0, -1);
        light.intensity = 2;
        view.lights.push_back(light);
        clearView();
        ModelRenderer renderer;
        ASSERT_TRUE(renderer.draw(*model, view));
        const Rgba shown = pixelAtView(0, 0);
        EXPECT_GT(shown[0], 100);
        if (sx > 0)
            continue;
        // The same as unmirrored.
        std::unique_ptr<Model> plain = modelOf(makeSquare(), material);
        clearView();
        ASSERT_TRUE(renderer.draw(*plain, view));
        EXPECT_TRUE(closeTo(shown, pixelAtView(0, 0), 0));
    }
}

// The program's own shaders draw instead of the built-in ones, fed the same
// attributes and uniforms; shaders that do not build fail the draw with
// their log; null puts the built-in ones back.
TEST(RenderScene, TheProgramsShadersReplaceTheBuiltInOnes)
{
    std::unique_ptr<Model> model = modelOf(makeSquare(), unlit(vec4(0.25f, 0.5f, 1, 1)));
    ModelRenderer renderer;
    const char* fragment = R"(#version 330 core
uniform vec4 baseColorFactor;
out vec4 colour;
void main() { colour = vec4(baseColorFactor.bgr, 1.0); }
)";
    ASSERT_TRUE(renderer.setShaders(nullptr, fragment)) << renderer.getLog();
    clearView();
    ASSERT_TRUE(renderer.draw(*model, squareView()));
    // Written as it comes: the encoding is the shader's business.
    const Rgba swapped = framebufferEncodesSrgb() ? storedColour(1, 0.5, 0.25) : Rgba{ 255, 128, 64, 255 };
    EXPECT_TRUE(closeTo(pixelAtView(0, 0), swapped, 1));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(renderer.setShaders(nullptr, "void main() { this is not GLSL }"));
    EXPECT_FALSE(renderer.draw(*model, squareView()));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(renderer.getLog().find("Loading fragment shader"), std::string::npos) << renderer.getLog();
    EXPECT_NE(messages.find("the model shaders do not build"), std::string::npos) << messages;

    ASSERT_TRUE(renderer.setShaders(nullptr, nullptr)) << renderer.getLog();
    clearView();
    ASSERT_TRUE(renderer.draw(*model, squareView()));
    EXPECT_TRUE(closeTo(pixelAtView(0, 0), storedColour(0.25, 0.5, 1), 1));
}

// Parts the renderer cannot draw are counted and left out; the rest is
// drawn.
TEST(RenderScene, PartsWithoutGeometryAreSkipped)
{
    std::unique_ptr<Model> model = modelOf(makeSquare(), unlit(vec4(1, 1, 1, 1)));
    ModelPrimitive empty;
    model->meshes[0].primitives.push_back(std::move(empty));
    model->meshes[0].primitives.back().material = 7; // no such material: the default one
    model->nodes.push_back(ModelNode());
    model->nodes.back().mesh = 5; // no such mesh
    model->roots.push_back(1);
    model->roots.push_back(42); // no such node
    clearView();
    ModelRenderer renderer;
    ASSERT_TRUE(renderer.draw(*model, squareView()));
    EXPECT_EQ(renderer.getStats().skipped, 1);
    EXPECT_EQ(renderer.getStats().drawCalls, 1);
    EXPECT_TRUE(closeTo(pixelAtView(0, 0), { 255, 255, 255, 255 }, 0));
}
