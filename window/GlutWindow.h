#pragma once

// The GLUT scaffolding that every program of the framework shares: its one
// window, a camera in the projection matrix, the quit keys and mouse drags.
// Each program keeps its own callbacks and calls these from them.

#include "math/Vector.h"
#include "window/Context.h"

// Initialises GLUT with the command line and opens the program's window
// with the display mode (GLUT_RGBA | GLUT_DOUBLE | ...), the size and the
// title; the window's GL context is then current. On Windows GLUT gets the
// program's exit function too (__glutInitWithExit and
// __glutCreateWindowWithExit), since a GLUT in a DLL with a run time of its
// own would otherwise end the process without the program's exit
// processing. The options ask for a version, a profile and a debug context
// (through WGL_ARB_create_context or GLX_ARB_create_context); the default
// is the legacy context the demo draws with. A debug context routes its
// messages to the message sink. GLUT ends the program with a message of
// its own when the window system cannot make the context asked for.
void openGlutWindow(int* argc, char** argv, unsigned int displayMode, int width, int height, const char* title,
                    const ContextOptions& options = ContextOptions());

// Asks GLUT for the options' context in every window created from now on
// (openGlutWindow calls it; a program opening several windows itself calls
// it once after glutInit). The debug routing is left to the caller
// (routeDebugMessages once a window is current).
void setGlutContextOptions(const ContextOptions& options);

// For a reshape callback: the viewport over the whole window, then the
// camera in the projection matrix (gluPerspective with fovy degrees, the
// window's aspect, 1 for a height of 0, and gluLookAt from eye to the origin
// with z up), and an identity model-view matrix, which then holds only what
// the program draws with.
void setCameraProjection(int width, int height, double fovy, double zNear, double zFar, const vec3& eye);

// Ends the program with status 0 for Escape, 'q' and 'Q'; any other key
// returns.
void exitOnQuitKey(unsigned char key);

// A drag of the mouse: a press of any button sets the place it starts
// from, and each motion gives the step since the last place.
class MouseDrag {
public:
    // From the mouse callback.
    void press(int state, int x, int y);
    // From the motion callback: x and y minus the last place, which moves
    // to (x, y).
    void step(int x, int y, int& dx, int& dy);

private:
    int lastX = 0;
    int lastY = 0;
};
