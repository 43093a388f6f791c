/*
 * Opens, switches and destroys the windows or headless contexts that tests draw into, choosing the
 * kind from an environment variable. The file-wide `current` records which one is in use; opening
 * and closing update it, and the size and read buffer functions branch on it. A TestWindow is a
 * plain handle that destroys nothing by itself, so each opened one needs a closeTestWindow call,
 * which ScopedTestWindow makes in its destructor.
 */
#include "tests/support/GlWindow.h"

#include "window/HeadlessContext.h"

#include <GL/freeglut.h>

#include <cstdlib>
#include <cstring>

namespace {

TestWindow current;

// freeglut insists on a display callback for a window it shows.
void drawNothing() {}

void makeCurrent(TestWindow window)
{
    if (window.headless) {
        makeHeadlessContextCurrent(window.headless);
    } else if (window.window) {
        // The headless context is let go before GLUT makes its window's context current.
        releaseHeadlessContext();
        glutSetWindow(window.window);
    }
    current = window;
}

} // namespace

TestConfiguration testConfiguration()
{
    const char* name = std::getenv("DEMOKIT_TEST_GL");
    if (name && std::strcmp(name, "core") == 0)
        return TestConfiguration::core;
    if (name && std::strcmp(name, "egl") == 0)
        return TestConfiguration::headless;
    // Unset and unrecognised values both end up here.
    return TestConfiguration::compatibility;
}

TestWindow openTestWindow(int width, int height)
{
    TestWindow window;
    if (testConfiguration() == TestConfiguration::headless) {
        ContextOptions options;
        options.profile = ContextProfile::core;
        window.headless = openHeadlessContext(width, height, options);
        if (!window.headless) {
            ADD_FAILURE() << "no headless context of " << width << " x " << height;
            // Both members are still empty and `current` keeps the window from before.
            return window;
        }
        current = window;
        return window;
    }
    glutInitWindowSize(width, height);
    window.window = glutCreateWindow("demokit test");
    glutDisplayFunc(drawNothing);
    // freeglut maps a new window when it processes its events; its front
    // buffer cannot be read back before.
    glutMainLoopEvent();
    current = window;
    return window;
}

void closeTestWindow(TestWindow window, TestWindow next)
{
    makeCurrent(next);
    if (window.headless) {
        closeHeadlessContext(window.headless);
        return;
    }
    glutDestroyWindow(window.window);
    // freeglut destroys windows when it processes its events.
    glutMainLoopEvent();
}

TestWindow currentTestWindow()
{
    return current;
}

int testWindowWidth()
{
    // glutGet answers for GLUT's current window, which makeCurrent keeps in step with `current`.
    return current.headless ? current.headless->width : glutGet(GLUT_WINDOW_WIDTH);
}

int testWindowHeight()
{
    return current.headless ? current.headless->height : glutGet(GLUT_WINDOW_HEIGHT);
}

void readFromDrawnBuffer()
{
    // A framebuffer object has colour attachments but no back buffer, so GL_BACK would be an error
    // there.
    glReadBuffer(current.headless ? GL_COLOR_ATTACHMENT0 : GL_BACK);
}

// Members are initialised in the order they are declared: `previous` copies `current` before
// openTestWindow replaces it.
ScopedTestWindow::ScopedTestWindow(int width, int height) : previous(current), window(openTestWindow(width, height))
{
}

ScopedTestWindow::~ScopedTestWindow()
{
    closeTestWindow(window, previous);
}
