// A program with a program-wide ShaderProgram, as the demo has, for what a
// test cannot do inside its own process: the destructor running in the exit
// processing, and the driver started with a changed extension list.
//
//   shader_probe supported    prints ShaderProgram::isSupported() as 1 or 0
//   shader_probe unresolved   exits without ever opening a window, so the
//                             entry points were never resolved
//   shader_probe null-entry   builds, then exits with glDeleteObjectARB null
//   shader_probe no-context   builds, releases the context and exits; every
//                             glDeleteObjectARB call prints one line
//                             "glDeleteObjectARB" on standard output
// Exit status 2: the build failed.

#include "glsl/ShaderProgram.h"
#include "glext/EntryPoints.h"
#include "tests/glsl/ShaderTestSupport.h"

#include <GL/glut.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <GL/glx.h>
#endif

#include <cstdio>
#include <string>

namespace {

ShaderProgram program;
PFNGLDELETEOBJECTARBPROC driverDelete = nullptr;

void reportingDelete(GLhandleARB object)
{
    std::fputs("glDeleteObjectARB\n", stdout);
    std::fflush(stdout);
    driverDelete(object);
}

} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "unresolved")
        return 0;

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
    glutInitWindowSize(64, 64);
    glutCreateWindow("shader probe");
    loadExtensions();

    if (mode == "supported") {
        std::printf("%d\n", ShaderProgram::isSupported() ? 1 : 0);
        return 0;
    }

    auto vertex = memorySource("void main() { gl_Position = gl_Vertex; }\n");
    auto fragment = memorySource("void main() { gl_FragColor = vec4(1.0); }\n");
    if (!program.loadShaders(vertex.get(), fragment.get()))
        return 2;

    if (mode == "null-entry") {
        glDeleteObjectARB = nullptr;
    } else if (mode == "no-context") {
        driverDelete = glDeleteObjectARB;
        glDeleteObjectARB = reportingDelete;
#ifdef _WIN32
        wglMakeCurrent(nullptr, nullptr);
#else
        glXMakeCurrent(glXGetCurrentDisplay(), None, nullptr);
#endif
    }
    return 0;
}
