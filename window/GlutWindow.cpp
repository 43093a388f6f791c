/*
 * Opens the program's GLUT window with the asked context and supplies the camera, quit key and
 * mouse steps for its callbacks. GLUT keeps the display mode, size and context settings as global
 * state and reads them when a window is created, so they are set between its initialisation and
 * the creation.
 */
#include "window/GlutWindow.h"

#include "glext/EntryPoints.h"

#include <GL/freeglut.h>

#include <cstdlib>

void setGlutContextOptions(const ContextOptions& options)
{
    // freeglut makes the legacy context for version 1.0 without a profile
    // or flags, its defaults, which the default options put back.
    const bool core = options.profile == ContextProfile::core;
    if (options.majorVersion > 0)
        glutInitContextVersion(options.majorVersion, options.minorVersion);
    else
        glutInitContextVersion(core ? 3 : 1, core ? 2 : 0);
    // Without a major version the minor one is ignored: core asks for 3.2, compatibility for 1.0
    // with profile 0. An asked 3.3 names its profile either way, an asked 2.1 only for core.
    glutInitContextProfile(core ? GLUT_CORE_PROFILE : options.majorVersion >= 3 ? GLUT_COMPATIBILITY_PROFILE : 0);
    glutInitContextFlags(options.debug ? GLUT_DEBUG : 0);
}

void openGlutWindow(int* argc, char** argv, unsigned int displayMode, int width, int height, const char* title,
                    const ContextOptions& options)
{
#ifdef _WIN32
    __glutInitWithExit(argc, argv, exit);
#else
    glutInit(argc, argv);
#endif
    glutInitDisplayMode(displayMode);
    glutInitWindowSize(width, height);
    setGlutContextOptions(options);
#ifdef _WIN32
    __glutCreateWindowWithExit(title, exit);
#else
    glutCreateWindow(title);
#endif
    if (options.debug) {
        loadExtensions();
        routeDebugMessages();
    }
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
    // The up vector is z, so the eye must lie off the z axis, where the view would be parallel to
    // it.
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

// After a press at (100, 50), a motion to (103, 48) gives 3 and -2, and the next one counts from
// (103, 48).
void MouseDrag::step(int x, int y, int& dx, int& dy)
{
    dx = x - lastX;
    dy = y - lastY;
    lastX = x;
    lastY = y;
}
