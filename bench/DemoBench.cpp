// Frames per second of the demo's scene in its 500 x 500 window on the test
// display: the light marker by the fixed-function pipeline, then the torus
// with the bump-mapping program and the three-layer texture array, swapped
// to the window and finished, for as many frames as fit in a few seconds.
// The scene is set up from the demo's own data (shaders and generated maps),
// read from its build directory.

#include "bench/BenchCase.h"
#include "demo/DemoFrame.h"
#include "demo/DemoTorus.h"
#include "demo/TextureArray.h"
#include "glext/EntryPoints.h"
#include "glsl/ShaderProgram.h"
#include "math/Vector.h"

#include <GL/freeglut.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>

namespace {

const vec3 eye(7, 5, 7);
ShaderProgram program;
GLuint arrayTexture = 0;
Mesh* torus = nullptr;
bool shown = false;

void markShown()
{
    shown = true;
}

bool setUpScene()
{
    glClearColor(0, 0, 0, 1);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glViewport(0, 0, 500, 500);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 1, 1, 60);
    gluLookAt(eye.x, eye.y, eye.z, 0, 0, 0, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();

    if (!program.loadShaders("bump.vsh", "bump.fsh")) {
        std::fprintf(stderr, "Error loading shaders:\n%s\n", program.getLog().c_str());
        return false;
    }
    const char* const maps[] = {"Fieldstone.tga", "Fieldstone-bump.tga", "Fieldstone-gloss.tga", nullptr};
    arrayTexture = createTextureArray(maps);
    program.bind();
    program.setTexture("map", 0);
    program.unbind();
    torus = makeDemoTorus();
    return arrayTexture != 0;
}

// One frame as the demo's idle and display callbacks make it, the light a
// step further round each time.
void drawFrame(int frame)
{
    const float angle = frame * 0.05f;
    const vec3 light(2 * std::cos(angle), 2 * std::sin(angle), 0.3f * std::sin(angle / 3) + 3);
    setLightUniforms(program, eye, light);
    drawDemoFrame(program, arrayTexture, *torus, light, vec3(0, 0, frame * 0.5f));
    glutSwapBuffers();
    glFinish();
}

void addDemoCase()
{
    addSide("Demo scene 500 x 500", "ours", Work{"frame", 1, Clock::wall}, 0,
            [](benchmark::State& state) {
                int frame = 0;
                timeEach(state, [&] {
                    drawFrame(frame++);
                    return glGetError() == GL_NO_ERROR;
                }, "GL reported an error");
            })
        ->MinTime(3);
}

} // namespace

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(500, 500);
    glutCreateWindow("demokit bench");
    glutDisplayFunc(markShown);
    // Frames count only once the window is on the screen.
    while (!shown)
        glutMainLoopEvent();
    loadExtensions();
    if (chdir(DEMOKIT_DEMO_DATA) != 0 || !setUpScene()) {
        std::fprintf(stderr, "cannot set up the demo scene from %s\n", DEMOKIT_DEMO_DATA);
        return 1;
    }
    addDemoCase();
    return runBenchmarks(argc, argv);
}
