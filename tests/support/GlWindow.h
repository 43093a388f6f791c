#pragma once

// GLUT windows of the GL tests: each has a GL context of its own, current
// while the window is.

// Opens a double-buffered window of the size on the test display, mapped and
// current, and returns its GLUT id.
int openTestWindow(int width, int height);

// Makes the window `next` current, then destroys `window`: its context lets go
// of its drawable while that still exists (the driver would otherwise flush
// into a destroyed one).
void closeTestWindow(int window, int next);

// A window of its own for part of a case, current while it lives; the window
// current before is current again afterwards.
class ScopedTestWindow {
public:
    ScopedTestWindow(int width, int height);
    ~ScopedTestWindow();
    ScopedTestWindow(const ScopedTestWindow&) = delete;
    ScopedTestWindow& operator=(const ScopedTestWindow&) = delete;

private:
    int previous;
    int window;
};
