#include "tests/support/XWindow.h"

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <thread>
#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The title each window was found by.
std::map<std::string, std::string>& windowTitles()
{
    static std::map<std::string, std::string> titles;
    return titles;
}

bool xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = { "xdotool" };
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv).exitStatus == 0;
}

// Parses a binary PPM (P6, maxval 255) as written by ImageMagick.
Screenshot parsePpm(const std::string& bytes)
{
    Screenshot shot;
    int width = 0, height = 0, maxValue = 0, headerLength = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &headerLength) != 3
        || maxValue != 255 || width <= 0 || height <= 0)
        return shot;
    const size_t start = static_cast<size_t>(headerLength) + 1; // one white-space byte ends the header
    const size_t size = static_cast<size_t>(width) * height * 3;
    if (bytes.size() < start + size)
        return shot;
    shot.width = width;
    shot.height = height;
    shot.rgb.assign(bytes.begin() + start, bytes.begin() + start + size);
    return shot;
}

} // namespace

PrivateDisplay::PrivateDisplay()
{
    if (const char* current = std::getenv("DISPLAY"))
        previous = current;
    folder = makeTemporaryDirectory("demokit-display");
    if (folder.empty())
        return;
    // Xvfb picks a free display number and writes it to descriptor 3.
    // Without -noreset it resets whenever its last client leaves (every
    // short xdotool call), and a program connecting then fails. It runs
    // through the shell, which hands back its process id, so that Windows
    // builds under Wine start it the same way.
    const std::string numberFile = folder + "/display";
    const ProcessResult started = runShell(
        "Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>'" + numberFile
        + "' </dev/null >/dev/null 2>&1 & echo $!");
    if (started.exitStatus != 0 || started.out.empty())
        return;
    pid = std::atoi(started.out.c_str());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string number;
    while (std::chrono::steady_clock::now() < deadline) {
        number = readFileBytes(numberFile);
        if (!number.empty() && number.back() == '\n')
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (number.empty() || number.back() != '\n')
        return;
    number.pop_back();
    name = ":" + number;
    setEnvironment("DISPLAY", name.c_str());
}

PrivateDisplay::~PrivateDisplay()
{
    if (pid > 0) {
        const std::string id = std::to_string(pid);
        runProcess({ "kill", id });
        // The server is the shell's child, not ours: wait until it is gone.
        for (int i = 0; i < 500 && runProcess({ "kill", "-0", id }).exitStatus == 0; i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    setEnvironment("DISPLAY", previous.empty() ? nullptr : previous.c_str());
    std::error_code ignored;
    if (!folder.empty())
        std::filesystem::remove_all(folder, ignored);
}

std::string findWindowByTitle(const std::string& title, double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    do {
        // Only a mapped window takes the focus that sendKey gives it; GLUT
        // names its window first and maps it later, in its main loop, which a
        // slow start-up (a sanitizer build) reaches well after.
        ProcessResult found = runProcess({ "xdotool", "search", "--onlyvisible", "--name", "^" + title + "$" });
        if (found.exitStatus == 0) {
            std::string id = found.out.substr(0, found.out.find('\n'));
            if (!id.empty() && xdotool({ "windowmove", "--sync", id, "0", "0" })) {
                windowTitles()[id] = title;
                return id;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
}

#ifdef _WIN32
// Under Wine a key typed on an X display goes to the one foreground window
// of all Wine's displays, which the window of any other test may hold just
// then. So the key goes to the window itself, as the messages that typing it
// makes: a character, or for the arrow keys a key going down and up.
bool sendKey(const std::string& window, const std::string& key)
{
    const auto title = windowTitles().find(window);
    if (title == windowTitles().end())
        return false;
    HWND handle = FindWindowA(nullptr, title->second.c_str());
    if (!handle)
        return false;
    const struct {
        const char* name;
        WPARAM code;
    } arrows[] = { { "Up", VK_UP }, { "Down", VK_DOWN }, { "Left", VK_LEFT }, { "Right", VK_RIGHT } };
    for (const auto& arrow : arrows)
        if (key == arrow.name)
            return PostMessageA(handle, WM_KEYDOWN, arrow.code, 1) && PostMessageA(handle, WM_KEYUP, arrow.code, 0xC0000001);
    // X's names of the keys that type a character of their own.
    const struct {
        const char* name;
        char character;
    } named[] = { { "Escape", 27 }, { "space", ' ' }, { "period", '.' }, { "comma", ',' }, { "plus", '+' },
                  { "minus", '-' } };
    WPARAM character = key.size() == 1 ? static_cast<unsigned char>(key[0]) : 0;
    for (const auto& n : named)
        if (key == n.name)
            character = static_cast<unsigned char>(n.character);
    return character && PostMessageA(handle, WM_CHAR, character, 1);
}
#else
bool sendKey(const std::string& window, const std::string& key)
{
    return xdotool({ "windowfocus", "--sync", window }) && xdotool({ "key", key });
}
#endif

bool dragMouse(const std::string& window, int x0, int y0, int x1, int y1)
{
    if (!xdotool({ "mousemove", "--window", window, std::to_string(x0), std::to_string(y0) })
        || !xdotool({ "mousedown", "1" }))
        return false;
    const int steps = 10;
    for (int i = 1; i <= steps; i++) {
        const int x = x0 + (x1 - x0) * i / steps, y = y0 + (y1 - y0) * i / steps;
        if (!xdotool({ "mousemove", "--window", window, std::to_string(x), std::to_string(y) }))
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return xdotool({ "mouseup", "1" });
}

Screenshot captureWindow(const std::string& window)
{
    ProcessResult shot = runProcess({ "/usr/bin/import", "-window", window, "-depth", "8", "ppm:-" });
    if (shot.exitStatus != 0)
        return Screenshot();
    return parsePpm(shot.out);
}
