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
#include "window/GlutWindow.h"

#include <GL/glut.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

vec3 eye(7, 5, 7);
vec3 light(5, 0, 4);
vec3 rot(0, 0, 0);
MouseDrag drag;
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

// The camera lives in the projection matrix; the model-view matrix holds
// only what display adds.
void reshape(int width, int height)
{
    setCameraProjection(width, height, 60, 1, 60, eye);
}

void key(unsigned char key, int, int)
{
    exitOnQuitKey(key);
}

void mouse(int, int state, int x, int y)
{
    drag.press(state, x, y);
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
    int dx, dy;
    drag.step(x, y, dx, dy);
    rot.y = rot.y + dy * 180.0f / 200.0f;
    rot.z = rot.z + dx * 180.0f / 200.0f;
    rot.x = 0;
    rot.z = wrapAngle(rot.z);
    rot.y = wrapAngle(rot.y);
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
    openGlutWindow(&argc, argv, GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH, 500, 500, title);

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
    const char* const maps[] = {"Fieldstone.tga", "Fieldstone-bump.tga", "Fieldstone-gloss.tga", nullptr};
    arrayTexture = createTextureArray(maps);

    // The program stays current until display's first call.
    program.bind();
    program.setTexture("map", 0);

    torus = makeDemoTorus();

    glutMainLoop();
    return 0;
}
