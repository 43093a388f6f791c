#pragma once

// The command-line flags the example viewers share: a window or a headless
// context (a thumbnailer with no display), the picture's file and size, and
// the kind of context.
//
//   --headless          no window: draw once into a headless context
//   --screenshot FILE   write what was drawn as a PNG file (with --headless:
//                       then end; in a window: after the first frame)
//   --size WxH          the window's or framebuffer's size
//   --gl core|compat    the context's profile (compat by default)
//   --camera N          a model's camera N to look through (meshview)
//   --time SECONDS      the instant of the model's animation to show (meshview;
//                       with --screenshot, the picture of that instant)

#include "window/Context.h"

#include <string>
#include <vector>

struct ViewerOptions {
    bool headless = false;
    std::string screenshot;
    int width = 0; // 0: the program's own size
    int height = 0;
    ContextOptions context;
    int camera = -1; // -1: none asked for
    bool hasTime = false;
    float time = 0; // seconds, when hasTime
    // Everything that is not one of the flags, in order.
    std::vector<std::string> arguments;
};

// Reads argv[1...] into options. False, with the reason in error, for an
// unknown flag, a flag without its value, a size that is not two positive
// numbers up to 16384 joined by 'x', a profile other than core and compat,
// a camera that is not a number from 0 to 65535, or a time that is not a
// finite number.
bool parseViewerOptions(int argc, char** argv, ViewerOptions& options, std::string& error);
