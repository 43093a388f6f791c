#pragma once

// What the tests of the running demo share: its window title, its data
// files, and where its fixed camera puts things in the window.

#include "tests/support/TempDir.h"

#include <string>
#include <vector>

extern const char* const kDemoTitle;

// M_PI is no standard C++ and strict modes of some C libraries leave it out.
constexpr double kPi = 3.14159265358979323846;

// Copies the demo's built data files (the shaders and the three maps) into
// dir, or into its subfolder folder, except those named in leaveOut.
void copyDemoData(const TempDir& dir, const std::vector<std::string>& leaveOut = {},
                  const std::string& folder = "");

struct WindowPoint {
    double x, y;
};

// Where the demo's camera (eye (7, 5, 7) looking at the origin, z up, 60
// degrees field of view, 500 x 500 window) puts a world point, in pixels
// from the top left.
WindowPoint projectToWindow(double x, double y, double z);

// The point of the light's path (radius 2 about the z axis, height 2.7 to
// 3.3) that the camera puts nearest to p, and how far from p, in pixels.
struct LightPathPoint {
    double x, y, z;
    double distance;
};
LightPathPoint nearestOnLightPath(const WindowPoint& p);
