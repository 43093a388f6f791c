/*
 * Turns the command line into ViewerOptions in one pass from left to right. Each flag is matched
 * whole, its value is taken from the next argument and checked, and other text is collected in
 * order. The first bad argument ends the pass with a reason in error, while options read before it
 * keep their new values. A repeated flag overwrites its earlier value.
 */
#include "window/ViewerOptions.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int largestSize = 16384;

bool parseSize(const char* text, int& width, int& height)
{
    int w = 0;
    int h = 0;
    char end = 0;
    // The %c catches trailing text: "640x480" converts 2 items and passes, "640x480p" converts 3
    // and "640" only 1, and both are refused. Width and height are written only on success.
    if (std::sscanf(text, "%dx%d%c", &w, &h, &end) != 2 || w < 1 || h < 1 || w > largestSize || h > largestSize)
        return false;
    width = w;
    height = h;
    return true;
}

} // namespace

bool parseViewerOptions(int argc, char** argv, ViewerOptions& options, std::string& error)
{
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        // Every flag whose branch below reads argv[++i] must be listed here, or as the last
        // argument it would read the null pointer at argv[argc].
        const bool takesValue = std::strcmp(argument, "--screenshot") == 0 || std::strcmp(argument, "--size") == 0
                             || std::strcmp(argument, "--gl") == 0 || std::strcmp(argument, "--camera") == 0
                             || std::strcmp(argument, "--time") == 0;
        if (takesValue && i + 1 >= argc) {
            error = std::string(argument) + " needs a value";
            return false;
        }
        if (std::strcmp(argument, "--headless") == 0) {
            options.headless = true;
        } else if (std::strcmp(argument, "--screenshot") == 0) {
            // The next argument is taken whatever it looks like, so "--screenshot --size" names a
            // file "--size".
            options.screenshot = argv[++i];
        } else if (std::strcmp(argument, "--size") == 0) {
            if (!parseSize(argv[++i], options.width, options.height)) {
                error = std::string("--size takes WIDTHxHEIGHT from 1x1 to 16384x16384, not \"") + argv[i] + "\"";
                return false;
            }
        } else if (std::strcmp(argument, "--gl") == 0) {
            if (!parseContextProfile(argv[++i], options.context.profile)) {
                error = std::string("--gl takes core or compat, not \"") + argv[i] + "\"";
                return false;
            }
        } else if (std::strcmp(argument, "--camera") == 0) {
            int camera = -1;
            char end = 0;
            if (std::sscanf(argv[++i], "%d%c", &camera, &end) != 1 || camera < 0 || camera > 65535) {
                error = std::string("--camera takes a camera's number, not \"") + argv[i] + "\"";
                return false;
            }
            options.camera = camera;
        } else if (std::strcmp(argument, "--time") == 0) {
            const char* text = argv[++i];
            char* end = nullptr;
            const double seconds = std::strtod(text, &end);
            // strtod stops at the first character it cannot use, so "1.5s" leaves "s" and is
            // refused, as is text with no number. It also reads "inf" and "nan", which isfinite
            // turns away. Negative times pass, down to -1e9.
            if (end == text || *end != 0 || !std::isfinite(seconds) || std::fabs(seconds) > 1e9) {
                error = std::string("--time takes a number of seconds, not \"") + text + "\"";
                return false;
            }
            options.hasTime = true;
            options.time = static_cast<float>(seconds);
        } else if (std::strncmp(argument, "--", 2) == 0) {
            // Only a double dash marks an unknown flag; "-x" is kept as a plain argument, and
            // "--size=64x64" ends here.
            error = std::string("unknown option ") + argument;
            return false;
        } else {
            options.arguments.push_back(argument);
        }
    }
    return true;
}
