// extension_probe require LIST   runs requireExtensions(LIST) in a window,
//                                then prints "returned" and ends with 0
// extension_probe info           runs printDriverInfo()

#include "glext/DriverInfo.h"
#include "glext/Extensions.h"

#include <GL/glut.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutCreateWindow("extension probe");
    if (argc == 3 && std::strcmp(argv[1], "require") == 0) {
        requireExtensions(argv[2]);
        std::printf("returned\n");
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "info") == 0) {
        printDriverInfo();
        return 0;
    }
    return 2;
}
