// What the running demo shows, read from screenshots of its window: the
// torus where the camera puts it, lit from the light's side, a highlight
// that follows the light, stone detail, the white light marker, and the
// outline turning with a vertical drag and back.

#include "tests/demo/DemoSupport.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/XWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

namespace {

const int kSize = 500;

using Mask = std::vector<bool>; // kSize x kSize, rows from the top

// What the camera sees of the demo's torus (tube 1, ring 3) after the
// scene's rotation about the y axis by rotY degrees, pixel by pixel: whether
// the torus covers the pixel, and the position and outward normal of the
// nearest surface point there. Made by projecting a dense net of surface
// points through a depth buffer.
struct SurfaceView {
    Mask covered;
    std::vector<double> depth;
    std::vector<std::array<double, 3>> position, normal;

    explicit SurfaceView(double rotY)
        : covered(kSize * kSize, false), depth(kSize * kSize, 1e9), position(kSize * kSize),
          normal(kSize * kSize)
    {
        const double c = std::cos(rotY * kPi / 180), s = std::sin(rotY * kPi / 180);
        const double eye[3] = { 7, 5, 7 };
        const int steps = 1600;
        for (int i = 0; i < steps; i++)
            for (int j = 0; j < steps / 2; j++) {
                const double phi = 2 * kPi * i / steps, psi = 2 * kPi * j / (steps / 2);
                const double n[3] = { std::cos(psi) * std::cos(phi), std::cos(psi) * std::sin(phi), std::sin(psi) };
                const double p[3] = { 3 * std::cos(phi) + n[0], 3 * std::sin(phi) + n[1], n[2] };
                const std::array<double, 3> wp = { c * p[0] + s * p[2], p[1], -s * p[0] + c * p[2] };
                const std::array<double, 3> wn = { c * n[0] + s * n[2], n[1], -s * n[0] + c * n[2] };
                const WindowPoint q = projectToWindow(wp[0], wp[1], wp[2]);
                const int px = int(q.x), py = int(q.y);
                if (px < 0 || px >= kSize || py < 0 || py >= kSize)
                    continue;
                const int at = py * kSize + px;
                covered[at] = true;
                const double d = std::hypot(wp[0] - eye[0], wp[1] - eye[1], wp[2] - eye[2]);
                if (d < depth[at]) {
                    depth[at] = d;
                    position[at] = wp;
                    normal[at] = wn;
                }
            }
    }

    // The cosine between the surface normal at pixel i and the direction to
    // the light.
    double facing(int i, const std::array<double, 3>& light) const
    {
        const std::array<double, 3>& p = position[i];
        const double l[3] = { light[0] - p[0], light[1] - p[1], light[2] - p[2] };
        const double len = std::hypot(l[0], l[1], l[2]);
        return (normal[i][0] * l[0] + normal[i][1] * l[1] + normal[i][2] * l[2]) / len;
    }
};

double luminance(const unsigned char* p)
{
    return 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
}

// One screenshot taken apart: the light marker (the largest patch of pure
// white) and the torus (everything else that is not black).
struct Frame {
    Screenshot shot;
    WindowPoint marker { -1, -1 };
    int markerPixels = 0;
    int markerWidth = 0, markerHeight = 0;
    Mask torus;
    Mask markerArea; // the marker's box and a margin, where the torus may hide

    explicit Frame(Screenshot s) : shot(std::move(s)), torus(kSize * kSize, false), markerArea(kSize * kSize, false)
    {
        if (shot.width != kSize || shot.height != kSize)
            return;
        findMarker();
        for (int i = 0; i < kSize * kSize; i++) {
            const unsigned char* p = &shot.rgb[size_t(i) * 3];
            torus[i] = !markerArea[i] && std::max({ p[0], p[1], p[2] }) > 2;
        }
    }

    bool white(int i) const
    {
        const unsigned char* p = &shot.rgb[size_t(i) * 3];
        return p[0] >= 250 && p[1] >= 250 && p[2] >= 250;
    }

    void findMarker()
    {
        std::vector<bool> seen(kSize * kSize, false);
        std::vector<int> best;
        for (int start = 0; start < kSize * kSize; start++) {
            if (seen[start] || !white(start))
                continue;
            std::vector<int> patch { start }, todo { start };
            seen[start] = true;
            while (!todo.empty()) {
                const int i = todo.back();
                todo.pop_back();
                const int x = i % kSize, y = i / kSize;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        const int nx = x + dx, ny = y + dy, n = ny * kSize + nx;
                        if (nx >= 0 && nx < kSize && ny >= 0 && ny < kSize && !seen[n] && white(n)) {
                            seen[n] = true;
                            patch.push_back(n);
                            todo.push_back(n);
                        }
                    }
            }
            if (patch.size() > best.size())
                best = patch;
        }
        if (best.empty())
            return;
        int minX = kSize, maxX = 0, minY = kSize, maxY = 0;
        double sx = 0, sy = 0;
        for (int i : best) {
            const int x = i % kSize, y = i / kSize;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
            sx += x, sy += y;
        }
        marker = { sx / best.size(), sy / best.size() };
        markerPixels = int(best.size());
        markerWidth = maxX - minX + 1;
        markerHeight = maxY - minY + 1;
        for (int y = std::max(minY - 3, 0); y <= std::min(maxY + 3, kSize - 1); y++)
            for (int x = std::max(minX - 3, 0); x <= std::min(maxX + 3, kSize - 1); x++)
                markerArea[y * kSize + x] = true;
    }

    // Where the light is, from the marker's place.
    std::array<double, 3> light() const
    {
        const LightPathPoint p = nearestOnLightPath(marker);
        return { p.x, p.y, p.z };
    }

    // The torus pixels whose surface turns towards the light (facing > 0.5)
    // or away from it (facing < 0).
    Mask litPart(const SurfaceView& view, bool towards) const
    {
        const std::array<double, 3> l = light();
        Mask part(kSize * kSize, false);
        for (int i = 0; i < kSize * kSize; i++)
            if (torus[i] && view.covered[i]) {
                const double f = view.facing(i, l);
                part[i] = towards ? f > 0.5 : f < 0;
            }
        return part;
    }

    double meanBrightness(const Mask& part) const
    {
        double sum = 0;
        int count = 0;
        for (int i = 0; i < kSize * kSize; i++)
            if (part[i]) {
                sum += luminance(&shot.rgb[size_t(i) * 3]);
                count++;
            }
        return count ? sum / count : 0;
    }

    // The brightest torus pixels, brightest first.
    std::vector<int> brightest(size_t count) const
    {
        std::vector<std::pair<double, int>> bright;
        for (int i = 0; i < kSize * kSize; i++)
            if (torus[i])
                bright.push_back({ luminance(&shot.rgb[size_t(i) * 3]), i });
        count = std::min(count, bright.size());
        std::partial_sort(bright.begin(), bright.begin() + count, bright.end(),
                          [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<int> pixels;
        for (size_t k = 0; k < count; k++)
            pixels.push_back(bright[k].second);
        return pixels;
    }
};

// Overlap of the torus with an outline, leaving out the marker's area:
// shared pixels over the pixels of either.
double overlap(const Frame& frame, const Mask& outline)
{
    int both = 0, either = 0;
    for (int i = 0; i < kSize * kSize; i++) {
        if (frame.markerArea[i])
            continue;
        both += frame.torus[i] && outline[i];
        either += frame.torus[i] || outline[i];
    }
    return either ? double(both) / either : 0;
}

void sleepSeconds(double s)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(long(s * 1000)));
}

class DemoPicture : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(display.ok());
        copyDemoData(dir);
        ProcessOptions options;
        options.workingDir = dir.path();
        demo = std::make_unique<ChildProcess>(std::vector<std::string> { DEMOKIT_DEMO_EXE }, options);
        window = findWindowByTitle(kDemoTitle);
        if (window.empty()) {
            const ProcessResult ended = demo->wait(1);
            FAIL() << "no window; demo status " << ended.exitStatus << " signal " << ended.signal
                   << "\nstdout: " << ended.out << "\nstderr: " << ended.err;
        }
        // The first frame may still be on its way, seconds away in a
        // sanitizer build on a busy machine: wait until the window shows
        // something drawn, then let a few more frames pass.
        for (int tries = 0; tries < 150 && !showsAFrame(Frame(captureWindow(window))); tries++)
            sleepSeconds(0.2);
        sleepSeconds(0.5);
    }

    static bool showsAFrame(const Frame& frame)
    {
        return frame.markerPixels > 0 || std::find(frame.torus.begin(), frame.torus.end(), true) != frame.torus.end();
    }

    Frame capture()
    {
        Frame frame(captureWindow(window));
        EXPECT_EQ(frame.shot.width, kSize);
        EXPECT_EQ(frame.shot.height, kSize);
        return frame;
    }

    PrivateDisplay display;
    TempDir dir;
    std::unique_ptr<ChildProcess> demo;
    std::string window;
};

} // namespace

TEST_F(DemoPicture, TorusFillsItsPlaceLitFromTheLightsSide)
{
    const SurfaceView view(0);
    // The light turns a quarter circle in 0.39 s; three looks see it in
    // different places.
    for (int look = 0; look < 3; look++) {
        if (look)
            sleepSeconds(0.5);
        const Frame frame = capture();
        ASSERT_GT(frame.markerPixels, 0) << "look " << look << ": no light marker";
        EXPECT_GT(overlap(frame, view.covered), 0.93) << "look " << look;
        const double towards = frame.meanBrightness(frame.litPart(view, true));
        const double away = frame.meanBrightness(frame.litPart(view, false));
        EXPECT_GT(towards, 3 * away) << "look " << look << ": facing the light " << towards << ", away " << away;
    }
}

// The brightest spots lie where the surface turns towards the light, and
// they move on with it: in 0.7 s the light travels almost half a circle. On
// a busy machine the next frame may show the light anywhere on its circle
// (even back near its start), so look again until it is well away.
TEST_F(DemoPicture, HighlightsFollowTheLight)
{
    const SurfaceView view(0);
    const Frame first = capture();
    const std::array<double, 3> start = first.light();
    sleepSeconds(0.7);
    Frame second = capture();
    for (int tries = 0; tries < 100; tries++) {
        const std::array<double, 3> now = second.light();
        const double turned = std::abs(std::remainder(std::atan2(now[1], now[0]) - std::atan2(start[1], start[0]), 2 * kPi));
        if (turned > kPi / 2)
            break;
        sleepSeconds(0.1);
        second = capture();
    }
    const std::vector<int> a = first.brightest(300), b = second.brightest(300);
    ASSERT_EQ(a.size(), 300u);
    ASSERT_EQ(b.size(), 300u);
    for (const Frame* frame : std::initializer_list<const Frame*> { &first, &second }) {
        const std::array<double, 3> light = frame->light();
        int towards = 0;
        for (int i : frame == &first ? a : b)
            towards += view.covered[i] && view.facing(i, light) > 0.3;
        EXPECT_GT(towards, 240) << "bright spots where the surface turns away from the light";
    }
    int shared = 0;
    for (int i : a)
        shared += std::find(b.begin(), b.end(), i) != b.end();
    EXPECT_LT(shared, 60) << "the highlights stood still";
}

TEST_F(DemoPicture, StonesShowDetailAndWarmColour)
{
    const SurfaceView view(0);
    const Frame frame = capture();
    const Mask lit = frame.litPart(view, true);
    // Neighbouring pixels where the light falls: a smoothly shaded torus
    // would differ by a level or two, stones and mortar by far more.
    double difference = 0, red = 0, blue = 0;
    int pairs = 0;
    for (int y = 0; y < kSize; y++)
        for (int x = 0; x + 1 < kSize; x++) {
            const int i = y * kSize + x;
            if (!lit[i] || !lit[i + 1])
                continue;
            const unsigned char* p = &frame.shot.rgb[size_t(i) * 3];
            difference += std::abs(luminance(p) - luminance(p + 3));
            red += p[0];
            blue += p[2];
            pairs++;
        }
    ASSERT_GT(pairs, 1000);
    EXPECT_GT(difference / pairs, 5) << "no texture detail";
    EXPECT_GT(red, blue) << "the stones are warm greys and browns";
}

TEST_F(DemoPicture, WhiteLightMarker)
{
    const Frame frame = capture();
    // A sphere of radius 0.1 some eight to ten units from the camera.
    EXPECT_GT(frame.markerPixels, 30);
    EXPECT_LT(frame.markerPixels, 250);
    EXPECT_LE(std::abs(frame.markerWidth - frame.markerHeight), 2) << "not round";
}

// A drag of 50 pixels down turns the scene 45 degrees about the y axis;
// dragging back up turns it back.
TEST_F(DemoPicture, VerticalDragTurnsTheOutlineAndBack)
{
    const SurfaceView upright(0), turned(45);
    EXPECT_GT(overlap(capture(), upright.covered), 0.93);

    ASSERT_TRUE(dragMouse(window, 250, 100, 250, 150));
    sleepSeconds(0.3);
    const Frame afterDrag = capture();
    EXPECT_GT(overlap(afterDrag, turned.covered), 0.93);
    EXPECT_LT(overlap(afterDrag, upright.covered), 0.8) << "the outline did not change";

    ASSERT_TRUE(dragMouse(window, 250, 150, 250, 100));
    sleepSeconds(0.3);
    const Frame afterReturn = capture();
    EXPECT_GT(overlap(afterReturn, upright.covered), 0.93) << "dragging back did not restore the outline";
}
