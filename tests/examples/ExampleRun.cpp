/*
 * Runs an example program as a child process, finds its window by title and hands tests
 * screenshots of that window. The constructor does the starting and the search, so a test checks
 * ok() before it captures or sends keys. Both the captures and the keys go through the window
 * found there.
 */
#include "tests/examples/ExampleRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

std::string exampleProgram(const char* variable, const char* built)
{
    const char* chosen = std::getenv(variable);
    // A variable set to an empty string counts as unset.
    return chosen && *chosen ? chosen : built;
}

ExampleRun::ExampleRun(const std::vector<std::string>& argv, const std::string& title, const ProcessOptions& options)
    : process(argv, options)
{
    EXPECT_TRUE(process.started()) << argv[0];
    window = findWindowByTitle(title);
    if (window.empty()) {
        // The short wait gathers status and output for the message.
        const ProcessResult ended = process.wait(1);
        ADD_FAILURE() << "no window titled " << title << "; status " << ended.exitStatus << " signal "
                      << ended.signal << "\nstdout: " << ended.out << "\nstderr: " << ended.err;
    }
}

Screenshot ExampleRun::capture(const std::function<bool(const Screenshot&)>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Screenshot shot;
    do {
        shot = captureWindow(window);
        // Width 0 means no picture was taken, so done is not asked.
        if (shot.width > 0 && done(shot))
            break;
        // Each screenshot is a process of its own; a slower pace keeps
        // the waiting from loading a busy machine further.
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    } while (std::chrono::steady_clock::now() < deadline);
    // May be a shot that done refused; callers check it again.
    return shot;
}

bool ExampleRun::drawnAnything(const Screenshot& shot)
{
    return std::any_of(shot.rgb.begin(), shot.rgb.end(), [](unsigned char c) { return c != 0; });
}

ProcessResult ExampleRun::quitWith(const std::string& name)
{
    EXPECT_TRUE(key(name)) << name;
    return process.wait(10);
}
