// The screenshot's GL calls in a program that never calls loadExtensions()
// (see tests/support/SetupProbe.h). With the window each entry prints the
// saved picture's colours; without it, what the call gave.

#include "tests/support/SetupProbe.h"

#include "window/Screenshot.h"

#include <GL/glut.h>

#include <fstream>
#include <iterator>
#include <utility>

namespace {

// The picture's colours as the file holds them, turned from blue, green,
// red into RGB.
std::string screenshot(bool current, const std::vector<std::string>& args, bool swap)
{
    if (current) {
        glClearColor(0.2f, 0.4f, 0.6f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        if (swap)
            glutSwapBuffers();
    }
    if (!saveScreenshot(args.at(0).c_str()))
        return "false";
    std::ifstream file(args.at(0), std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (bytes.size() < 18)
        return "true, but no header";
    for (size_t i = 18; i + 2 < bytes.size(); i += 3)
        std::swap(bytes[i], bytes[i + 2]);
    // Windows makes the window wider than asked, as wide as its title bar
    // needs: the size is the header's, the file's own.
    const size_t width = bytes[12] | bytes[13] << 8;
    const size_t height = bytes[14] | bytes[15] << 8;
    const std::string pixels = describeBytes(bytes.data() + 18, bytes.size() - 18, 3);
    const std::string everywhere = "x" + std::to_string(width * height);
    if (width > 0 && pixels.size() > everywhere.size()
        && pixels.compare(pixels.size() - everywhere.size(), everywhere.size(), everywhere) == 0
        && pixels.find(' ') == std::string::npos)
        return "true " + pixels.substr(0, pixels.size() - everywhere.size()) + " everywhere";
    return "true " + pixels;
}

std::string screenshotBeforeSwap(bool current, const std::vector<std::string>& args)
{
    return screenshot(current, args, false);
}

std::string screenshotAfterSwap(bool current, const std::vector<std::string>& args)
{
    return screenshot(current, args, true);
}

} // namespace

int main(int argc, char** argv)
{
    return runSetupProbe(argc, argv, {
        { "saveScreenshot", screenshotBeforeSwap },
        { "saveScreenshot after swap", screenshotAfterSwap },
    });
}
