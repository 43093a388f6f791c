#pragma once

// Forwarding header, kept for one release: this header is now
// image/JpegLoader.h (the images and their files live in demokit::image).
// Include that instead.

#include "image/JpegLoader.h"
