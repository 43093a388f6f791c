#pragma once

// A GL context without a window: for thumbnailers, servers and tests that
// have no display. On Linux an EGL context on Mesa's surfaceless platform
// (no X server, no DISPLAY needed); on Windows a WGL context of a hidden
// window. Either way the program draws into a framebuffer object of the
// asked size, bound as the draw and read framebuffer when the context is
// made current, and saveScreenshot (window/Screenshot.h) reads it.

#include "window/Context.h"

#include <GL/gl.h>

struct HeadlessContext {
    int width = 0;
    int height = 0;
    // The framebuffer object drawn into: an RGBA8 colour and a 24-bit depth
    // with 8-bit stencil renderbuffer of width x height.
    GLuint framebuffer = 0;
    GLuint colorBuffer = 0;
    GLuint depthBuffer = 0;
    ContextOptions options;
    void* handle = nullptr; // the window system's context, owned
};

// Opens a context as asked, current on return with its framebuffer bound,
// the viewport over it and the entry points loaded; a debug context routes
// its messages to the message sink. Null, after one message naming what
// failed, when the system cannot make one (no EGL display, a version or
// profile the driver lacks, no framebuffer objects, a size below 1 or
// beyond the driver's renderbuffer limit).
HeadlessContext* openHeadlessContext(int width, int height, const ContextOptions& options = ContextOptions());

// Makes the context current on the calling thread and binds its
// framebuffer; false when it cannot be (null, or the window system
// refuses).
bool makeHeadlessContextCurrent(HeadlessContext* context);

// Leaves no headless context current on the calling thread and makes the
// window's context current again that was current before a headless one
// (a thread has one current context across GLX and EGL, so making a headless
// context current released it, unknown to GLUT). Call it before going back
// to a GLUT window (glutSetWindow). Where windows and headless contexts
// share the window system (WGL) there is nothing to do.
void releaseHeadlessContext();

// Deletes the framebuffer and the context (which stops being current if it
// was) and the object. Null is ignored.
void closeHeadlessContext(HeadlessContext* context);
