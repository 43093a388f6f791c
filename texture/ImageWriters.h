#pragma once

// Forwarding header, kept for one release: the file writers are now
// image/ImageWriters.h, and saveScreenshot and saveScreenshotPng, which read
// the frame from GL, window/Screenshot.h (demokit::window). Include those
// instead.

#include "image/ImageWriters.h"
#include "window/Screenshot.h"
