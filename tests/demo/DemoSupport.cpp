/*
 * Gives the tests of the running demo their shared data and geometry. copyDemoData fills a test
 * directory, while the two geometric functions predict where the light marker may appear in a
 * screenshot. nearestOnLightPath samples the path and passes each sample through projectToWindow,
 * so both must keep to the demo's camera, window size and light path.
 */
#include "tests/demo/DemoSupport.h"

#include <algorithm>
#include <cmath>

const char* const kDemoTitle = "More complex example of GLSL specular perpixel shader";

void copyDemoData(const TempDir& dir, const std::vector<std::string>& leaveOut, const std::string& folder)
{
    const std::string prefix = folder.empty() ? "" : folder + "/";
    for (const char* name : { "bump.vsh", "bump.fsh", "Fieldstone.tga", "Fieldstone-bump.tga", "Fieldstone-gloss.tga" })
        if (std::find(leaveOut.begin(), leaveOut.end(), name) == leaveOut.end())
            dir.write(prefix + name, readFileBytes(std::string(DEMOKIT_DEMO_DATA_DIR) + "/" + name));
}

// Takes the offset from the eye along the camera's side, up and forward axes, then divides by
// depth. The origin has xv = yv = 0 and lands at (250, 250). The point must lie in front of the
// eye, since depth is the divisor.
WindowPoint projectToWindow(double px, double py, double pz)
{
    const double eye[3] = { 7, 5, 7 };
    double f[3] = { -eye[0], -eye[1], -eye[2] };
    const double fl = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
    for (double& c : f)
        c /= fl;
    // side = f x up with up = z, then the camera's own up = side x f.
    double s[3] = { f[1], -f[0], 0 };
    const double sl = std::hypot(s[0], s[1]);
    for (double& c : s)
        c /= sl;
    const double u[3] = { s[1] * f[2] - s[2] * f[1], s[2] * f[0] - s[0] * f[2], s[0] * f[1] - s[1] * f[0] };
    const double d[3] = { px - eye[0], py - eye[1], pz - eye[2] };
    const double xv = s[0] * d[0] + s[1] * d[1] + s[2] * d[2];
    const double yv = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
    const double depth = f[0] * d[0] + f[1] * d[1] + f[2] * d[2];
    const double focal = 1 / std::tan(30 * kPi / 180);
    return { (focal * xv / depth + 1) * 250, (1 - focal * yv / depth) * 250 };
}

// Tries 720 angles, half a degree apart, at seven heights and keeps the first closest sample.
// Neighbouring heights are about 3 to 5 pixels apart on screen, so even a point on the path can
// get a distance of a pixel or two.
LightPathPoint nearestOnLightPath(const WindowPoint& p)
{
    LightPathPoint best = { 0, 0, 0, 1e9 };
    for (int a = 0; a < 720; a++)
        for (int h = 0; h <= 6; h++) {
            const double angle = a * kPi / 360;
            const LightPathPoint q = { 2 * std::cos(angle), 2 * std::sin(angle), 2.7 + h * 0.1, 0 };
            const WindowPoint w = projectToWindow(q.x, q.y, q.z);
            const double d = std::hypot(w.x - p.x, w.y - p.y);
            if (d < best.distance)
                best = { q.x, q.y, q.z, d };
        }
    return best;
}
