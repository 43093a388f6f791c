#pragma once

// Forwarding header, kept for one release: this header is now
// image/RowOrder.h (the images and their files live in demokit::image).
// Include that instead.

#include "image/RowOrder.h"
