#include "tests/support/GlWindow.h"

#include <GL/freeglut.h>

namespace {

void drawNothing() {}

} // namespace

int openTestWindow(int width, int height)
{
    glutInitWindowSize(width, height);
    const int window = glutCreateWindow("demokit test");
    glutDisplayFunc(drawNothing);
    // freeglut maps a new window when it processes its events; its front
    // buffer cannot be read back before.
    glutMainLoopEvent();
    return window;
}

void closeTestWindow(int window, int next)
{
    glutSetWindow(next);
    glutDestroyWindow(window);
    // freeglut destroys windows when it processes its events.
    glutMainLoopEvent();
}

ScopedTestWindow::ScopedTestWindow(int width, int height)
    : previous(glutGetWindow()), window(openTestWindow(width, height))
{
}

ScopedTestWindow::~ScopedTestWindow()
{
    closeTestWindow(window, previous);
}
