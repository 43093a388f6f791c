#pragma once

// Drawing in the GL tests on both context kinds: a program of the test's own
// and a rectangle sent from a vertex array of its own, which a core profile
// needs and a compatibility context takes as well. Made with the OpenGL 2.0
// and 3.0 calls directly rather than through ShaderProgram or Mesh, which
// are under test. Each call puts back the GL state it changes.

#include "glext/EntryPoints.h"

#include <string>
#include <vector>

// GLSL 3.30, which both context kinds compile: attribute 0 is "position"
// (vec4), attribute 1 "texCoord" (vec2), the fragment output "fragColor".
class TestProgram {
public:
    // A build or link failure fails the test, with the driver's log.
    TestProgram(const std::string& vertex, const std::string& fragment);
    ~TestProgram();
    TestProgram(const TestProgram&) = delete;
    TestProgram& operator=(const TestProgram&) = delete;

    bool ok() const { return program != 0; }
    GLuint id() const { return program; }
    GLint uniform(const char* name) const;

private:
    GLuint program = 0;
};

// In use while the object lives; the program in use before afterwards.
class UsingProgram {
public:
    explicit UsingProgram(GLuint program);
    explicit UsingProgram(const TestProgram& program) : UsingProgram(program.id()) {}
    ~UsingProgram();
    UsingProgram(const UsingProgram&) = delete;
    UsingProgram& operator=(const UsingProgram&) = delete;

private:
    GLint previous = 0;
};

// A vertex shader that passes position and texCoord on ("coord").
extern const char* const kPassThroughVertex;

// Corners in clip coordinates and the texture coordinates at them.
struct ClipRectangle {
    float x0 = -1, y0 = -1, x1 = 1, y1 = 1;
    float s0 = 0, t0 = 0, s1 = 1, t1 = 1;
};

// Draws the rectangle as a triangle fan with the program in use: attribute 0
// takes (x, y, 0, 1) of each corner, attribute 1 its (s, t). On a
// compatibility context attribute 0 is also gl_Vertex, so the fixed-function
// pipeline and programs of the old language draw it too.
void drawRectangle(const ClipRectangle& rectangle = ClipRectangle());

// R, G, B, A of pixel (x, y) of the buffer the case draws into.
std::vector<int> readPixel(int x, int y);

// What a rectangle over the whole window shows at its centre when it
// samples the 2D texture (unit 0, coordinates 0 to 1): R, G, B, A.
std::vector<int> drawnTextureCentre(GLuint texture);
