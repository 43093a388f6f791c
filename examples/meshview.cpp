// demokit-meshview: the shape generators side by side (torus, spindle,
// lathe, sweep), each a scene node with its own material, lit by the demo's
// bump shaders with the fieldstone maps. 't' draws every vertex's normal
// (blue), tangent (red) and binormal (green) as short lines, 'w' toggles
// wireframe, dragging turns the scene; Escape or q quits.
//
// The shaders and maps are the demo's: they are read from the current
// directory, else from the demo's data folder found from this program's
// own place (installed: share/demokit/demo; in the build tree: demo/).
//
// Exit status: 0 on quit, 1 when a required extension or the shaders are
// missing, 3 when the shaders fail to build.

#include "demo/DemoFrame.h"
#include "demo/DemoTorus.h"
#include "demo/TextureArray.h"
#include "files/FileSystem.h"
#include "files/Path.h"
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "glsl/ShaderProgram.h"
#include "math/Matrix.h"
#include "mesh/MeshUtils.h"
#include "mesh/SceneNode.h"

#include <GL/glut.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

const char* const kTitle = "demokit-meshview";
const float kPi = 3.14159265f;
const float kLineLength = 0.15f;

// The camera lives in the projection matrix, as the bump shaders expect:
// the model-view matrix carries only the scene's turn and each node's place.
const vec3 eye(0, -9, 3);
const vec3 light(0, -5, 5);

ShaderProgram program;
GLuint maps = 0;
SceneNode scene(nullptr);
vec3 rot(0, 0, 0);
int mouseOldX = 0;
int mouseOldY = 0;
bool showTangentSpace = false;
bool wireframe = false;

// The folder this program was started from: from argv[0], or the first
// PATH entry holding a file of that name when it has no directory part.
std::string programFolder(const char* argv0)
{
    const std::string path = getPath(argv0);
    if (!path.empty())
        return path;
    const char* search = std::getenv("PATH");
    std::istringstream entries(search ? search : "");
    std::string entry;
    while (std::getline(entries, entry, ':'))
        if (!entry.empty() && fileExists((entry + "/" + argv0).c_str()))
            return entry + "/";
    return "";
}

bool haveFile(const char* name)
{
    FileData* file = openFile(name);
    const bool found = file != nullptr && file->isOk();
    delete file;
    return found;
}

void addDataFolder(const char* argv0)
{
    const std::string folder = programFolder(argv0);
    for (const char* relative : { DEMOKIT_DATA_FROM_INSTALLED, DEMOKIT_DATA_FROM_TREE }) {
        const std::string candidate = folder + relative;
        if (fileExists((candidate + "/bump.vsh").c_str())) {
            addFolderSource(candidate.c_str());
            return;
        }
    }
}

// A mesh prepared for the bump shaders, tinted by its material.
Mesh* prepare(Mesh* mesh, const char* name, const vec4& tint)
{
    mesh->material.name = name;
    mesh->material.color = tint;
    prepareForBumpShader(*mesh);
    return mesh;
}

void buildScene()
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
    scene.addChild("sweep", prepare(makeSweep(column, columnPoints, flutes, flutePoints, vec2(0, 0), vec3(0, 0, 1)),
                                    "stone column", vec4(1.0f, 0.6f, 0.9f, 1)),
                   vec3(4.5f, 0, 0), mat3::rotateZ(kPi) * mat3::rotateX(kPi / 2));
    scene.addChild("lathe", prepare(makeLathe(vase, vaseS, 6, 32), "stone vase", vec4(0.7f, 1.0f, 0.6f, 1)),
                   vec3(1.5f, 0, 0), upright);
    scene.addChild("spindle", prepare(makeSpindle(0.7f, 1.1f, 24, 32, 0.5f), "stone spindle",
                                      vec4(0.6f, 0.8f, 1.0f, 1)),
                   vec3(-1.5f, 0, 0), upright);
    scene.addChild("torus", prepare(makeTorus(0.35f, 0.85f, 32, 16), "stone ring", vec4(1.0f, 0.8f, 0.6f, 1)),
                   vec3(-4.5f, 0, 0), mat3::rotateX(kPi / 3));
}

// Draws the tangent space of every linked node's mesh as short lines.
class TangentSpaceLines : public SceneVisitor {
public:
    bool visitNode(SceneNode*) override { return true; }
    bool visitLink(SceneLink* link) override
    {
        if (link->node == nullptr || link->node->mesh == nullptr)
            return true;
        float m[16];
        link->orientation.getHomMatrix(m, link->position);
        glPushMatrix();
        glMultMatrixf(m);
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

void display()
{
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPolygonMode(GL_FRONT_AND_BACK, wireframe ? GL_LINE : GL_FILL);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glRotatef(rot.x, 1, 0, 0);
    glRotatef(rot.z, 0, 0, 1);

    glActiveTextureARB(GL_TEXTURE0_ARB);
    glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, maps);
    program.bind();
    scene.render();
    program.unbind();
    glMatrixMode(GL_MODELVIEW);

    if (showTangentSpace) {
        TangentSpaceLines lines;
        scene.traverse(lines);
    }
    glPopMatrix();
    glutSwapBuffers();
}

void reshape(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    const double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
    gluPerspective(40, aspect, 1, 60);
    gluLookAt(eye.x, eye.y, eye.z, 0, 0, 0, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void key(unsigned char key, int, int)
{
    if (key == 27 || key == 'q' || key == 'Q')
        std::exit(0);
    if (key == 't' || key == 'T')
        showTangentSpace = !showTangentSpace;
    if (key == 'w' || key == 'W')
        wireframe = !wireframe;
    glutPostRedisplay();
}

void mouse(int, int state, int x, int y)
{
    if (state == GLUT_DOWN) {
        mouseOldX = x;
        mouseOldY = y;
    }
}

// Horizontal drags turn the scene about the vertical axis, vertical drags
// tip it towards the camera.
void motion(int x, int y)
{
    rot.z = std::fmod(rot.z + (x - mouseOldX) * 0.9f, 360.0f);
    rot.x = std::fmod(rot.x + (y - mouseOldY) * 0.9f, 360.0f);
    mouseOldX = x;
    mouseOldY = y;
    glutPostRedisplay();
}

} // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(800, 400);
    glutCreateWindow(kTitle);
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(key);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);

    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);

    loadExtensions();
    requireExtensions("GL_ARB_shading_language_100 GL_ARB_shader_objects GL_EXT_texture_array");

    addDataFolder(argv[0]);
    // Without them the program would link empty and draw unlit shapes.
    for (const char* shader : { "bump.vsh", "bump.fsh" })
        if (!haveFile(shader)) {
            std::fprintf(stderr, "%s: cannot find \"%s\" in the current directory or the demo's data folder\n",
                         kTitle, shader);
            return 1;
        }
    if (!program.loadShaders("bump.vsh", "bump.fsh")) {
        std::printf("Error loading shaders:\n%s\n", program.getLog().c_str());
        return 3;
    }
    const char* const names[] = { "Fieldstone.tga", "Fieldstone-bump.tga", "Fieldstone-gloss.tga", nullptr };
    maps = createTextureArray(names);
    program.bind();
    program.setTexture("map", 0);
    program.unbind();
    setLightUniforms(program, eye, light);

    buildScene();
    glutMainLoop();
    return 0;
}
