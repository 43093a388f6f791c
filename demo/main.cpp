// The demo program: one GLUT window in which a point light circles above a
// bump-mapped torus; dragging the mouse turns the torus, Escape, q or Q end
// the program. The torus's diffuse, bump and gloss maps are the three layers
// of one 2D texture array that the GLSL program reads.

#include "demo/DemoFrame.h"
#include "demo/DemoTorus.h"
#include "demo/TextureArray.h"
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "glsl/ShaderProgram.h"
#include "math/Vector.h"

#include <GL/glut.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

vec3 eye(7, 5, 7);
vec3 light(5, 0, 4);
vec3 rot(0, 0, 0);
int mouseOldX = 0;
int mouseOldY = 0;
float angle = 0;

ShaderProgram program;
GLuint arrayTexture = 0;
Mesh* torus = nullptr;

void init()
{
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glHint(GL_POLYGON_SMOOTH_HINT, GL_NICEST);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
}

void display()
{
    drawDemoFrame(program, arrayTexture, *torus, light, rot);
    glutSwapBuffers();
}

void reshape(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A window minimised to zero height keeps an aspect of 1 instead of
    // dividing by zero.
    const double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
    gluPerspective(60, aspect, 1, 60);
    // The camera lives in the projection matrix; the model-view matrix holds
    // only what display adds.
    gluLookAt(eye.x, eye.y, eye.z, 0, 0, 0, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void key(unsigned char key, int, int)
{
    if (key == 27 || key == 'q' || key == 'Q')
        std::exit(0);
}

void mouse(int, int state, int x, int y)
{
    if (state == GLUT_DOWN) {
        mouseOldX = x;
        mouseOldY = y;
    }
}

float wrapAngle(float a)
{
    if (a > 360)
        a -= 360;
    if (a < -360)
        a += 360;
    return a;
}

void motion(int x, int y)
{
    rot.y = rot.y - (mouseOldY - y) * 180.0f / 200.0f;
    rot.z = rot.z - (mouseOldX - x) * 180.0f / 200.0f;
    rot.x = 0;
    rot.z = wrapAngle(rot.z);
    rot.y = wrapAngle(rot.y);
    mouseOldX = x;
    mouseOldY = y;
    glutPostRedisplay();
}

void animate()
{
    angle = glutGet(GLUT_ELAPSED_TIME) * 0.004f;
    light.x = 2 * std::cos(angle);
    light.y = 2 * std::sin(angle);
    light.z = 0.3f * std::sin(angle / 3) + 3;

    setLightUniforms(program, eye, light);

    glutPostRedisplay();
}

} // namespace

int main(int argc, char** argv)
{
    const char* title = "More complex example of GLSL specular perpixel shader";
#ifdef _WIN32
    // GLUT on Windows may sit in a DLL with a run time of its own; handed
    // the program's exit, it ends the process through the program's run
    // time, whose exit processing then runs.
    __glutInitWithExit(&argc, argv, exit);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(500, 500);
    __glutCreateWindowWithExit(title, exit);
#else
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(500, 500);
    glutCreateWindow(title);
#endif

    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(key);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);
    glutIdleFunc(animate);

    init();

    loadExtensions();
    requireExtensions("GL_ARB_shading_language_100 GL_ARB_shader_objects GL_EXT_texture_array");

    if (!program.loadShaders("bump.vsh", "bump.fsh")) {
        std::printf("Error loading shaders:\n%s\n", program.getLog().c_str());
        return 3;
    }

    // Without its maps the torus is still drawn, with texture 0 bound.
    // One array file named on the command line takes the three maps' place.
    const char* const maps[] = {"Fieldstone.tga", "Fieldstone-bump.tga", "Fieldstone-gloss.tga", nullptr};
    const char* const mapsFile[] = {argc > 1 ? argv[1] : nullptr, nullptr};
    arrayTexture = createTextureArray(argc > 1 ? mapsFile : maps);

    // The program stays current until display's first call.
    program.bind();
    program.setTexture("map", 0);

    torus = makeDemoTorus();

    glutMainLoop();
    return 0;
}
