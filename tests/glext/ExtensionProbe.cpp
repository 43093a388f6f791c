// extension_probe require LIST   runs requireExtensions(LIST) in a window,
//                                then prints "returned" and ends with 0
// extension_probe info           runs printDriverInfo()
// extension_probe late           calls loadExtensions() before the window
//                                exists and again with it, and prints
//                                what the table holds each time

#include "glext/DriverInfo.h"
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"

#include <GL/glut.h>

#include <cstdio>
#include <cstring>

namespace {

void printTable(const char* when)
{
    std::printf("%s: %s, %s\n", when, glentry::loaded ? "loaded" : "not loaded",
                glActiveTextureARB ? "resolved" : "null");
}

} // namespace

int main(int argc, char** argv)
{
    const bool late = argc == 2 && std::strcmp(argv[1], "late") == 0;
    if (late) {
        loadExtensions();
        printTable("before the window");
    }
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("extension probe");
    if (argc == 3 && std::strcmp(argv[1], "require") == 0) {
        requireExtensions(argv[2]);
        std::printf("returned\n");
        return 0;
    }
    if (late) {
        loadExtensions();
        printTable("with the window");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "info") == 0) {
        printDriverInfo();
        return 0;
    }
    return 2;
}
