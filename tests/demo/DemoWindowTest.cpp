// The demo's window as a user meets it: found by its title, keys, and the
// light marker circling the z axis. The fixture's fragment shader discards
// everything, so the picture holds the fixed-function marker alone.

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/XWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>

namespace {

const char* const kTitle = "More complex example of GLSL specular perpixel shader";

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
        demo = std::make_unique<ChildProcess>(std::vector<std::string>{ DEMOKIT_DEMO_EXE }, options);
        EXPECT_TRUE(demo->started());
        const std::string window = findWindowByTitle(kTitle);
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

struct Point { double x, y; };

// Where the camera of the demo (eye (7, 5, 7) looking at the origin with z
// up, 60 degree field of view, square 500 x 500 viewport) puts a world point,
// in window pixels from the top left.
Point project(double px, double py, double pz)
{
    const double eye[3] = { 7, 5, 7 };
    double f[3] = { -eye[0], -eye[1], -eye[2] };
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& c : f) c /= fl;
    const double up[3] = { 0, 0, 1 };
    double s[3] = { f[1] * up[2] - f[2] * up[1], f[2] * up[0] - f[0] * up[2], f[0] * up[1] - f[1] * up[0] };
    const double sl = std::sqrt(s[0] * s[0] + s[1] * s[1] + s[2] * s[2]);
    for (double& c : s) c /= sl;
    const double u[3] = { s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0] };
    const double d[3] = { px - eye[0], py - eye[1], pz - eye[2] };
    const double xv = s[0] * d[0] + s[1] * d[1] + s[2] * d[2];
    const double yv = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
    const double depth = f[0] * d[0] + f[1] * d[1] + f[2] * d[2];
    const double focal = 1 / std::tan(30 * M_PI / 180);
    return { (focal * xv / depth + 1) * 250, (1 - focal * yv / depth) * 250 };
}

// Distance in pixels from p to the projected path of the light: radius 2
// about the z axis at a height between 2.7 and 3.3.
double distanceToLightPath(const Point& p)
{
    double best = 1e9;
    for (int a = 0; a < 720; a++)
        for (int h = 0; h <= 6; h++) {
            const double angle = a * M_PI / 360;
            Point q = project(2 * std::cos(angle), 2 * std::sin(angle), 2.7 + h * 0.1);
            best = std::min(best, std::hypot(q.x - p.x, q.y - p.y));
        }
    return best;
}

struct Disc {
    int whitePixels = 0;
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    int strayPixels = 0; // neither black nor part of the disc
    Point centre { 0, 0 };
};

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
    ASSERT_FALSE(window.empty()) << "no window titled " << kTitle;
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
        EXPECT_LT(disc.whitePixels, 300);
        EXPECT_LE(disc.maxX - disc.minX, 16);
        EXPECT_LE(disc.maxY - disc.minY, 16);
        EXPECT_EQ(disc.strayPixels, 0) << "the background is not black";
        EXPECT_LT(distanceToLightPath(disc.centre), 4.0)
            << "marker at " << disc.centre.x << "," << disc.centre.y << " is off the light's circle";
    }
    // 0.3 s is about a fifth of a turn.
    EXPECT_GT(std::hypot(a.centre.x - b.centre.x, a.centre.y - b.centre.y), 10);
}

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
        demo.reset();
    }
}
