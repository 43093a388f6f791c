#pragma once

// An example program running on the test display, as its tests drive it:
// started with its arguments, found by its window title, quit with a key.

#include "tests/support/Process.h"
#include "tests/support/XWindow.h"

#include <functional>
#include <string>
#include <vector>

class ExampleRun {
public:
    // Starts argv and waits for the window titled title; a program that
    // ends or shows no window fails the calling test, with what it printed.
    ExampleRun(const std::vector<std::string>& argv, const std::string& title, const ProcessOptions& options = {});

    bool ok() const { return !window.empty(); }
    bool running() { return process.running(); }
    // The first screenshot that done accepts, taken again and again for up
    // to 20 seconds (a loaded machine may take long to draw a frame or
    // answer a key); the last one when none does. By default: once anything
    // is drawn.
    Screenshot capture(const std::function<bool(const Screenshot&)>& done = drawnAnything);
    static bool drawnAnything(const Screenshot& shot);
    bool key(const std::string& name) { return sendKey(window, name); }
    bool drag(int x0, int y0, int x1, int y1) { return dragMouse(window, x0, y0, x1, y1); }
    // Sends the key and waits for the program to end.
    ProcessResult quitWith(const std::string& name);
    ProcessResult wait() { return process.wait(10); }

private:
    ChildProcess process;
    std::string window;
};

// The example program to drive: the one named by the environment variable
// when it is set (./test.sh points it at the examples built against the
// installed package), else the one the tree built.
std::string exampleProgram(const char* variable, const char* built);

// Pixels of the rectangle [x0, x1) x [y0, y1) that pass test.
template <typename Test>
int countPixels(const Screenshot& shot, int x0, int y0, int x1, int y1, Test test)
{
    int count = 0;
    for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++)
            if (test(shot.pixel(x, y)))
                count++;
    return count;
}
