// demokit-meshview [--size WxH] [--camera N] [--time SECONDS]
//                  [--screenshot FILE] [MODEL [ARCHIVE...]]
//
// A model file (OBJ, glTF, GLB) read by readModel, found on disk or inside
// the ZIP and RAR archives named after it, drawn by the model renderer with
// its materials, framed by its bounds with its up axis (or seen through one
// of its cameras) and lit by its own lights or a default rig; without a
// model, the shape generators side by side (torus, spindle, lathe, sweep),
// each a scene node whose mesh has its own material: a tint and its own
// diffuse, normal and gloss maps (the demo's fieldstone maps), lit per pixel
// by the bump shaders below. It prints a model's meshes, triangles and
// materials. 'c' steps through the model's cameras and back to the framing
// one, 'l' switches between its lights and the default rig; 't' draws every
// vertex's normal (blue), tangent (red) and binormal (green) of the shapes
// as short lines, 'w' toggles wireframe, dragging turns the scene; Escape or
// q quits. A model's first animation plays on start, looped, skinned and
// morphed by the renderer and framed over all its animations: space pauses
// and plays on, '.' and ',' step a thirtieth of a second forwards and back
// (and pause), 'a' switches to the next animation, '+' and '-' double and
// halve the speed; each says what it did. --size sets the window's size
// (800 x 400), --camera starts with the model's camera N, --time starts the
// animation at that second (paused when there is a screenshot to take),
// --screenshot writes the first frame as a PNG file and ends the program.
//
// The maps are read from the current directory, else from the demo's data
// folder found from this program's own place (installed:
// share/demokit/demo; in the build tree: demo/; built against an installed
// package: that package's).
//
// The program needs only the installed package: its shaders are here (a
// meshview.vsh or meshview.fsh in the current directory replaces them: the
// shapes' bump shaders, or for a model the renderer's, see
// docs/rendering.md), and it brings each shape's frame into their
// convention itself.
//
// Exit status: 0 on quit or once the screenshot is written, 1 when a
// required extension or the maps are missing, the model or an archive
// cannot be read, the model has no camera N or the screenshot cannot be
// written, 2 for a wrong command line, 3 when the shaders fail to build.

#include "files/FileData.h"
#include "files/FileSystem.h"
#include "files/Path.h"
#include "files/RarFileSystem.h"
#include "files/ZipFileSystem.h"
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "glsl/ShaderProgram.h"
#include "math/Matrix.h"
#include "mesh/ShapeGenerators.h"
#include "mesh/SceneNode.h"
#include "mesh/TexCoordFrame.h"
#include "model/Animation.h"
#include "model/Model.h"
#include "render/ModelRenderer.h"
#include "system/ProgramPath.h"
#include "window/Screenshot.h"
#include "texture/TextureCreation.h"
#include "window/GlutWindow.h"
#include "window/HeadlessContext.h"
#include "window/ViewerOptions.h"

#include <GL/glut.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kTitle = "demokit-meshview";
const float kPi = 3.14159265f;
const float kLineLength = 0.15f;

// Where the maps may be, relative to this program's folder (or absolute),
// given by the build.
const char* const kMapFolders[] = { DEMOKIT_MESHVIEW_MAPS };
const char* const kDiffuseMap = "Fieldstone.tga";
const char* const kNormalMap = "Fieldstone-bump.tga";
const char* const kGlossMap = "Fieldstone-gloss.tga";

// The frame the shaders read a normal map in, that of glTF's TANGENT: x
// along t (+u, the first texture coordinate growing), y along b (+v), z
// along n. The tangent comes on texture unit 1, the binormal on unit 2. The
// model-view matrix carries the vertex and its frame into the space where
// eyePos and lightPos are given; the camera lives in the projection matrix.
const char* const kVertexShader = R"(#version 110
uniform vec4 eyePos;
uniform vec4 lightPos;

varying vec2 texCoord;
varying vec3 lightDir;  // from the surface to the light, map space, not normalised
varying vec3 eyeDir;    // from the surface to the eye, map space, not normalised

vec3 toWorld(vec3 direction)
{
    return (gl_ModelViewMatrix * vec4(direction, 0.0)).xyz;
}

void main()
{
    vec3 position = (gl_ModelViewMatrix * gl_Vertex).xyz;
    vec3 mapX = normalize(toWorld(gl_MultiTexCoord1.xyz));
    vec3 mapY = normalize(toWorld(gl_MultiTexCoord2.xyz));
    vec3 mapZ = normalize(toWorld(gl_Normal));

    vec3 toLight = lightPos.xyz - position;
    vec3 toEye = eyePos.xyz - position;
    lightDir = vec3(dot(toLight, mapX), dot(toLight, mapY), dot(toLight, mapZ));
    eyeDir = vec3(dot(toEye, mapX), dot(toEye, mapY), dot(toEye, mapZ));

    texCoord = gl_MultiTexCoord0.xy;
    gl_FrontColor = gl_Color;
    gl_Position = ftransform();
}
)";

// The material's colour (the current colour) tints the diffuse map. The
// normal map holds unit normals, each component v stored as the byte
// trunc(v * 127 + 128); the gloss map's red is the specular strength.
const char* const kFragmentShader = R"(#version 110
uniform sampler2D diffuseMap;
uniform sampler2D normalMap;
uniform sampler2D glossMap;

varying vec2 texCoord;
varying vec3 lightDir;
varying vec3 eyeDir;

void main()
{
    vec3 colour = texture2D(diffuseMap, texCoord).rgb * gl_Color.rgb;
    vec3 encoded = texture2D(normalMap, texCoord).rgb;
    float gloss = texture2D(glossMap, texCoord).r;

    vec3 n = normalize(encoded * (255.0 / 127.0) - 128.0 / 127.0);
    float lightDistance = length(lightDir);
    vec3 l = lightDir / lightDistance;
    vec3 v = normalize(eyeDir);
    vec3 h = normalize(l + v);

    // A bump cannot catch light that the surface itself turns away from.
    float facing = clamp(l.z * 4.0, 0.0, 1.0);
    float attenuation = 1.0 / (0.8 + 0.02 * lightDistance * lightDistance);
    float diffuse = max(dot(n, l), 0.0) * facing * attenuation;
    float specular = pow(max(dot(n, h), 0.0), 40.0) * facing * attenuation;
    // A dim light at the eye keeps the far side's shapes readable.
    float fill = 0.2 * max(dot(n, v), 0.0);

    vec3 lit = colour * (0.06 + fill + 1.5 * diffuse) + vec3(0.8, 0.76, 0.7) * gloss * specular;
    gl_FragColor = vec4(vec3(1.0) - exp(-1.4 * lit), 1.0);
}
)";

// The texture units of a material's maps, as the shaders' samplers read them.
enum MapUnit { diffuseUnit = 0, normalUnit = 1, glossUnit = 2 };

// The camera, looking at the origin with z up, set for the shapes' row. The
// model-view matrix carries only the scene's turn and each node's place.
struct Camera {
    vec3 eye;
    double fovy;
};
const vec3 light(0, -5, 5);

ViewerOptions options;
HeadlessContext* headless = nullptr;
ShaderProgram program;
SceneNode scene(nullptr);
// A model, drawn by the renderer, turned by the drag about its centre.
std::unique_ptr<Model> model;
ModelRenderer renderer;
RenderView modelView;
vec3 modelCentre(0, 0, 0);
BoundingBox modelBounds;
int modelCamera = -1;
// The animation played: its number, the time shown (seconds into it), the
// wall clock that time was read at (milliseconds, GLUT's), speed and pause.
AnimationState animation;
int playing = -1;
double animationTime = 0;
int clockAt = 0;
double speed = 1;
bool paused = false;
const double kStep = 1.0 / 30;
bool fileLights = true;
Camera camera = { vec3(0, -9, 3), 40 };
vec3 rot(0, 0, 0);
MouseDrag drag;
bool showTangentSpace = false;
bool wireframe = false;

// The first folder that holds the maps, from this program's own place; ""
// when none does.
std::string mapFolder()
{
    const std::string own = getPath(getProgramPath());
    for (const char* candidate : kMapFolders) {
        const std::string folder = (std::filesystem::path(own) / candidate).generic_string();
        if (fileExists((folder + "/" + kDiffuseMap).c_str()))
            return folder;
    }
    return "";
}

bool haveFile(const char* name)
{
    FileData* file = openFile(name);
    const bool found = file != nullptr && file->isOk();
    delete file;
    return found;
}

// A shader's text as the program builds from it: the file of that name in
// the current directory when there is one, so that a change can be tried
// without a rebuild, else a copy of the built-in text.
std::unique_ptr<FileData> shaderSource(const char* fileName, const char* builtIn)
{
    if (fileExists(fileName))
        return std::make_unique<FileData>(fileName);
    const size_t length = std::strlen(builtIn);
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(length));
    if (bytes)
        std::memcpy(bytes, builtIn, length);
    return std::make_unique<FileData>(bytes, bytes ? static_cast<int>(length) : 0);
}

bool buildShaders()
{
    const std::unique_ptr<FileData> vertex = shaderSource("meshview.vsh", kVertexShader);
    const std::unique_ptr<FileData> fragment = shaderSource("meshview.fsh", kFragmentShader);
    if (!program.loadShaders(vertex.get(), fragment.get()))
        return false;
    program.bind();
    program.setTexture("diffuseMap", diffuseUnit);
    program.setTexture("normalMap", normalUnit);
    program.setTexture("glossMap", glossUnit);
    program.unbind();
    return true;
}

void setMap(Material& material, MapUnit unit, const char* name)
{
    TextureMap& map = material.maps[unit];
    map.name = name;
    map.unit = unit;
    map.target = GL_TEXTURE_2D;
}

// Readies a mesh for the shaders, whatever frame it came with: its frame
// along the texture coordinates, its maps loaded, its components bound where
// the vertex shader reads them and uploaded.
Mesh* prepare(Mesh* mesh, const char* name, const vec4& tint)
{
    alignFrameWithTexCoords(*mesh);
    mesh->material.name = name;
    mesh->material.color = tint;
    setMap(mesh->material, diffuseUnit, kDiffuseMap);
    setMap(mesh->material, normalUnit, kNormalMap);
    setMap(mesh->material, glossUnit, kGlossMap);
    mesh->material.load();
    mesh->addArrayBinding(componentPos, targetVertexArray);
    mesh->addArrayBinding(componentNormal, targetNormalArray);
    mesh->addArrayBinding(componentTex, targetTexCoordUnit0);
    mesh->addArrayBinding(componentTangent, targetTexCoordUnit0 + 1);
    mesh->addArrayBinding(componentBinormal, targetTexCoordUnit0 + 2);
    mesh->createBuffers();
    return mesh;
}

// The four generators in a row along x, centred on the origin.
void addShapes(SceneNode& root)
{
    const mat3 upright = mat3::rotateY(kPi / 2); // the x axis of revolution becomes z
    const vec2 vase[] = { { -1.0f, 0.35f }, { -0.7f, 0.65f }, { -0.2f, 0.7f }, { 0.3f, 0.35f }, { 0.7f, 0.3f },
                          { 1.0f, 0.55f } };
    const float vaseS[] = { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f, 1.0f };
    // makeSweep places the profile by dot products with the path's frame,
    // which keeps it across the path for a straight path along y with z up:
    // a fluted column, stood up by its link.
    const int columnPoints = 12, flutePoints = 24;
    vec3 column[columnPoints];
    for (int i = 0; i < columnPoints; i++)
        column[i] = vec3(0, -1.1f + 2.2f * i / (columnPoints - 1), 0);
    vec2 flutes[flutePoints];
    for (int i = 0; i < flutePoints; i++) {
        const float a = 2 * kPi * i / flutePoints, r = i % 2 ? 0.42f : 0.55f;
        flutes[i] = vec2(r * std::cos(a), r * std::sin(a));
    }

    // Added from right to left: a node lists its newest link first.
    root.addChild("sweep", prepare(makeSweep(column, columnPoints, flutes, flutePoints, vec2(0, 0), vec3(0, 0, 1)),
                                   "stone column", vec4(1.0f, 0.6f, 0.9f, 1)),
                  vec3(4.5f, 0, 0), mat3::rotateZ(kPi) * mat3::rotateX(kPi / 2));
    root.addChild("lathe", prepare(makeLathe(vase, vaseS, 6, 32), "stone vase", vec4(0.7f, 1.0f, 0.6f, 1)),
                  vec3(1.5f, 0, 0), upright);
    root.addChild("spindle", prepare(makeSpindle(0.7f, 1.1f, 24, 32, 0.5f), "stone spindle",
                                     vec4(0.6f, 0.8f, 1.0f, 1)),
                  vec3(-1.5f, 0, 0), upright);
    root.addChild("torus", prepare(makeTorus(0.35f, 0.85f, 32, 16), "stone ring", vec4(1.0f, 0.8f, 0.6f, 1)),
                  vec3(-4.5f, 0, 0), mat3::rotateX(kPi / 3));
}

bool addArchive(const std::string& path)
{
    std::string ext = path.substr(path.find_last_of('.') + 1);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return (ext == "zip" && addZipSource(path.c_str())) || (ext == "rar" && addRarSource(path.c_str()));
}

int windowWidth()
{
    return headless ? headless->width : glutGet(GLUT_WINDOW_WIDTH);
}

int windowHeight()
{
    return headless ? headless->height : glutGet(GLUT_WINDOW_HEIGHT);
}

// The model's parts and their materials, one line each, and the summary.
void printModel(const Model& m, const char* fileName)
{
    int parts = 0;
    long triangles = 0;
    std::set<std::string> materials;
    for (const ModelMesh& mesh : m.meshes)
        for (const ModelPrimitive& primitive : mesh.primitives) {
            if (!primitive.mesh)
                continue;
            const std::string name = primitive.mesh->name.empty() ? mesh.name : primitive.mesh->name;
            const std::string material = primitive.material >= 0
                                                 && static_cast<size_t>(primitive.material) < m.materials.size()
                                             ? m.materials[static_cast<size_t>(primitive.material)].name
                                             : "";
            parts++;
            triangles += primitive.mesh->numFaces;
            materials.insert(material);
            std::printf("  %s: %d triangles, material \"%s\"\n", name.c_str(), primitive.mesh->numFaces,
                        material.c_str());
        }
    std::printf("%s: %d meshes, %ld triangles, %zu materials\n", fileName, parts, triangles, materials.size());
    std::fflush(stdout);
}

// The view of the camera and lights chosen: the model's camera, or the
// framing one; the model's lights, or the rig (which follows the camera).
void chooseView()
{
    modelView = frameModel(*model, windowWidth(), windowHeight(), modelBounds);
    if (modelCamera >= 0)
        useModelCamera(modelView, *model, modelCamera);
    if (fileLights && addModelLights(modelView, *model) > 0)
        modelView.ambient = vec3(0.03f, 0.03f, 0.03f);
    else
        addDefaultLights(modelView);
}

// The drag's turn of the model about its centre: about the up axis, then
// tipped about the camera's horizontal.
mat4 modelTurn()
{
    const vec3 across = modelView.view.inverse().transformDirection(vec3(1, 0, 0));
    const mat3 turn = mat3::rotate(across, rot.x * kPi / 180) * mat3::rotate(model->up, rot.z * kPi / 180);
    return mat4::translate(modelCentre) * mat4::fromMat3(turn) * mat4::translate(modelCentre * -1);
}

// Draws the frame of every linked node's mesh as short lines, through
// every level of links.
class TangentSpaceLines : public SceneVisitor {
public:
    bool visitNode(SceneNode*) override { return true; }
    bool visitLink(SceneLink* link) override
    {
        if (link->node == nullptr)
            return true;
        float m[16];
        link->orientation.getHomMatrix(m, link->position);
        glPushMatrix();
        glMultMatrixf(m);
        if (link->node->mesh != nullptr) {
            const Mesh& mesh = *link->node->mesh;
            glBegin(GL_LINES);
            for (int i = 0; i < mesh.numVertices; i++) {
                const Vertex& v = mesh.vertices[i];
                const vec3 p(v.pos.x, v.pos.y, v.pos.z);
                line(p, v.n, vec3(0, 0, 1));
                line(p, v.t, vec3(1, 0, 0));
                line(p, v.b, vec3(0, 1, 0));
            }
            glEnd();
        }
        link->node->traverse(*this);
        glPopMatrix();
        return true;
    }

private:
    static void line(const vec3& p, vec3 direction, const vec3& colour)
    {
        if (direction.length() == 0)
            return;
        direction.normalize();
        glColor3fv(colour);
        glVertex3fv(p);
        glVertex3fv(p + direction * kLineLength);
    }
};

// The materials leave their maps enabled on their units; the lines are
// drawn untextured.
void disableMaps()
{
    for (int unit : { glossUnit, normalUnit, diffuseUnit }) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glDisable(GL_TEXTURE_2D);
    }
}

// The frame just drawn, read before the swap, written as the screenshot;
// the program then ends.
void saveFrame()
{
    if (!saveScreenshotPng(options.screenshot.c_str())) {
        std::fprintf(stderr, "%s: cannot write the screenshot \"%s\"\n", kTitle, options.screenshot.c_str());
        std::exit(1);
    }
    std::exit(0);
}

// The animation's clock: the time shown moves on with the wall clock, at
// the speed, unless paused; kept within the animation's length (looping).
void advance()
{
    const int now = headless ? clockAt : glutGet(GLUT_ELAPSED_TIME);
    if (!paused)
        animationTime += (now - clockAt) / 1000.0 * speed;
    clockAt = now;
    // The end itself is shown as the end, not as the next start.
    const double length = animation.duration(playing);
    if (length > 0 && (animationTime < 0 || animationTime > length)) {
        animationTime = std::fmod(animationTime, length);
        if (animationTime < 0)
            animationTime += length;
    }
}

void tick(int)
{
    if (playing < 0 || paused)
        return;
    glutPostRedisplay();
    glutTimerFunc(15, tick, 0);
}

void sayAnimation()
{
    const std::string& name = model->animations[static_cast<size_t>(playing)].name;
    std::printf("animation %d%s%s: %.2f s\n", playing, name.empty() ? "" : " ", name.empty() ? "" : ("\"" + name + "\"").c_str(),
                animation.duration(playing));
    std::fflush(stdout);
}

void drawModel()
{
    RenderView view = modelView;
    view.view = modelView.view * modelTurn();
    // The rig stays with the camera while the model turns; the model's own
    // lights turn with it.
    if (!(fileLights && !model->lights.empty())) {
        view.lights.clear();
        addDefaultLights(view);
    } else {
        const mat4 turn = modelTurn();
        for (RenderLight& l : view.lights) {
            l.position = turn.transformPoint(l.position);
            l.direction = turn.transformDirection(l.direction);
        }
    }
    if (playing >= 0)
        animation.evaluate(playing, static_cast<float>(animationTime), false);
    if (!renderer.draw(*model, view, playing >= 0 ? &animation : nullptr))
        std::exit(1);
}

void drawShapes()
{
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glRotatef(rot.x, 1, 0, 0);
    glRotatef(rot.z, 0, 0, 1);

    program.bind();
    scene.render();
    program.unbind();
    disableMaps();
    glMatrixMode(GL_MODELVIEW);

    if (showTangentSpace) {
        TangentSpaceLines lines;
        scene.traverse(lines);
    }
    glPopMatrix();
}

void display()
{
    if (model && playing >= 0)
        advance();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
    if (model)
        drawModel();
    else
        drawShapes();
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    if (!options.screenshot.empty())
        saveFrame();
    if (!headless)
        glutSwapBuffers();
}

void reshape(int width, int height)
{
    if (!model) {
        setCameraProjection(width, height, camera.fovy, 1, 60, camera.eye);
        return;
    }
    glViewport(0, 0, width, height);
    chooseView();
}

void nextCamera()
{
    modelCamera = modelCamera + 1 < static_cast<int>(model->cameras.size()) ? modelCamera + 1 : -1;
    chooseView();
    if (modelCamera < 0) {
        std::printf("framing camera\n");
    } else {
        const std::string& name = model->cameras[static_cast<size_t>(modelCamera)].name;
        std::printf("camera %d%s%s\n", modelCamera, name.empty() ? "" : ": ", name.c_str());
    }
    std::fflush(stdout);
}

void switchLights()
{
    if (model->lights.empty()) {
        std::printf("the model has no lights: default rig\n");
    } else {
        fileLights = !fileLights;
        chooseView();
        std::printf(fileLights ? "the model's lights\n" : "default rig\n");
    }
    std::fflush(stdout);
}

// The keys of a playing animation; false for any other key.
bool animationKey(unsigned char key)
{
    if (playing < 0)
        return false;
    advance();
    const bool wasPaused = paused;
    if (key == ' ') {
        paused = !paused;
        std::printf(paused ? "paused at %.2f s\n" : "playing from %.2f s\n", animationTime);
    } else if (key == '.' || key == ',') {
        paused = true;
        animationTime += key == '.' ? kStep : -kStep;
        advance();
        std::printf("at %.2f s\n", animationTime);
    } else if (key == 'a' || key == 'A') {
        playing = (playing + 1) % animation.animationCount();
        animationTime = 0;
        sayAnimation();
    } else if (key == '+' || key == '-') {
        speed = std::min(16.0, std::max(1.0 / 16, key == '+' ? speed * 2 : speed / 2));
        std::printf("speed %gx\n", speed);
    } else {
        return false;
    }
    std::fflush(stdout);
    if (wasPaused && !paused)
        glutTimerFunc(15, tick, 0);
    return true;
}

void key(unsigned char key, int, int)
{
    exitOnQuitKey(key);
    if (model && animationKey(key)) {
        glutPostRedisplay();
        return;
    }
    if (key == 't' || key == 'T')
        showTangentSpace = !showTangentSpace;
    if (key == 'w' || key == 'W')
        wireframe = !wireframe;
    if (model && (key == 'c' || key == 'C'))
        nextCamera();
    if (model && (key == 'l' || key == 'L'))
        switchLights();
    glutPostRedisplay();
}

void mouse(int, int state, int x, int y)
{
    drag.press(state, x, y);
}

// Horizontal drags turn the scene about the vertical axis, vertical drags
// tip it towards the camera.
void motion(int x, int y)
{
    int dx, dy;
    drag.step(x, y, dx, dy);
    rot.z = std::fmod(rot.z + dx * 0.9f, 360.0f);
    rot.x = std::fmod(rot.x + dy * 0.9f, 360.0f);
    glutPostRedisplay();
}

// The model named on the command line, read once the window's context
// exists, with its shaders and first view.
bool openModel(const char* fileName)
{
    model = readModel(fileName);
    if (!model)
        return false;
    printModel(*model, fileName);
    animation = AnimationState(*model);
    modelBounds = getAnimatedBounds(*model);
    if (modelBounds.min.x <= modelBounds.max.x)
        modelCentre = (modelBounds.min + modelBounds.max) * 0.5f;
    if (animation.animationCount() > 0) {
        playing = 0;
        animationTime = options.hasTime ? options.time : 0;
        // The instant asked for is what a screenshot shows.
        paused = options.hasTime && !options.screenshot.empty();
        sayAnimation();
    }
    if (options.camera >= 0) {
        RenderView probe;
        if (!useModelCamera(probe, *model, options.camera)) {
            std::fprintf(stderr, "%s: \"%s\" has no camera %d\n", kTitle, fileName, options.camera);
            std::exit(1);
        }
        modelCamera = options.camera;
    }
    chooseView();
    return true;
}

// The renderer's shaders, replaced by meshview.vsh and meshview.fsh as the
// shapes' are.
bool buildModelShaders()
{
    auto text = [](const FileData& file) {
        return std::string(reinterpret_cast<const char*>(file.getPtr(0)), static_cast<size_t>(file.getLength()));
    };
    const std::string vertex = text(*shaderSource("meshview.vsh", ModelRenderer::builtInVertexShader()));
    const std::string fragment = text(*shaderSource("meshview.fsh", ModelRenderer::builtInFragmentShader()));
    return renderer.setShaders(vertex.c_str(), fragment.c_str());
}

int usage(const std::string& error)
{
    if (!error.empty())
        std::fprintf(stderr, "%s: %s\n", kTitle, error.c_str());
    std::fprintf(stderr,
                 "usage: %s [--headless] [--screenshot FILE] [--size WxH] [--gl core|compat] [--camera N] "
                 "[--time SECONDS] [MODEL [ARCHIVE...]]\n",
                 kTitle);
    return 2;
}

// The model in a window (or, headless, drawn once), by the renderer.
int showModel(int argc, char** argv)
{
    const int width = options.width > 0 ? options.width : 800, height = options.height > 0 ? options.height : 400;
    if (options.headless) {
        headless = openHeadlessContext(width, height, options.context);
        if (!headless)
            return 1;
    } else {
        openGlutWindow(&argc, argv, GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH, width, height, kTitle, options.context);
        glutDisplayFunc(display);
        glutReshapeFunc(reshape);
        glutKeyboardFunc(key);
        glutMouseFunc(mouse);
        glutMotionFunc(motion);
    }
    loadExtensions();
    glClearColor(0, 0, 0, 1);
    // The archives come first: a folder source answers every name.
    for (size_t i = 1; i < options.arguments.size(); i++)
        if (!addArchive(options.arguments[i])) {
            std::fprintf(stderr, "%s: cannot open \"%s\" as a ZIP or RAR archive\n", kTitle,
                         options.arguments[i].c_str());
            return 1;
        }
    if (!buildModelShaders()) {
        std::printf("Error loading shaders:\n%s\n", renderer.getLog().c_str());
        return 3;
    }
    if (!openModel(options.arguments[0].c_str()))
        return 1;
    if (headless) {
        glViewport(0, 0, width, height);
        display();
        return 0;
    }
    clockAt = glutGet(GLUT_ELAPSED_TIME);
    if (playing >= 0 && !paused)
        glutTimerFunc(15, tick, 0);
    glutMainLoop();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string error;
    if (!parseViewerOptions(argc, argv, options, error))
        return usage(error);
    if (!options.arguments.empty())
        return showModel(argc, argv);
    if (options.headless || options.context.profile == ContextProfile::core)
        return usage("the shapes are drawn with the fixed-function pipeline: a core profile or a headless context "
                     "shows models only");
    if (options.camera >= 0)
        return usage("--camera needs a model");
    if (options.hasTime)
        return usage("--time needs a model");

    openGlutWindow(&argc, argv, GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH, options.width > 0 ? options.width : 800,
                   options.height > 0 ? options.height : 400, kTitle, options.context);
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(key);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);

    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    loadExtensions();
    requireExtensions("GL_ARB_vertex_buffer_object GL_ARB_shading_language_100 GL_ARB_shader_objects");

    const std::string folder = mapFolder();
    if (!folder.empty())
        addFolderSource(folder.c_str());
    // Without them the stones would be black.
    for (const char* map : { kDiffuseMap, kNormalMap, kGlossMap })
        if (!haveFile(map)) {
            std::fprintf(stderr, "%s: cannot find \"%s\" in the current directory or the demo's data folder\n",
                         kTitle, map);
            return 1;
        }
    if (!buildShaders()) {
        std::printf("Error loading shaders:\n%s\n", program.getLog().c_str());
        return 3;
    }
    const vec4 eye(camera.eye, 1);
    program.bind();
    program.setUniformVector("eyePos", eye);
    program.setUniformVector("lightPos", vec4(light, 1));
    program.unbind();
    addShapes(scene);
    glutMainLoop();
    return 0;
}
