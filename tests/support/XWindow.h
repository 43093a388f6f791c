#pragma once

// Driving a real program's window on the test display: find it by title,
// send keys and mouse drags through xdotool, and read its pixels back with
// ImageMagick's import.

#include <string>
#include <vector>

struct Screenshot {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb; // rows from the top, 3 bytes per pixel

    const unsigned char* pixel(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

// A private Xvfb server for one test, so that windows of tests running in
// parallel never meet. While it lives, DISPLAY names it, for this process and
// every program it starts.
class PrivateDisplay {
public:
    PrivateDisplay();
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ok() const { return !name.empty(); }

private:
    int pid = -1;
    std::string folder;
    std::string name;
    std::string previous;
};

// The id of the first mapped window whose title is exactly title, or "" when
// none appears within timeoutSeconds (a window that is not mapped yet cannot
// take the focus). The window is moved to the top left corner
// first: without a window manager GLUT leaves it one pixel off the screen.
std::string findWindowByTitle(const std::string& title, double timeoutSeconds = 20);

// Focuses the window and types one key (an xdotool key name such as "q",
// "Q", "x", "Escape", "space" or "period"); on Windows the window gets the
// key's character message instead.
bool sendKey(const std::string& window, const std::string& key);

// Presses the left button at (x0, y0) in window coordinates, moves to
// (x1, y1) in small steps and releases it there.
bool dragMouse(const std::string& window, int x0, int y0, int x1, int y1);

// The window's current contents; an empty screenshot when it fails.
Screenshot captureWindow(const std::string& window);
