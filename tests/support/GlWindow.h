#pragma once

// The GL contexts of the GL tests, each current while it is: in the
// configuration DEMOKIT_TEST_GL names, GLUT windows with the legacy
// (compatibility) context, GLUT windows with a core profile, or headless
// core contexts through EGL, which need no display.

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"

#include <gtest/gtest.h>

struct HeadlessContext;

enum class TestConfiguration {
    compatibility, // DEMOKIT_TEST_GL unset or "compat": under Xvfb, as the demo draws
    core,          // "core": GLUT windows asking for a 3.2+ core profile
    headless       // "egl": headless core contexts, DISPLAY not needed
};

TestConfiguration testConfiguration();

// A case that needs the fixed-function pipeline (the demo, the immediate-mode
// primitives, texture enables, the current colour, luminance formats) says
// so first, and is skipped on a core-profile context.
#define REQUIRE_COMPATIBILITY_PROFILE() \
    do { \
        if (isCoreProfileContext()) \
            GTEST_SKIP() << "needs the compatibility profile"; \
    } while (false)

// A window with its double-buffered framebuffer (headless: a context with its
// framebuffer object) of the size, current.
struct TestWindow {
    int window = 0;                      // the GLUT id
    HeadlessContext* headless = nullptr; // instead, in the headless configuration
};

TestWindow openTestWindow(int width, int height);

// Makes `next` current, then destroys `window`: its context lets go of its
// drawable while that still exists (the driver would otherwise flush into a
// destroyed one).
void closeTestWindow(TestWindow window, TestWindow next);

// The current test window, as the GL test main and ScopedTestWindow keep it.
TestWindow currentTestWindow();

// The size of the current test window's framebuffer.
int testWindowWidth();
int testWindowHeight();

// The colour buffer a case reads back what it drew into: the back buffer of a
// window, the colour attachment of a headless context. Sets the read buffer.
void readFromDrawnBuffer();

// A window of its own for part of a case, current while it lives; the window
// current before is current again afterwards.
class ScopedTestWindow {
public:
    ScopedTestWindow(int width, int height);
    ~ScopedTestWindow();
    ScopedTestWindow(const ScopedTestWindow&) = delete;
    ScopedTestWindow& operator=(const ScopedTestWindow&) = delete;

private:
    TestWindow previous;
    TestWindow window;
};
