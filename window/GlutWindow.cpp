/*
 * Thin wrappers over GLUT and GLU plus a small drag tracker; openGlutWindow must run before
 * setCameraProjection, whose GL calls need the context it creates.
 */
#include "window/GlutWindow.h"

#include <GL/glut.h>

#include <cstdlib>

void openGlutWindow(int* argc, char** argv, unsigned int displayMode, int width, int height, const char* title)
{
#ifdef _WIN32
    __glutInitWithExit(argc, argv, exit);
    glutInitDisplayMode(displayMode);
    glutInitWindowSize(width, height);
    __glutCreateWindowWithExit(title, exit);
#else
    glutInit(argc, argv);
    // Mode and size apply to windows created afterwards, so both precede the creation call.
    glutInitDisplayMode(displayMode);
    glutInitWindowSize(width, height);
    glutCreateWindow(title);
#endif
}

void setCameraProjection(int width, int height, double fovy, double zNear, double zFar, const vec3& eye)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A window minimised to zero height keeps an aspect of 1 instead of
    // dividing by zero.
    const double aspect = height > 0 ? static_cast<double>(width) / height : 1.0;
    gluPerspective(fovy, aspect, zNear, zFar);
    // Multiplied after the perspective, so vertices meet the view transform first. An eye on the z
    // axis would be parallel to the up vector and give no valid view.
    gluLookAt(eye.x, eye.y, eye.z, 0, 0, 0, 0, 0, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void exitOnQuitKey(unsigned char key)
{
    if (key == 27 || key == 'q' || key == 'Q')
        std::exit(0);
}

void MouseDrag::press(int state, int x, int y)
{
    if (state == GLUT_DOWN) {
        lastX = x;
        lastY = y;
    }
}

void MouseDrag::step(int x, int y, int& dx, int& dy)
{
    // Differences come before the overwrite: a press at (10, 20) then motion to (13, 18) gives 3
    // and -2.
    dx = x - lastX;
    dy = y - lastY;
    lastX = x;
    lastY = y;
}
