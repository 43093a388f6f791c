#include "tests/examples/ExampleRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

ExampleRun::ExampleRun(const std::vector<std::string>& argv, const std::string& title, const ProcessOptions& options)
    : process(argv, options)
{
    EXPECT_TRUE(process.started()) << argv[0];
    window = findWindowByTitle(title);
    if (window.empty()) {
        const ProcessResult ended = process.wait(1);
        ADD_FAILURE() << "no window titled " << title << "; status " << ended.exitStatus << " signal "
                      << ended.signal << "\nstdout: " << ended.out << "\nstderr: " << ended.err;
    }
}

Screenshot ExampleRun::capture()
{
    // Drawing follows the window's mapping and each key within a frame or two.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    return captureWindow(window);
}

ProcessResult ExampleRun::quitWith(const std::string& name)
{
    EXPECT_TRUE(key(name)) << name;
    return process.wait(10);
}
