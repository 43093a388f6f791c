// demokit-meshview as a user meets it: four lit shapes side by side, each
// tinted by its own material; the tangent-space lines, wireframe and the
// drag; where it finds its maps; how it ends.

#include "files/Path.h"
#include "math/Vector.h"
#include "tests/demo/DemoSupport.h"
#include "tests/examples/ExampleRun.h"
#include "tests/files/ArchiveFixtures.h"
#include "tests/model/AnimatedFixtures.h"
#include "tests/model/GltfFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/image/ImagePeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

const char* const kTitle = "demokit-meshview";
const std::string kMeshview = exampleProgram("DEMOKIT_MESHVIEW_EXE", DEMOKIT_MESHVIEW_EXE);
const int kWidth = 800, kHeight = 400;
// The camera puts the shapes' centres near x = 140, 313, 487 and 660;
// the bands between them are split halfway.
const int kBandEdges[5] = { 0, 226, 400, 573, kWidth };
enum Shape { torus, spindle, lathe, column };

bool lit(const unsigned char* p)
{
    return std::max({ p[0], p[1], p[2] }) > 12;
}

double luminance(const unsigned char* p)
{
    return 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
}

// A line colour of the tangent-space view: one channel full, the others low.
auto lineColour(int channel)
{
    return [channel](const unsigned char* p) {
        for (int c = 0; c < 3; c++)
            if (c == channel ? p[c] < 200 : p[c] > 60)
                return false;
        return true;
    };
}

struct Band {
    int lit = 0;
    int bright = 0;         // luminance above 90: facing the light
    double sum[3] = {};     // of the lit pixels
    int lines[3] = {};      // pixels of the red, green and blue lines

    double ratio(int a, int b) const { return sum[a] / sum[b]; }
};

std::array<Band, 4> bands(const Screenshot& shot)
{
    std::array<Band, 4> result;
    for (int i = 0; i < 4; i++) {
        Band& band = result[i];
        for (int y = 0; y < shot.height; y++)
            for (int x = kBandEdges[i]; x < kBandEdges[i + 1]; x++) {
                const unsigned char* p = shot.pixel(x, y);
                if (!lit(p))
                    continue;
                band.lit++;
                band.bright += luminance(p) > 90;
                for (int c = 0; c < 3; c++) {
                    band.sum[c] += p[c];
                    band.lines[c] += lineColour(c)(p);
                }
            }
    }
    return result;
}

// Waits for a frame with all four shapes.
bool allShapesDrawn(const Screenshot& shot)
{
    const std::array<Band, 4> b = bands(shot);
    return std::all_of(b.begin(), b.end(), [](const Band& band) { return band.lit > 1000; });
}

// Whether every band shows at least, or fewer than, count pixels of every
// line colour.
auto linesOnEveryShape(int count, bool atLeast)
{
    return [count, atLeast](const Screenshot& shot) {
        for (const Band& band : bands(shot))
            for (int lines : band.lines)
                if ((lines >= count) != atLeast)
                    return false;
        return true;
    };
}

class Meshview : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display.ok()); }

    PrivateDisplay display;
};

} // namespace

TEST_F(Meshview, ShowsFourLitShapesTintedByTheirMaterials)
{
    ExampleRun view({ kMeshview }, kTitle);
    ASSERT_TRUE(view.ok());
    const Screenshot shot = view.capture(allShapesDrawn);
    ASSERT_EQ(shot.width, kWidth);
    ASSERT_EQ(shot.height, kHeight);
    const std::array<Band, 4> b = bands(shot);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_GT(b[i].lit, 3000);
        EXPECT_GT(b[i].bright, 200) << "no part of the shape faces the light";
        EXPECT_LT(b[i].bright, b[i].lit * 0.9) << "the whole shape is bright";
        for (int c = 0; c < 3; c++)
            EXPECT_LT(b[i].lines[c], 5) << "line colour " << c << " before 't'";
    }
    // Between the shapes the window stays black.
    for (int edge = 1; edge < 4; edge++)
        EXPECT_LT(countPixels(shot, kBandEdges[edge] - 3, 0, kBandEdges[edge] + 3, kHeight, lit), 10) << edge;
    // The stones are the same on every shape; the tints set them apart:
    // torus warm, spindle cool, lathe green, column pink.
    auto most = [&](int a, int c, bool highest) {
        int best = 0;
        for (int i = 1; i < 4; i++)
            if (highest ? b[i].ratio(a, c) > b[best].ratio(a, c) : b[i].ratio(a, c) < b[best].ratio(a, c))
                best = i;
        return best;
    };
    EXPECT_EQ(most(2, 0, true), spindle) << "bluest";
    EXPECT_EQ(most(2, 0, false), torus) << "least blue";
    EXPECT_EQ(most(1, 2, true), lathe) << "greenest";
    EXPECT_EQ(most(1, 0, false), column) << "least green";
    EXPECT_EQ(view.quitWith("q").exitStatus, 0);
}

// Normals are blue, tangents red and binormals green, on every shape; a
// second 't' takes them away.
TEST_F(Meshview, TShowsTheTangentSpaceOfEveryVertex)
{
    ExampleRun view({ kMeshview }, kTitle);
    ASSERT_TRUE(view.ok());
    ASSERT_TRUE(view.capture(allShapesDrawn).width);
    ASSERT_TRUE(view.key("t"));
    const std::array<Band, 4> shown = bands(view.capture(linesOnEveryShape(41, true)));
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 3; c++)
            EXPECT_GT(shown[i].lines[c], 40) << "shape " << i << ", line colour " << c;
    ASSERT_TRUE(view.key("t"));
    const std::array<Band, 4> hidden = bands(view.capture(linesOnEveryShape(5, false)));
    for (int i = 0; i < 4; i++)
        for (int c = 0; c < 3; c++)
            EXPECT_LT(hidden[i].lines[c], 5) << "shape " << i << ", line colour " << c;
    EXPECT_EQ(view.quitWith("q").exitStatus, 0);
}

TEST_F(Meshview, WTogglesWireframe)
{
    ExampleRun view({ kMeshview }, kTitle);
    ASSERT_TRUE(view.ok());
    const std::array<Band, 4> filled = bands(view.capture(allShapesDrawn));
    auto litAsFilled = [&](double share) {
        return [&filled, share](const Screenshot& shot) {
            const std::array<Band, 4> b = bands(shot);
            for (int i = 0; i < 4; i++)
                if (share < 1 ? b[i].lit >= filled[i].lit * share : b[i].lit != filled[i].lit)
                    return false;
            return true;
        };
    };
    ASSERT_TRUE(view.key("w"));
    const std::array<Band, 4> wire = bands(view.capture(litAsFilled(0.8)));
    ASSERT_TRUE(view.key("w"));
    const std::array<Band, 4> again = bands(view.capture(litAsFilled(1)));
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_LT(wire[i].lit, filled[i].lit * 0.8) << "the background shows between the edges";
        EXPECT_GT(wire[i].lit, filled[i].lit * 0.05) << "the edges are drawn";
        EXPECT_EQ(again[i].lit, filled[i].lit);
    }
    EXPECT_EQ(view.quitWith("q").exitStatus, 0);
}

// A sideways drag of 100 pixels turns the scene a quarter turn about the
// vertical: the row of shapes then runs away from the camera, and the
// outer bands empty.
TEST_F(Meshview, SidewaysDragTurnsTheScene)
{
    ExampleRun view({ kMeshview }, kTitle);
    ASSERT_TRUE(view.ok());
    const std::array<Band, 4> before = bands(view.capture(allShapesDrawn));
    ASSERT_TRUE(view.drag(300, 200, 400, 200));
    const std::array<Band, 4> after = bands(view.capture(
        [&](const Screenshot& shot) { return bands(shot)[torus].lit < before[torus].lit / 10; }));
    EXPECT_LT(after[torus].lit, before[torus].lit / 10);
    EXPECT_LT(after[column].lit, before[column].lit / 10);
    EXPECT_GT(after[spindle].lit + after[lathe].lit, before[spindle].lit);
    EXPECT_EQ(view.quitWith("q").exitStatus, 0);
}

TEST_F(Meshview, QuitKeysEndWithStatusZeroAndNothingPrinted)
{
    for (const char* key : { "q", "Q", "Escape" }) {
        ExampleRun view({ kMeshview }, kTitle);
        ASSERT_TRUE(view.ok()) << key;
        const ProcessResult result = view.quitWith(key);
        EXPECT_EQ(result.exitStatus, 0) << key;
        EXPECT_EQ(result.out, "") << key;
        EXPECT_EQ(result.err, "") << key;
    }
}

// The program copied elsewhere finds the demo's maps beside it as the
// installed tree and the build tree lay them out (its own place, which
// the system tells, also when it was started through PATH), and in the
// current directory; without the maps it says so.
TEST_F(Meshview, FindsTheDemoMapsFromItsOwnPlace)
{
    const struct {
        const char* name;
        const char* program;     // where the copy goes
        const char* dataFolder;  // where the maps go; "" for none
        bool throughPath;
    } cases[] = {
        { "installed", "bin", "share/demokit/demo", false },
        { "build tree", "examples", "demo", false },
        { "through PATH", "bin", "share/demokit/demo", true },
        { "current directory", "bin", "work", false },
        { "nowhere", "bin", "", false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.write("work/.keep", "");
#ifdef _WIN32
        // Wine looks programs up along the Windows search path, not the
        // PATH handed to the child.
        if (c.throughPath)
            continue;
#endif
        const std::string copy = dir.file(std::string(c.program) + "/" + getFileName(kMeshview));
        dir.write(std::string(c.program) + "/.keep", "");
        ASSERT_EQ(runProcess({ "cp", kMeshview, copy }).exitStatus, 0);
        if (*c.dataFolder)
            copyDemoData(dir, { "bump.vsh", "bump.fsh" }, c.dataFolder);
        ProcessOptions options;
        options.workingDir = dir.file("work");
        std::vector<std::string> argv = { copy };
        if (c.throughPath) {
            argv = { getFileName(kMeshview) };
            options.extraEnv = { "PATH=" + dir.file(c.program) + ":/usr/bin:/bin" };
        }
        if (!*c.dataFolder) {
            options.timeoutSeconds = 30;
            const ProcessResult result = runProcess(argv, options);
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_EQ(result.err, "demokit-meshview: cannot find \"Fieldstone.tga\" in the current directory or the "
                                  "demo's data folder\n");
            continue;
        }
        ExampleRun view(argv, kTitle, options);
        ASSERT_TRUE(view.ok());
        const std::array<Band, 4> b = bands(view.capture(allShapesDrawn));
        EXPECT_GT(b[lathe].bright, 200) << "the shapes are lit by the bump shaders";
        const ProcessResult result = view.quitWith("q");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.err, "");
    }
}

// A shader file in the current directory replaces the built-in one; one
// that does not build ends the program with status 3 and the build's log,
// for the shapes' shaders and for the renderer's alike.
TEST_F(Meshview, ShadersThatDoNotBuildEndWithStatus3)
{
    const struct {
        const char* file;
        const char* logStart;
        bool model;
    } cases[] = {
        { "meshview.fsh", "Error loading shaders:\nLoading vertex shader\n", false },
        { "meshview.vsh", "Error loading shaders:\nLoading vertex shader\n", false },
        { "meshview.fsh", "Error loading shaders:\nLoading vertex shader\n", true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.model ? ", model" : ", shapes"));
        TempDir dir;
        dir.write(c.file, "void main() { this is not GLSL }\n");
        std::vector<std::string> argv = { kMeshview };
        if (c.model)
            argv.push_back(dir.write("square.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n"));
        ProcessOptions options;
        options.workingDir = dir.path();
        options.timeoutSeconds = 30;
        const ProcessResult result = runProcess(argv, options);
        EXPECT_EQ(result.exitStatus, 3);
        EXPECT_EQ(result.out.rfind(c.logStart, 0), 0u) << result.out;
    }
}

// A working replacement is drawn with: here one that paints every shape
// pure red.
TEST_F(Meshview, AShaderFileInTheCurrentDirectoryReplacesTheBuiltInOne)
{
    TempDir dir;
    dir.write("meshview.fsh", "void main() { gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n");
    ProcessOptions options;
    options.workingDir = dir.path();
    ExampleRun view({ kMeshview }, kTitle, options);
    ASSERT_TRUE(view.ok());
    const std::array<Band, 4> b = bands(view.capture(allShapesDrawn));
    for (int i = 0; i < 4; i++) {
        EXPECT_GT(b[i].lit, 3000) << i;
        EXPECT_EQ(b[i].sum[0], 255.0 * b[i].lit) << i;
        EXPECT_EQ(b[i].sum[1] + b[i].sum[2], 0) << i;
    }
    EXPECT_EQ(view.quitWith("q").exitStatus, 0);
}

// The frames meshview uploads follow the texture coordinates on every
// shape, as its shaders read them: shaders put in its place compare, for a
// step across the window, the step in u with the step along the tangent
// (texture unit 1) and the step in v with the step along the binormal (unit
// 2). A pixel is red where u and t disagree, green where v and b do, and
// blue-only where both agree (or the step is too small to tell).
TEST_F(Meshview, UploadedFramesFollowTheTextureCoordinatesOnEveryShape)
{
    TempDir dir;
    dir.write("meshview.vsh", R"(#version 110
varying vec3 position;
varying vec3 tangent;
varying vec3 binormal;
varying vec2 uv;
void main()
{
    position = (gl_ModelViewMatrix * gl_Vertex).xyz;
    tangent = (gl_ModelViewMatrix * vec4(gl_MultiTexCoord1.xyz, 0.0)).xyz;
    binormal = (gl_ModelViewMatrix * vec4(gl_MultiTexCoord2.xyz, 0.0)).xyz;
    uv = gl_MultiTexCoord0.xy;
    gl_Position = ftransform();
}
)");
    dir.write("meshview.fsh", R"(#version 110
varying vec3 position;
varying vec3 tangent;
varying vec3 binormal;
varying vec2 uv;
// 1.0 when a step in the coordinate and the step along the direction have
// opposite signs, in whichever window direction the coordinate moves more.
float disagrees(float dx, float dy, vec3 direction)
{
    bool alongX = abs(dx) >= abs(dy);
    float step = alongX ? dx : dy;
    float along = dot(alongX ? dFdx(position) : dFdy(position), direction);
    if (abs(step) < 1e-4 || abs(along) < 1e-4 * length(direction))
        return 0.0;
    return step * along < 0.0 ? 1.0 : 0.0;
}
void main()
{
    float u = disagrees(dFdx(uv.x), dFdy(uv.x), tangent);
    float v = disagrees(dFdx(uv.y), dFdy(uv.y), binormal);
    gl_FragColor = vec4(u, v, 0.5, 1.0);
}
)");
    ProcessOptions options;
    options.workingDir = dir.path();
    copyDemoData(dir, { "bump.vsh", "bump.fsh" });
    ExampleRun view({ kMeshview }, kTitle, options);
    ASSERT_TRUE(view.ok());
    const Screenshot shot = view.capture(allShapesDrawn);
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        int covered = 0, uWrong = 0, vWrong = 0;
        for (int y = 0; y < shot.height; y++)
            for (int x = kBandEdges[i]; x < kBandEdges[i + 1]; x++) {
                const unsigned char* p = shot.pixel(x, y);
                if (p[2] < 60)
                    continue;
                covered++;
                uWrong += p[0] > 128;
                vWrong += p[1] > 128;
            }
        EXPECT_GT(covered, 3000);
        // Seams, where the texture wraps round, and the edges of the
        // window's 2 x 2 derivative blocks disagree in places.
        EXPECT_LT(uWrong, covered / 20) << "tangent against +u";
        EXPECT_LT(vWrong, covered / 20) << "binormal against +v";
    }
    EXPECT_EQ(view.quitWith("q").exitStatus, 0);
}

// The mesh buffers need vertex buffer objects.
TEST_F(Meshview, MissingBufferObjectExtensionEndsWithStatus1)
{
    ProcessOptions options;
    options.extraEnv = { "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_buffer_object" };
    options.timeoutSeconds = 30;
    const ProcessResult result = runProcess({ kMeshview }, options);
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Error - extension GL_ARB_vertex_buffer_object not supported.\n");
}

// A model named on the command line, read from the ZIP archive named after
// it: its summary printed, and its two meshes drawn with their own
// materials, framed by the model's box: on the left a quad with a red map,
// on the right one of a blue colour without maps, lit by its normals.
TEST_F(Meshview, ShowsAModelFromAnArchiveWithItsMaterials)
{
    TempDir dir;
    dir.write("src/.keep", "");
    ASSERT_EQ(runProcess({ "convert", "-size", "4x4", "xc:#ff2020", dir.file("src/red.tga") }).exitStatus, 0);
    const std::string red = readFileBytes(dir.file("src/red.tga"));
    const std::string obj = "mtllib pair.mtl\n"
                            "v -2 0 -1\nv -0.2 0 -1\nv -0.2 0 1\nv -2 0 1\nv 0.2 0 -1\nv 2 0 -1\nv 2 0 1\nv 0.2 0 1\n"
                            "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                            "o left\nusemtl red\nf 1/1 2/2 3/3 4/4\no right\nusemtl blue\nf 5/1 6/2 7/3 8/4\n";
    const std::string mtl = "newmtl red\nKd 1 1 1\nmap_Kd red.tga\nnewmtl blue\nKd 0.2 0.3 1\n";
    zipWithTool(dir, "pair.zip", { { "pair.obj", obj }, { "pair.mtl", mtl }, { "red.tga", red } });
    dir.write("work/.keep", "");
    ProcessOptions options;
    options.workingDir = dir.file("work");
    ExampleRun view({ kMeshview, "pair.obj", dir.file("pair.zip") }, kTitle, options);
    ASSERT_TRUE(view.ok());
    const Screenshot shot = view.capture([](const Screenshot& s) {
        return countPixels(s, 0, 0, kWidth / 2, kHeight, lit) > 2000
            && countPixels(s, kWidth / 2, 0, kWidth, kHeight, lit) > 2000;
    });
    auto reddish = [](const unsigned char* p) { return p[0] > 40 && p[0] > 2 * p[1] && p[0] > 2 * p[2]; };
    auto bluish = [](const unsigned char* p) { return p[2] > 40 && p[2] > p[0] && p[2] > p[1]; };
    EXPECT_GT(countPixels(shot, 0, 0, kWidth / 2, kHeight, reddish), 2000);
    EXPECT_LT(countPixels(shot, 0, 0, kWidth / 2, kHeight, bluish), 50);
    EXPECT_GT(countPixels(shot, kWidth / 2, 0, kWidth, kHeight, bluish), 2000);
    EXPECT_LT(countPixels(shot, kWidth / 2, 0, kWidth, kHeight, reddish), 50);
    const ProcessResult result = view.quitWith("q");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find("pair.obj: 2 meshes, 4 triangles, 2 materials\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("  left: 2 triangles, material \"red\"\n"), std::string::npos) << result.out;
}

TEST_F(Meshview, AModelThatCannotBeReadEndsWithStatus1)
{
    TempDir dir;
    const std::string broken = dir.write("broken.obj", "v 0 0 0\nf 1 2 3\n");
    for (const std::vector<std::string>& argv :
         { std::vector<std::string>{ kMeshview, broken }, { kMeshview, dir.file("absent.obj") },
           { kMeshview, broken, dir.file("absent.zip") } }) {
        ProcessOptions options;
        options.timeoutSeconds = 30;
        const ProcessResult result = runProcess(argv, options);
        EXPECT_EQ(result.exitStatus, 1) << argv.back();
        EXPECT_NE(result.err, "") << argv.back();
    }
}

namespace {

// A square from (-1, -1) to (1, 1) facing +z with the quadrant picture
// (red, green above; blue, white below), unlit, sampled without filtering;
// camera 0 at (0, 0, 2) sees exactly the square; with a light, a point
// light in front of it.
Bytes quadrantGlb(bool withLight)
{
    using namespace gltftest;
    Writer w;
    const int image = w.embeddedImage(quadrantImage("png"), "image/png");
    const int texture = w.texture(image, 33071, 33071, 9728, 9728);
    const int material = w.add("materials", { { "pbrMetallicRoughness", { { "baseColorTexture", { { "index", texture } } } } },
                                              { "extensions", { { "KHR_materials_unlit", Json::object() } } } });
    w.doc["extensionsUsed"] = { "KHR_materials_unlit" };
    const int mesh = addMesh(w, { -1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0 }, { 0, 1, 2, 0, 2, 3 }, unsignedByteType, 4,
                             { { "TEXCOORD_0", w.floats({ 0, 1, 1, 1, 1, 0, 0, 0 }, "VEC2") },
                               { "NORMAL", w.floats({ 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 }, "VEC3") } },
                             material);
    const int square = w.add("nodes", { { "mesh", mesh } });
    w.add("cameras", { { "type", "perspective" },
                       { "perspective", { { "yfov", 2 * std::atan(0.5) }, { "aspectRatio", 1 }, { "znear", 0.1 } } } });
    const int camera = w.add("nodes", { { "camera", 0 }, { "translation", { 0, 0, 2 } } });
    Json roots = { square, camera };
    if (withLight) {
        w.doc["extensionsUsed"].push_back("KHR_lights_punctual");
        w.doc["extensions"]["KHR_lights_punctual"]["lights"] = Json::array({ { { "type", "point" }, { "intensity", 5 } } });
        roots.push_back(w.add("nodes", { { "translation", { 0, 0, 1 } },
                                         { "extensions", { { "KHR_lights_punctual", { { "light", 0 } } } } } }));
    }
    w.doc["scenes"] = Json::array({ { { "nodes", roots } } });
    w.doc["scene"] = 0;
    return w.bytes(Form::Binary);
}

// The model in a ZIP, for meshview started in dir/work.
std::string zippedModel(const TempDir& dir, bool withLight = false)
{
    const Bytes glb = quadrantGlb(withLight);
    dir.write("work/.keep", "");
    return zipWithTool(dir, "models.zip", { { "quad.glb", std::string(glb.begin(), glb.end()) } });
}

const unsigned char kRedRgb[3] = { 255, 0, 0 }, kGreenRgb[3] = { 0, 255, 0 }, kBlueRgb[3] = { 0, 0, 255 },
                    kWhiteRgb[3] = { 255, 255, 255 };

bool sameRgb(const unsigned char* a, const unsigned char* b)
{
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// meshview run in dir/work with args and the model, writing shot.png, and
// the picture read back by stb_image (rows from the bottom, as GL's).
PeerImage screenshotOf(const TempDir& dir, const std::string& zip, std::vector<std::string> args,
                       const std::vector<std::string>& env = {})
{
    ProcessOptions options;
    options.workingDir = dir.file("work");
    options.timeoutSeconds = 60;
    options.extraEnv = env;
    args.insert(args.begin(), kMeshview);
    args.insert(args.end(), { "--screenshot", "shot.png", "quad.glb", zip });
    const ProcessResult result = runProcess(args, options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    PeerImage shot;
    EXPECT_TRUE(decodeWithStb(dir.file("work/shot.png"), shot));
    return shot;
}

const unsigned char* shotPixel(const PeerImage& shot, int x, int yFromTop)
{
    return &shot.rgba[(static_cast<size_t>(shot.height - 1 - yFromTop) * static_cast<size_t>(shot.width) + x) * 4];
}

// The quadrant picture's four colours at (left, top), (right, top),
// (left, bottom) and (right, bottom), y from the top.
void expectQuadrants(const PeerImage& shot, int left, int top, int right, int bottom)
{
    EXPECT_TRUE(sameRgb(shotPixel(shot, left, top), kRedRgb));
    EXPECT_TRUE(sameRgb(shotPixel(shot, right, top), kGreenRgb));
    EXPECT_TRUE(sameRgb(shotPixel(shot, left, bottom), kBlueRgb));
    EXPECT_TRUE(sameRgb(shotPixel(shot, right, bottom), kWhiteRgb));
}

} // namespace

// The first frame as a PNG (read back by stb_image), the model framed by
// its bounds: the picture upright in the middle, the corners empty; the
// summary printed as without a screenshot.
TEST_F(Meshview, WritesAScreenshotOfATexturedGlbFromAZip)
{
    TempDir dir;
    const std::string zip = zippedModel(dir);
    ProcessOptions options;
    options.workingDir = dir.file("work");
    options.timeoutSeconds = 60;
    const ProcessResult result =
        runProcess({ kMeshview, "--size", "200x160", "--screenshot", "shot.png", "quad.glb", zip }, options);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    EXPECT_NE(result.out.find("quad.glb: 1 meshes, 2 triangles, 1 materials\n"), std::string::npos) << result.out;
    PeerImage shot;
    ASSERT_TRUE(decodeWithStb(dir.file("work/shot.png"), shot));
    ASSERT_EQ(shot.width, 200);
    ASSERT_EQ(shot.height, 160);
    expectQuadrants(shot, 80, 60, 120, 100);
    const unsigned char black[3] = { 0, 0, 0 };
    EXPECT_TRUE(sameRgb(shotPixel(shot, 2, 2), black));
    EXPECT_TRUE(sameRgb(shotPixel(shot, 197, 157), black));
}

// --camera 0 looks through the file's camera, which the square fills; a
// camera the file does not have ends the program.
TEST_F(Meshview, TheCameraOptionLooksThroughTheFilesCamera)
{
    TempDir dir;
    const std::string zip = zippedModel(dir);
    const PeerImage shot = screenshotOf(dir, zip, { "--size", "120x120", "--camera", "0" });
    ASSERT_EQ(shot.width, 120);
    expectQuadrants(shot, 5, 5, 114, 114);

    ProcessOptions options;
    options.workingDir = dir.file("work");
    options.timeoutSeconds = 60;
    const ProcessResult absent = runProcess({ kMeshview, "--camera", "1", "quad.glb", zip }, options);
    EXPECT_EQ(absent.exitStatus, 1);
    EXPECT_EQ(absent.err, "demokit-meshview: \"quad.glb\" has no camera 1\n");
}

// 'c' steps to the file's camera (the square then fills the window) and
// back; 'l' switches between the file's light and the rig.
TEST_F(Meshview, KeysSwitchCamerasAndLights)
{
    TempDir dir;
    const std::string zip = zippedModel(dir, true);
    ProcessOptions options;
    options.workingDir = dir.file("work");
    ExampleRun view({ kMeshview, "--size", "200x200", "quad.glb", zip }, kTitle, options);
    ASSERT_TRUE(view.ok());
    auto cornerIsRed = [](const Screenshot& s) { return sameRgb(s.pixel(4, 4), kRedRgb); };
    EXPECT_FALSE(cornerIsRed(view.capture()));
    ASSERT_TRUE(view.key("c"));
    EXPECT_TRUE(cornerIsRed(view.capture(cornerIsRed)));
    ASSERT_TRUE(view.key("c"));
    EXPECT_FALSE(cornerIsRed(view.capture([&](const Screenshot& s) { return !cornerIsRed(s); })));
    ASSERT_TRUE(view.key("l"));
    ASSERT_TRUE(view.key("l"));
    const ProcessResult result = view.quitWith("q");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_NE(result.out.find("camera 0\nframing camera\ndefault rig\nthe model's lights\n"), std::string::npos)
        << result.out;
}

TEST_F(Meshview, AWrongCommandLineEndsWithStatus2)
{
    for (const std::vector<std::string>& args :
         { std::vector<std::string>{ "--size", "0x100" }, { "--size", "100" }, { "--size", "ax100" }, { "--camera" },
           { "--camera", "-1" }, { "--screenshot" }, { "--frobnicate" }, { "--time", "soon" }, { "--time", "nan" },
           { "--time", "1" }, { "--time" } }) {
        std::vector<std::string> argv = { kMeshview };
        argv.insert(argv.end(), args.begin(), args.end());
        ProcessOptions options;
        options.timeoutSeconds = 30;
        const ProcessResult result = runProcess(argv, options);
        EXPECT_EQ(result.exitStatus, 2) << args[0];
        EXPECT_NE(result.err.find("usage: demokit-meshview ["), std::string::npos) << result.err;
    }
}

// The built-in shapes as a screenshot too, of the size asked for.
TEST_F(Meshview, WritesAScreenshotOfTheShapes)
{
    TempDir dir;
    ProcessOptions options;
    options.workingDir = dir.path();
    options.timeoutSeconds = 60;
    const ProcessResult result = runProcess({ kMeshview, "--size", "400x200", "--screenshot", "shapes.png" }, options);
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    PeerImage shot;
    ASSERT_TRUE(decodeWithStb(dir.file("shapes.png"), shot));
    EXPECT_EQ(shot.width, 400);
    EXPECT_EQ(shot.height, 200);
    int lit = 0;
    for (size_t i = 0; i < shot.rgba.size(); i += 4)
        lit += std::max({ shot.rgba[i], shot.rgba[i + 1], shot.rgba[i + 2] }) > 12;
    EXPECT_GT(lit, 4000);
}

// Without a display, headless, and on a core profile: the same picture
// through the file's camera; the shapes need the compatibility pipeline.
TEST_F(Meshview, DrawsModelsHeadlessAndOnACoreProfile)
{
    TempDir dir;
    const std::string zip = zippedModel(dir);
    const struct {
        const char* name;
        std::vector<std::string> flags;
        std::vector<std::string> env;
    } cases[] = {
#ifdef _WIN32
        // Wine makes the hidden window of a Windows headless context on its
        // X display, which it needs all the same.
        { "headless", { "--headless" }, {} },
        { "headless core profile", { "--headless", "--gl", "core" }, {} },
#else
        { "headless", { "--headless" }, { "DISPLAY=" } },
        { "headless core profile", { "--headless", "--gl", "core" }, { "DISPLAY=" } },
#endif
        { "core profile", { "--gl", "core" }, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.flags;
        // Windows makes no window narrower than its title bar.
        args.insert(args.end(), { "--size", "160x128", "--camera", "0" });
        const PeerImage shot = screenshotOf(dir, zip, args, c.env);
        ASSERT_EQ(shot.width, 160);
        ASSERT_EQ(shot.height, 128);
        expectQuadrants(shot, 4, 4, 155, 123);
    }
    ProcessOptions options;
    options.timeoutSeconds = 30;
    const ProcessResult shapes = runProcess({ kMeshview, "--headless" }, options);
    EXPECT_EQ(shapes.exitStatus, 2);
    EXPECT_NE(shapes.err.find("fixed-function pipeline"), std::string::npos) << shapes.err;
}

namespace {

// An animated scene written into dir/work as name, with what its camera 0
// shows (an orthographic one: centre and half extents) and the shape at a
// time, worked out from the keys: whether a point of the z = 0 plane (the
// quad) or of the front face (the cube) is covered.
struct AnimatedScene {
    const char* name;
    std::function<void(gltftest::Writer&)> write;
    float centreX, centreY, half;
    std::function<int(float x, float y, float t)> covers; // -1 covered, 1 not, 0 too near an edge to tell
};

// Whether (x, y) lies inside the triangle, with a margin of a few pixels
// kept clear of its edges both ways: -1 inside, 1 outside, 0 too near.
int sideOf(const vec2& p, const vec2& a, const vec2& b, const vec2& c, float margin)
{
    auto edge = [&](const vec2& e0, const vec2& e1) {
        const vec2 d(e1.x - e0.x, e1.y - e0.y);
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        return (d.x * (p.y - e0.y) - d.y * (p.x - e0.x)) / length;
    };
    const float distances[3] = { edge(a, b), edge(b, c), edge(c, a) };
    const float least = std::min({ distances[0], distances[1], distances[2] });
    return least > margin ? -1 : least < -margin ? 1 : 0;
}

// The skinned quad at t: vertex (x, y) lifted by x / 2 of the tip's lift.
int quadCovers(float x, float y, float t)
{
    const float lift = gltftest::kQuadLift * std::min(std::max(t, 0.0f), 1.0f);
    vec2 v[6];
    for (int i = 0; i < 6; i++) {
        const float vx = static_cast<float>(i % 3), vy = static_cast<float>(i / 3);
        v[i] = vec2(vx, vy + vx / 2 * lift);
    }
    const int triangles[4][3] = { { 0, 1, 4 }, { 0, 4, 3 }, { 1, 2, 5 }, { 1, 5, 4 } };
    int side = 1;
    for (const auto& tri : triangles) {
        const int s = sideOf(vec2(x, y), v[tri[0]], v[tri[1]], v[tri[2]], 0.08f);
        side = std::min(side, s);
    }
    return side;
}

// The cube's front face at t: x from -0.5 to 0.5, y from -0.5 to 0.5 plus
// its first target's weight.
int cubeCovers(float x, float y, float t)
{
    const float top = 0.5f + std::min(std::max(t, 0.0f), 1.0f);
    const float margin = 0.06f;
    const bool inside = std::fabs(x) < 0.5f - margin && y > -0.5f + margin && y < top - margin;
    const bool outside = std::fabs(x) > 0.5f + margin || y < -0.5f - margin || y > top + margin;
    return inside ? -1 : outside ? 1 : 0;
}

bool orange(const unsigned char* p)
{
    // Unlit (1, 0.5, 0) through the sRGB framebuffer: about (255, 188, 0).
    return p[0] > 240 && p[1] > 170 && p[1] < 205 && p[2] < 20;
}

bool black(const unsigned char* p)
{
    return p[0] < 8 && p[1] < 8 && p[2] < 8;
}

// Windows makes no window narrower than its title bar.
const int kShotSize = 160;

// meshview's screenshot of the model at the time through its camera 0.
PeerImage animatedShot(const TempDir& dir, const std::string& file, float time, std::vector<std::string> flags,
                       const std::vector<std::string>& env = {})
{
    ProcessOptions options;
    options.workingDir = dir.file("work");
    options.timeoutSeconds = 60;
    options.extraEnv = env;
    const std::string size = std::to_string(kShotSize) + "x" + std::to_string(kShotSize);
    std::vector<std::string> args = { kMeshview, "--size", size, "--camera", "0", "--time", std::to_string(time),
                                      "--screenshot", "shot.png" };
    args.insert(args.end(), flags.begin(), flags.end());
    args.push_back(file);
    const ProcessResult result = runProcess(args, options);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    PeerImage shot;
    EXPECT_TRUE(decodeWithStb(dir.file("work/shot.png"), shot));
    return shot;
}

// Every pixel centre the shape is sure to cover shows the model's colour,
// every one it surely leaves out the background; at least some of each.
void expectShape(const PeerImage& shot, const AnimatedScene& scene, float t)
{
    ASSERT_EQ(shot.width, kShotSize);
    int inside = 0, outside = 0, wrong = 0;
    for (int py = 0; py < kShotSize; py += 2)
        for (int px = 0; px < kShotSize; px += 2) {
            const float x = scene.centreX + ((px + 0.5f) / kShotSize * 2 - 1) * scene.half;
            const float y = scene.centreY + ((py + 0.5f) / kShotSize * 2 - 1) * scene.half;
            const int side = scene.covers(x, y, t);
            const unsigned char* p = shotPixel(shot, px, kShotSize - 1 - py);
            if (side < 0) {
                inside++;
                wrong += !orange(p);
            } else if (side > 0) {
                outside++;
                wrong += !black(p);
            }
        }
    EXPECT_EQ(wrong, 0) << "of " << inside << " pixels inside and " << outside << " outside";
    EXPECT_GT(inside, 50);
    EXPECT_GT(outside, 50);
}

const AnimatedScene kSkinnedQuad = { "skinned quad",
                                     [](gltftest::Writer& w) { gltftest::skinnedQuad(w, false); },
                                     1, 1, 2.5f, quadCovers };
const AnimatedScene kSkinnedQuad8 = { "skinned quad, eight influences",
                                      [](gltftest::Writer& w) { gltftest::skinnedQuad(w, true); },
                                      1, 1, 2.5f, quadCovers };
const AnimatedScene kMorphCube = { "morph cube", [](gltftest::Writer& w) { gltftest::morphCube(w); }, 0, 0.5f,
                                   1.5f, cubeCovers };

std::string writeScene(const TempDir& dir, const AnimatedScene& scene, const std::string& name = "animated.glb")
{
    gltftest::Writer w;
    scene.write(w);
    dir.write("work/" + name, w.bytes(gltftest::Form::Binary));
    return name;
}

} // namespace

// --time with --screenshot draws that instant: the skinned quad bent and
// the cube grown as far as their keys say at each time, the parts that
// moved in and out of view at each; the same picture on a core profile and
// headless.
TEST_F(Meshview, TimeDrawsTheAnimationAtThatInstant)
{
    for (const AnimatedScene* scene : { &kSkinnedQuad, &kSkinnedQuad8, &kMorphCube }) {
        SCOPED_TRACE(scene->name);
        TempDir dir;
        const std::string file = writeScene(dir, *scene);
        for (const float t : { 0.0f, 0.5f, 1.0f }) {
            SCOPED_TRACE(t);
            expectShape(animatedShot(dir, file, t, {}), *scene, t);
        }
        // Looped: a time past the end is that time less the duration.
        expectShape(animatedShot(dir, file, 2.25f, {}), *scene, 0.25f);
    }
    TempDir dir;
    const std::string quad = writeScene(dir, kSkinnedQuad, "quad.glb");
    const std::string cube = writeScene(dir, kMorphCube, "cube.glb");
#ifdef _WIN32
    const std::vector<std::string> headlessEnv = {};
#else
    const std::vector<std::string> headlessEnv = { "DISPLAY=" };
#endif
    for (const auto& flags : { std::vector<std::string>{ "--gl", "core" }, std::vector<std::string>{ "--headless" } }) {
        SCOPED_TRACE(flags[0]);
        const std::vector<std::string> env = flags[0] == "--headless" ? headlessEnv : std::vector<std::string>{};
        expectShape(animatedShot(dir, quad, 1, flags, env), kSkinnedQuad, 1);
        expectShape(animatedShot(dir, cube, 0.75f, flags, env), kMorphCube, 0.75f);
    }
}

// Playing in a window: the cube grows and starts again; space pauses it
// (the picture then stays), '.' and ',' step, '+' and '-' change the
// speed, 'a' switches animation (the cube has one); each says so.
TEST_F(Meshview, KeysPauseStepSwitchAndChangeSpeed)
{
    TempDir dir;
    const std::string file = writeScene(dir, kMorphCube);
    ProcessOptions options;
    options.workingDir = dir.file("work");
    const std::string size = std::to_string(kShotSize) + "x" + std::to_string(kShotSize);
    ExampleRun view({ kMeshview, "--size", size, "--camera", "0", file }, kTitle, options);
    ASSERT_TRUE(view.ok());
    // (0, 1.2) is covered once the weight passes 0.76, and not before.
    const int px = kShotSize / 2, py = static_cast<int>((1 - (1.2f - 0.5f) / 1.5f) / 2 * kShotSize);
    auto grown = [&](const Screenshot& s) { return orange(s.pixel(px, py)); };
    auto small = [&](const Screenshot& s) { return black(s.pixel(px, py)) && orange(s.pixel(px, kShotSize / 2)); };
    EXPECT_TRUE(grown(view.capture(grown)));
    EXPECT_TRUE(small(view.capture(small)));
    ASSERT_TRUE(view.key("space"));
    // Once paused, two pictures a while apart are the same.
    Screenshot first = view.capture();
    for (int i = 0; i < 20; i++)
        first = view.capture();
    const Screenshot later = view.capture();
    EXPECT_EQ(first.rgb, later.rgb);
    for (const char* key : { "period", "period", "comma", "plus", "minus", "minus", "a", "space" })
        ASSERT_TRUE(view.key(key)) << key;
    const ProcessResult result = view.quitWith("q");
    EXPECT_EQ(result.exitStatus, 0);
    const std::string& out = result.out;
    const char* const lines[] = { "animation 0 \"grow\": 1.00 s\n", "paused at ", "\nat ", "\nat ", "\nat ",
                                  "\nspeed 2x\n", "speed 1x\n", "speed 0.5x\n", "animation 0 \"grow\": 1.00 s\n",
                                  "playing from " };
    size_t at = 0;
    for (const char* line : lines) {
        const size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << " after " << at << " in\n" << out;
        if (found != std::string::npos)
            at = found + 1;
    }
}
