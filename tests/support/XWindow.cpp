#include "tests/support/XWindow.h"

#include "tests/support/Process.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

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
    int fds[2];
    if (pipe(fds) != 0)
        return;
    pid = fork();
    if (pid == 0) {
        close(fds[0]);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        // Xvfb picks a free display number and writes it to the pipe.
        // Without -noreset it resets whenever its last client leaves (every
        // short xdotool call), and a program connecting then fails.
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    pollfd wait = { fds[0], POLLIN, 0 };
    char c;
    while (pid > 0 && poll(&wait, 1, 10000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (number.empty())
        return;
    name = ":" + number;
    setenv("DISPLAY", name.c_str(), 1);
}

PrivateDisplay::~PrivateDisplay()
{
    if (pid > 0) {
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
    if (previous.empty())
        unsetenv("DISPLAY");
    else
        setenv("DISPLAY", previous.c_str(), 1);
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
            if (!id.empty() && xdotool({ "windowmove", "--sync", id, "0", "0" }))
                return id;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return "";
}

bool sendKey(const std::string& window, const std::string& key)
{
    return xdotool({ "windowfocus", "--sync", window }) && xdotool({ "key", key });
}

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
