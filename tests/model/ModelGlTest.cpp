// Loaded models on the driver: textures where the geometry lies when drawn
// through SceneNode::render, maps loaded on their units with the sampler
// state the file asks for, a missing map left empty, and the tangent frame
// read by a normal-map shader lit from either side.

#include "glext/EntryPoints.h"
#include "glsl/ShaderProgram.h"
#include "model/Model.h"
#include "tests/support/Process.h"
#include "tests/texture/TextureReadback.h"
#include "tests/support/GlWindow.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

const int width = 96, height = 32;

// x from -0.5 to 5.5 and y from -0.5 to 1.5 fill the 96 x 32 pixels, so
// each model unit is 16 pixels.
void setView()
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-0.5, 5.5, -0.5, 1.5, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

// What Material::apply leaves behind, undone.
void restoreState()
{
    for (int unit = 2; unit >= 0; unit--) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_TEXTURE_2D);
        glMatrixMode(GL_TEXTURE);
        glLoadIdentity();
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    glColor4f(1, 1, 1, 1);
}

std::array<int, 3> pixelAt(double x, double y)
{
    unsigned char rgb[3] = { 0, 0, 0 };
    glFinish();
    readFromDrawnBuffer();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(static_cast<int>((x + 0.5) * 16), static_cast<int>((y + 0.5) * 16), 1, 1, GL_RGB,
                 GL_UNSIGNED_BYTE, rgb);
    return { rgb[0], rgb[1], rgb[2] };
}

std::unique_ptr<SceneNode> load(const std::string& path, std::string& messages)
{
    testing::internal::CaptureStderr();
    std::unique_ptr<SceneNode> root(loadModel(path.c_str()));
    messages = testing::internal::GetCapturedStderr();
    return root;
}

const Mesh* meshNamed(SceneNode* root, const std::string& name)
{
    for (const SceneLink* link : root->children)
        if (link->node->mesh->name == name)
            return link->node->mesh;
    return nullptr;
}

TEST(ModelGl, TexturedPartsAreDrawnWithTheirTexturesWhereTheFilePutsThem)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    TempDir dir;
    // Four blocks of 2 x 2 pixels, top row red and green, bottom row blue
    // and white; and a plain yellow picture in another format.
    const Bytes blocks = { 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0,
                           255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 255, 0,
                           0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255,
                           0, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255, 255 };
    writePicture(dir, "maps/blocks.png", 4, 4, 3, blocks);
    writeUniformPicture(dir, "maps/yellow.tga", 2, 2, { 255, 255, 0 });
    dir.write("parts.mtl", "newmtl blocks\nKd 1 1 1\nmap_Kd maps/blocks.png\n"
                           "newmtl yellow\nKd 1 1 1\nmap_Kd -clamp on maps/yellow.tga\n");
    const std::string path = dir.write("parts.obj", "mtllib parts.mtl\n"
                                                    "v 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\n"
                                                    "v 3 0 0\nv 5 0 0\nv 5 1 0\nv 3 1 0\n"
                                                    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                                                    "o left\nusemtl blocks\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
                                                    "o right\nusemtl yellow\nf 5/1/1 6/2/1 7/3/1 8/4/1\n");
    std::string messages;
    std::unique_ptr<SceneNode> root = load(path, messages);
    ASSERT_NE(root, nullptr) << messages;
    EXPECT_EQ(messages, "");
    const Mesh* right = meshNamed(root.get(), "right");
    ASSERT_NE(right, nullptr);
    ASSERT_NE(right->material.maps[0].texture, 0u);
    glBindTexture(GL_TEXTURE_2D, right->material.maps[0].texture);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    const Mesh* left = meshNamed(root.get(), "left");
    ASSERT_NE(left, nullptr);
    glBindTexture(GL_TEXTURE_2D, left->material.maps[0].texture);
    EXPECT_EQ(texParameter(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S), GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);

    setView();
    root->render();
    // The picture's top row where v is 1, its left column where u is 0.
    const struct {
        double x, y;
        std::array<int, 3> rgb;
    } expected[] = {
        { 0.5, 0.75, { 255, 0, 0 } }, { 1.5, 0.75, { 0, 255, 0 } }, { 0.5, 0.25, { 0, 0, 255 } },
        { 1.5, 0.25, { 255, 255, 255 } }, { 4, 0.5, { 255, 255, 0 } }, { 2.5, 0.5, { 0, 0, 0 } },
        { 4, 1.25, { 0, 0, 0 } },
    };
    for (const auto& e : expected)
        EXPECT_EQ(pixelAt(e.x, e.y), e.rgb) << e.x << " " << e.y;
    restoreState();
}

TEST(ModelGl, AMissingMapIsLeftEmptyWithAWarning)
{
    TempDir dir;
    writeUniformPicture(dir, "normal.png", 2, 2, { 128, 128, 255 });
    dir.write("m.mtl", "newmtl m\nmap_Kd absent.png\nmap_bump normal.png\n");
    const std::string path = dir.write("m.obj", "mtllib m.mtl\nusemtl m\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    std::string messages;
    std::unique_ptr<SceneNode> root = load(path, messages);
    ASSERT_NE(root, nullptr) << messages;
    const Mesh& mesh = *root->children.front()->node->mesh;
    EXPECT_EQ(mesh.material.maps[0].name, "");
    EXPECT_EQ(mesh.material.maps[0].texture, 0u);
    EXPECT_NE(mesh.material.maps[1].texture, 0u);
    EXPECT_NE(mesh.vertexBuffer, 0u);
    EXPECT_NE(messages.find("absent.png"), std::string::npos) << messages;
    EXPECT_NE(messages.find(path), std::string::npos) << messages;
    GLint after = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &after);
    EXPECT_EQ(after, bound);
}

const char* const normalMapVertex = R"(#version 110
varying vec3 t;
varying vec3 b;
varying vec3 n;
varying vec2 uv;
void main()
{
    t = gl_MultiTexCoord1.xyz;
    b = gl_MultiTexCoord2.xyz;
    n = gl_Normal;
    uv = gl_MultiTexCoord0.xy;
    gl_Position = ftransform();
}
)";

// The map's normal in the tangent frame: x along t, y along b, z along n.
const char* const normalMapFragment = R"(#version 110
uniform sampler2D normalMap;
uniform vec3 light;
varying vec3 t;
varying vec3 b;
varying vec3 n;
varying vec2 uv;
void main()
{
    vec3 m = texture2D(normalMap, uv).xyz * 2.0 - 1.0;
    vec3 surface = normalize(m.x * t + m.y * b + m.z * n);
    gl_FragColor = vec4(vec3(max(dot(surface, normalize(light)), 0.0)), 1.0);
}
)";

// Three flat quads facing +z, each with a normal map whose normal leans
// 45 degrees towards one direction of its texture: towards +u on a quad
// mapped as drawn and on one mirrored in u, towards +v on one whose v runs
// down. A light on the side the map leans to lights a quad fully, one on
// the other side leaves it dark, so a tangent or binormal pointing the
// wrong way shows.
TEST(ModelGl, NormalMapsLeanTheWayTheirTangentFrameSays)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    TempDir dir;
    writeUniformPicture(dir, "lean-u.png", 2, 2, { 218, 128, 218 });
    writeUniformPicture(dir, "lean-v.png", 2, 2, { 128, 218, 218 });
    dir.write("lean.mtl", "newmtl u\nmap_bump lean-u.png\nnewmtl v\nnorm lean-v.png\n");
    const std::string path = dir.write("lean.obj", "mtllib lean.mtl\n"
                                                   "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                                   "v 2 0 0\nv 3 0 0\nv 3 1 0\nv 2 1 0\n"
                                                   "v 4 0 0\nv 5 0 0\nv 5 1 0\nv 4 1 0\n"
                                                   "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                                   "o plain\nusemtl u\nf 1/1 2/2 3/3 4/4\n"
                                                   "o mirrored\nusemtl u\nf 5/2 6/1 7/4 8/3\n"
                                                   "o flipped\nusemtl v\nf 9/4 10/3 11/2 12/1\n");
    std::string messages;
    std::unique_ptr<SceneNode> root = load(path, messages);
    ASSERT_NE(root, nullptr) << messages;

    dir.write("lean.vsh", normalMapVertex);
    dir.write("lean.fsh", normalMapFragment);
    ShaderProgram program;
    ASSERT_TRUE(program.loadShaders(dir.file("lean.vsh").c_str(), dir.file("lean.fsh").c_str()))
        << program.getLog();
    program.bind();
    program.setTexture("normalMap", 1);
    const struct {
        vec3 light;
        double x, y;
        bool lit;
    } cases[] = {
        { vec3(1, 0, 1), 0.5, 0.5, true },   { vec3(-1, 0, 1), 0.5, 0.5, false },
        { vec3(-1, 0, 1), 2.5, 0.5, true },  { vec3(1, 0, 1), 2.5, 0.5, false },
        { vec3(0, -1, 1), 4.5, 0.5, true },  { vec3(0, 1, 1), 4.5, 0.5, false },
    };
    for (const auto& c : cases) {
        setView();
        program.setUniformVector("light", c.light);
        root->render();
        const std::array<int, 3> got = pixelAt(c.x, c.y);
        if (c.lit)
            EXPECT_GT(got[0], 240) << c.x << " light " << c.light.x << " " << c.light.y;
        else
            EXPECT_LT(got[0], 16) << c.x << " light " << c.light.x << " " << c.light.y;
        restoreState();
    }
    program.unbind();
}

} // namespace

namespace {

// An 8 x 8 picture of 4 x 4 quadrants (whole blocks of every block
// format): red top-left, green top-right, blue bottom-left, white
// bottom-right, written by ImageMagick or astcenc in the format asked.
std::string writeQuadrants(const TempDir& dir, const std::string& name, const std::vector<std::string>& tool)
{
    const std::string png = dir.file("quadrants.png");
    const ProcessResult made = runProcess({ "convert", "-size", "8x8", "xc:white", "-fill", "red", "-draw", "rectangle 0,0 3,3",
                                            "-fill", "lime", "-draw", "rectangle 4,0 7,3", "-fill", "blue", "-draw",
                                            "rectangle 0,4 3,7", "-type", "TrueColor", png });
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    std::vector<std::string> argv = tool;
    for (std::string& a : argv)
        a = a == "IN" ? png : a == "OUT" ? dir.file(name) : a;
    const ProcessResult converted = runProcess(argv);
    EXPECT_EQ(converted.exitStatus, 0) << converted.err;
    return dir.file(name);
}

} // namespace

// A map stored top row first (DDS, KTX) samples upright on a model, as a
// PNG map does: turned over in memory where its blocks allow, mirrored by
// the texture matrix where they do not (ASTC).
TEST(ModelGl, MapsStoredTopRowFirstSampleUpright)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    const struct {
        const char* name;
        const char* file;
        std::vector<std::string> tool;
    } cases[] = {
        { "PNG", "map.png", { "convert", "IN", "OUT" } },
        { "DDS uncompressed", "map.dds", { "convert", "IN", "-define", "dds:compression=none", "-define", "dds:mipmaps=0", "OUT" } },
        { "DDS DXT1", "dxt1.dds", { "convert", "IN", "-define", "dds:compression=dxt1", "-define", "dds:mipmaps=0", "OUT" } },
        { "DDS DXT5", "dxt5.dds", { "convert", "IN", "-define", "dds:compression=dxt5", "OUT" } },
        { "KTX ASTC 4x4", "astc.ktx", { "astcenc", "-cl", "IN", "OUT", "4x4", "-fast" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        writeQuadrants(dir, c.file, c.tool);
        dir.write("m.mtl", std::string("newmtl m\nKd 1 1 1\nmap_Kd ") + c.file + "\n");
        const std::string path = dir.write("m.obj", "mtllib m.mtl\nusemtl m\nv 0 0 0\nv 2 0 0\nv 2 1 0\nv 0 1 0\n"
                                                    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nf 1/1 2/2 3/3 4/4\n");
        std::string messages;
        std::unique_ptr<SceneNode> root = load(path, messages);
        ASSERT_NE(root, nullptr) << messages;
        ASSERT_NE(root->children.front()->node->mesh->material.maps[0].texture, 0u) << messages;
        setView();
        root->render();
        const struct {
            double x, y;
            std::array<int, 3> rgb;
        } expected[] = { { 0.5, 0.75, { 255, 0, 0 } }, { 1.5, 0.75, { 0, 255, 0 } },
                         { 0.5, 0.25, { 0, 0, 255 } }, { 1.5, 0.25, { 255, 255, 255 } } };
        for (const auto& e : expected) {
            const std::array<int, 3> got = pixelAt(e.x, e.y);
            for (int k = 0; k < 3; k++)
                EXPECT_NEAR(got[k], e.rgb[k], 24) << e.x << " " << e.y << " channel " << k;
        }
        restoreState();
    }
}
