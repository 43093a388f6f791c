// Frames per second on each kind of context, in one process: a GLUT window
// with the compatibility context (as the demo opens it), a GLUT window with a
// core profile, and a headless core context through EGL (no window, drawn
// into its framebuffer object). Two scenes, 500 x 500 each:
//
// - the demo's scene: the light marker and the torus with the bump-mapping
//   program and the three-layer texture array. The compatibility side draws
//   the demo's own frame (the marker by the fixed-function pipeline, the
//   torus through the mesh's fixed-function arrays); the core sides draw the
//   same scene as a core profile must, the same shading in the language's
//   core form, the matrices as uniforms, the torus and a sphere of the
//   marker's size through the mesh's vertex arrays, with one program;
// - a torus of 10^6 triangles with one diffuse light, through Mesh::render.
//
// Window sides swap their buffers, every side ends its frame with glFinish.
// The compatibility side is the peer each core side is measured against.
// The scene data (shaders and generated maps) is read from the demo's build
// directory.

#include "bench/BenchCase.h"
#include "demo/DemoFrame.h"
#include "demo/DemoTorus.h"
#include "demo/TextureArray.h"
#include "files/FileData.h"
#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "glsl/ShaderProgram.h"
#include "math/Matrix.h"
#include "math/Vector.h"
#include "mesh/ShapeGenerators.h"
#include "window/GlutWindow.h"
#include "window/HeadlessContext.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const int kSize = 500;
const vec3 eye(7, 5, 7);
// Within 1.1x of the compatibility context.
const double kTarget = 1 / 1.1;

// The core form of the demo's bump.vsh and bump.fsh: the same frame, light
// and shading; the matrices are uniforms, the mesh's components the
// attributes Mesh::render feeds, the material colour the "color" attribute.
const char* const kBumpVertex = R"(#version 330
uniform mat4 model;
uniform mat4 viewProjection;
uniform vec4 eyePos;
uniform vec4 lightPos;
in vec4 position;
in vec3 normal;
in vec2 texCoord;
in vec3 tangent;
in vec3 binormal;
in vec4 color;
out vec2 uv;
out vec3 lightDir;
out vec3 eyeDir;
out vec4 tint;
void main()
{
    mat3 turn = mat3(model);
    vec3 p = (model * position).xyz;
    vec3 mapX = -normalize(turn * binormal);
    vec3 mapY = normalize(turn * tangent);
    vec3 mapZ = normalize(turn * normal);
    vec3 toLight = lightPos.xyz - p;
    vec3 toEye = eyePos.xyz - p;
    lightDir = vec3(dot(toLight, mapX), dot(toLight, mapY), dot(toLight, mapZ));
    eyeDir = vec3(dot(toEye, mapX), dot(toEye, mapY), dot(toEye, mapZ));
    uv = texCoord;
    tint = color;
    gl_Position = viewProjection * model * position;
}
)";

const char* const kBumpFragment = R"(#version 330
uniform sampler2DArray map;
uniform float marker;
in vec2 uv;
in vec3 lightDir;
in vec3 eyeDir;
in vec4 tint;
out vec4 fragColor;
void main()
{
    vec3 colour = texture(map, vec3(uv, 0.0)).rgb * tint.rgb;
    vec3 encoded = texture(map, vec3(uv, 1.0)).rgb;
    float gloss = texture(map, vec3(uv, 2.0)).r;
    vec3 n = normalize(encoded * (255.0 / 127.0) - 128.0 / 127.0);
    float lightDistance = length(lightDir);
    vec3 l = lightDir / lightDistance;
    vec3 v = normalize(eyeDir);
    vec3 h = normalize(l + v);
    float facing = clamp(l.z * 4.0, 0.0, 1.0);
    float attenuation = 1.0 / (0.8 + 0.02 * lightDistance * lightDistance);
    float diffuse = max(dot(n, l), 0.0) * facing * attenuation;
    float specular = pow(max(dot(n, h), 0.0), 40.0) * facing * attenuation;
    float fill = 0.2 * max(dot(n, v), 0.0);
    vec3 lit = colour * (0.06 + fill + 1.5 * diffuse) + vec3(0.8, 0.76, 0.7) * gloss * specular;
    fragColor = mix(vec4(vec3(1.0) - exp(-1.4 * lit), 1.0), vec4(1.0), marker);
}
)";

// The large mesh's one diffuse light, in each language.
const char* const kPlainVertex = R"(#version 330
uniform mat4 model;
uniform mat4 viewProjection;
in vec4 position;
in vec3 normal;
out vec3 n;
void main()
{
    n = mat3(model) * normal;
    gl_Position = viewProjection * model * position;
}
)";

const char* const kPlainFragment = R"(#version 330
uniform vec3 toLight;
in vec3 n;
out vec4 fragColor;
void main()
{
    fragColor = vec4(vec3(max(dot(normalize(n), toLight), 0.0)), 1.0);
}
)";

const char* const kCompatPlainVertex = R"(#version 120
varying vec3 n;
void main()
{
    n = gl_NormalMatrix * gl_Normal;
    gl_Position = ftransform();
}
)";

const char* const kCompatPlainFragment = R"(#version 120
uniform vec3 toLight;
varying vec3 n;
void main()
{
    gl_FragColor = vec4(vec3(max(dot(normalize(n), toLight), 0.0)), 1.0);
}
)";

std::unique_ptr<FileData> source(const char* text)
{
    const size_t size = std::strlen(text);
    auto* bytes = static_cast<unsigned char*>(std::malloc(size));
    std::memcpy(bytes, text, size);
    return std::make_unique<FileData>(bytes, static_cast<int>(size));
}

bool build(ShaderProgram& program, const char* vertex, const char* fragment)
{
    if (program.loadShaders(source(vertex).get(), source(fragment).get()))
        return true;
    std::fprintf(stderr, "bench shader does not build:\n%s\n", program.getLog().c_str());
    return false;
}

// A sphere of the radius about the origin, 15 x 15 like the demo's marker.
Mesh* makeSphere(float radius)
{
    const int count = 16;
    vec2 profile[count];
    float texS[count];
    for (int i = 0; i < count; i++) {
        const float a = 3.14159265f * i / (count - 1);
        profile[i] = vec2(-radius * std::cos(a), radius * std::sin(a));
        texS[i] = float(i) / (count - 1);
    }
    return makeLathe(profile, texS, count, 15);
}

// One context and what its frames draw with: GL objects belong to the
// context that made them.
struct Target {
    explicit Target(const char* name) : name(name) {}
    const char* name;
    int window = 0;
    HeadlessContext* headless = nullptr;
    bool core = false;
    bool ready = false;
    ShaderProgram bump;
    ShaderProgram plain;
    GLuint arrayTexture = 0;
    std::unique_ptr<Mesh> torus;
    std::unique_ptr<Mesh> marker;
    std::unique_ptr<Mesh> large;
};

Target compatibility("compatibility");
Target coreWindow("core profile");
Target headless("headless EGL");
// Window ids that have drawn their first frame.
bool shown[8] = {};

void markShown()
{
    const int window = glutGetWindow();
    if (window > 0 && window < 8)
        shown[window] = true;
}

void makeCurrent(const Target& target)
{
    if (target.headless) {
        makeHeadlessContextCurrent(target.headless);
    } else {
        releaseHeadlessContext();
        glutSetWindow(target.window);
    }
}

// The demo's camera: the projection holds the view.
mat4 viewProjection()
{
    return mat4::perspective(60 * 3.14159265f / 180, 1, 1, 60) * mat4::lookAt(eye, vec3(0, 0, 0), vec3(0, 0, 1));
}

// A torus of 10^6 triangles: 2 x 500 x 1000 faces.
Mesh* makeLargeMesh()
{
    Mesh* mesh = makeTorus(1, 3, 500, 1000);
    if (mesh) {
        mesh->addArrayBinding(componentPos, targetVertexArray);
        mesh->addArrayBinding(componentNormal, targetNormalArray);
        mesh->createBuffers();
    }
    return mesh;
}

bool setUp(Target& target)
{
    makeCurrent(target);
    if (target.ready)
        return true;
    target.core = isCoreProfileContext();
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glViewport(0, 0, kSize, kSize);
    if (!target.core) {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        gluPerspective(60, 1, 1, 60);
        gluLookAt(eye.x, eye.y, eye.z, 0, 0, 0, 0, 0, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        if (!target.bump.loadShaders("bump.vsh", "bump.fsh")) {
            std::fprintf(stderr, "Error loading shaders:\n%s\n", target.bump.getLog().c_str());
            return false;
        }
        if (!build(target.plain, kCompatPlainVertex, kCompatPlainFragment))
            return false;
    } else if (!build(target.bump, kBumpVertex, kBumpFragment) || !build(target.plain, kPlainVertex, kPlainFragment)) {
        return false;
    }
    const char* const maps[] = { "Fieldstone.tga", "Fieldstone-bump.tga", "Fieldstone-gloss.tga", nullptr };
    target.arrayTexture = createTextureArray(maps);
    target.bump.bind();
    target.bump.setTexture("map", 0);
    target.bump.unbind();
    target.torus.reset(makeDemoTorus());
    target.marker.reset(makeSphere(0.1f));
    if (target.marker)
        target.marker->createBuffers();
    target.ready = target.arrayTexture != 0 && target.torus && target.marker;
    return target.ready;
}

void finishFrame(const Target& target)
{
    if (!target.headless)
        glutSwapBuffers();
    glFinish();
}

// The light a step further round each frame, and the torus turned, as the
// demo's idle callback does.
vec3 lightAt(int frame)
{
    const float angle = frame * 0.05f;
    return vec3(2 * std::cos(angle), 2 * std::sin(angle), 0.3f * std::sin(angle / 3) + 3);
}

// One program draws the marker (plain white) and the torus: on llvmpipe a
// change of program between the two draws costs more than the frame.
void drawCoreDemoFrame(Target& target, int frame)
{
    const vec3 light = lightAt(frame);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    target.bump.bind();
    target.bump.setUniformMatrix("viewProjection", viewProjection());
    target.bump.setUniformVector("eyePos", vec4(eye, 1));
    target.bump.setUniformVector("lightPos", vec4(light, 1));
    target.bump.setUniformMatrix("model", mat4::translate(light));
    target.bump.setUniformFloat("marker", 1);
    target.marker->render();
    target.bump.setUniformMatrix("model", mat4::fromMat3(mat3::rotateZ(frame * 0.5f * 3.14159265f / 180)));
    target.bump.setUniformFloat("marker", 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D_ARRAY, target.arrayTexture);
    target.torus->render();
    target.bump.unbind();
}

void drawDemoScene(Target& target, int frame)
{
    if (target.core) {
        drawCoreDemoFrame(target, frame);
    } else {
        const vec3 light = lightAt(frame);
        setLightUniforms(target.bump, eye, light);
        drawDemoFrame(target.bump, target.arrayTexture, *target.torus, light, vec3(0, 0, frame * 0.5f));
    }
    finishFrame(target);
}

void drawLargeMesh(Target& target, int frame)
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    const float angle = frame * 0.5f * 3.14159265f / 180;
    target.plain.bind();
    target.plain.setUniformVector("toLight", vec3(0.58f, 0.41f, 0.70f));
    if (target.core) {
        target.plain.setUniformMatrix("viewProjection", viewProjection());
        target.plain.setUniformMatrix("model", mat4::fromMat3(mat3::rotateZ(angle)));
        target.large->render();
    } else {
        glPushMatrix();
        glRotatef(frame * 0.5f, 0, 0, 1);
        target.large->render();
        glPopMatrix();
    }
    target.plain.unbind();
    finishFrame(target);
}

void addSides(const char* caseName, Target* targets[3], void (*draw)(Target&, int), bool large)
{
    for (int i = 0; i < 3; i++) {
        Target* target = targets[i];
        const std::string side = i == 0 ? std::string(target->name) : "ours (" + std::string(target->name) + ")";
        addSide(caseName, side, Work{ "frame", 1, Clock::wall }, i == 0 ? 0 : kTarget,
                [target, draw, large](benchmark::State& state) {
                    if (!require(state, setUp(*target), "the scene cannot be set up"))
                        return;
                    if (large && !target->large)
                        target->large.reset(makeLargeMesh());
                    if (!require(state, !large || target->large, "no mesh of 10^6 triangles"))
                        return;
                    int frame = 0;
                    timeEach(state, [&] {
                        draw(*target, frame++);
                        return glGetError() == GL_NO_ERROR;
                    }, "GL reported an error");
                })
            ->MinTime(2);
    }
}

// Side by side: freeglut draws no window that another covers.
int openWindow(const ContextOptions& options, int x)
{
    setGlutContextOptions(options);
    glutInitWindowPosition(x, 0);
    glutInitWindowSize(kSize, kSize);
    const int window = glutCreateWindow("demokit bench");
    glutDisplayFunc(markShown);
    return window;
}

} // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    ContextOptions core;
    core.profile = ContextProfile::core;
    compatibility.window = openWindow(ContextOptions(), 0);
    coreWindow.window = openWindow(core, kSize + 20);
    // Frames count only once the windows are on the screen.
    while (!shown[compatibility.window] || !shown[coreWindow.window]) {
        for (int window : { compatibility.window, coreWindow.window }) {
            glutSetWindow(window);
            glutPostRedisplay();
        }
        glutMainLoopEvent();
    }
    loadExtensions();
    headless.headless = openHeadlessContext(kSize, kSize, core);
    if (!headless.headless || chdir(DEMOKIT_DEMO_DATA) != 0) {
        std::fprintf(stderr, "cannot set up the contexts and the demo data in %s\n", DEMOKIT_DEMO_DATA);
        return 1;
    }
    Target* targets[3] = { &compatibility, &coreWindow, &headless };
    addSides("Demo scene 500 x 500", targets, drawDemoScene, false);
    addSides("Mesh 10^6 triangles", targets, drawLargeMesh, true);
    const int status = runBenchmarks(argc, argv);
    // The windows' contexts go with GLUT's exit processing, after this one.
    releaseHeadlessContext();
    closeHeadlessContext(headless.headless);
    return status;
}
