// The demo's window as a user meets it: found by its title, keys, and the
// light marker circling the z axis. The fixture's fragment shader discards
// everything, so the picture holds the fixed-function marker alone.

#include "tests/demo/DemoSupport.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/XWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

namespace {

// Members are destroyed in reverse order, so the demo's process object goes first, while its
// directory and display still exist.
class DemoWindow : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.ok());
        dir.write("bump.vsh", "void main() { gl_Position = ftransform(); }\n");
        dir.write("bump.fsh", "void main() { discard; }\n");
    }

    // Starts the demo in the fixture directory and waits for its window.
    std::string start()
    {
        ProcessOptions options;
        options.workingDir = dir.path();
        // The shaders must already be in dir, which SetUp sees to. The checks here are EXPECT and
        // ADD_FAILURE because a fatal assertion cannot be used in a function that returns a value;
        // callers must therefore test for an empty window name themselves.
        demo = std::make_unique<ChildProcess>(std::vector<std::string>{ DEMOKIT_DEMO_EXE }, options);
        EXPECT_TRUE(demo->started());
        const std::string window = findWindowByTitle(kDemoTitle);
        if (window.empty()) {
            const ProcessResult ended = demo->wait(1);
            ADD_FAILURE() << "no window; demo status " << ended.exitStatus << " signal " << ended.signal
                          << "\nstdout: " << ended.out << "\nstderr: " << ended.err;
        }
        return window;
    }

    PrivateDisplay display;
    TempDir dir;
    std::unique_ptr<ChildProcess> demo;
};

void sleepSeconds(double s)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<long>(s * 1000)));
}

// The bounds start inverted, so the first white pixel sets all four. With no white pixel they stay
// inverted and the centre stays at (0, 0).
struct Disc {
    int whitePixels = 0;
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    int strayPixels = 0; // neither black nor part of the disc
    WindowPoint centre { 0, 0 };
};

// The first pass finds the white pixels, their box and their mean position; the second needs the
// finished box to tell the disc's own edge from stray light.
Disc findDisc(const Screenshot& shot)
{
    Disc disc;
    double sumX = 0, sumY = 0;
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            const unsigned char* p = shot.pixel(x, y);
            if (p[0] >= 200 && p[1] >= 200 && p[2] >= 200) {
                disc.whitePixels++;
                sumX += x;
                sumY += y;
                disc.minX = std::min(disc.minX, x);
                disc.maxX = std::max(disc.maxX, x);
                disc.minY = std::min(disc.minY, y);
                disc.maxY = std::max(disc.maxY, y);
            }
        }
    if (disc.whitePixels)
        disc.centre = { sumX / disc.whitePixels, sumY / disc.whitePixels };
    for (int y = 0; y < shot.height; y++)
        for (int x = 0; x < shot.width; x++) {
            const unsigned char* p = shot.pixel(x, y);
            // Two pixels of margin let the disc have a soft edge darker than the white threshold
            // of 200. If no white pixel was found this is false everywhere, and each pixel
            // brighter than the tolerance of 8 counts as stray.
            const bool nearDisc = x >= disc.minX - 2 && x <= disc.maxX + 2 && y >= disc.minY - 2 && y <= disc.maxY + 2;
            if (!nearDisc && (p[0] > 8 || p[1] > 8 || p[2] > 8))
                disc.strayPixels++;
        }
    return disc;
}

} // namespace

TEST_F(DemoWindow, LightMarkerCirclesTheZAxis)
{
    const std::string window = start();
    ASSERT_FALSE(window.empty()) << "no window titled " << kDemoTitle;
    sleepSeconds(0.5);
    const Screenshot first = captureWindow(window);
    sleepSeconds(0.3);
    const Screenshot second = captureWindow(window);
    ASSERT_EQ(first.width, 500);
    ASSERT_EQ(first.height, 500);
    ASSERT_EQ(second.width, 500);

    const Disc a = findDisc(first), b = findDisc(second);
    for (const Disc& disc : { a, b }) {
        // A sphere of radius 0.1 some nine units from the camera covers a
        // disc of roughly five pixels' radius.
        EXPECT_GT(disc.whitePixels, 20);
        // A radius of five pixels gives about 78 white pixels, well inside both limits.
        EXPECT_LT(disc.whitePixels, 300);
        // The box limits catch white pixels that are few enough but scattered. The bounds are
        // inclusive, so a difference of 16 still allows 17 columns.
        EXPECT_LE(disc.maxX - disc.minX, 16);
        EXPECT_LE(disc.maxY - disc.minY, 16);
        EXPECT_EQ(disc.strayPixels, 0) << "the background is not black";
        // Four pixels leave room for the coarse height steps of nearestOnLightPath as well as for
        // rounding in the measured centre.
        EXPECT_LT(nearestOnLightPath(disc.centre).distance, 4.0)
            << "marker at " << disc.centre.x << "," << disc.centre.y << " is off the light's circle";
    }
    // 0.3 s is about a fifth of a turn.
    EXPECT_GT(std::hypot(a.centre.x - b.centre.x, a.centre.y - b.centre.y), 10);
}

// The half second gives the demo time to act on x before it is checked. The q afterwards shows
// that the same process still takes keys and ends normally.
TEST_F(DemoWindow, OtherKeysAreIgnored)
{
    const std::string window = start();
    ASSERT_FALSE(window.empty());
    ASSERT_TRUE(sendKey(window, "x"));
    sleepSeconds(0.5);
    EXPECT_TRUE(demo->running());
    ASSERT_TRUE(sendKey(window, "q"));
    EXPECT_EQ(demo->wait(10).exitStatus, 0);
}

TEST_F(DemoWindow, QuitKeysEndWithStatusZero)
{
    for (const char* key : { "q", "Q", "Escape" }) {
        const std::string window = start();
        ASSERT_FALSE(window.empty()) << key;
        ASSERT_TRUE(sendKey(window, key)) << key;
        const ProcessResult result = demo->wait(10);
        EXPECT_EQ(result.exitStatus, 0) << key;
        EXPECT_EQ(result.signal, 0) << key;
        // Destroys the finished process object before the next start. Otherwise start would
        // construct the new child first and only then, on assignment, destroy the old one.
        demo.reset();
    }
}
