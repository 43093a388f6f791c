// ShaderProgram in a program that never calls loadExtensions() (see
// tests/support/SetupProbe.h). With the window each entry builds a small
// program and prints what it drew or read; without it, what the call gave.

#include "glsl/ShaderProgram.h"
#include "tests/glsl/ShaderTestSupport.h"
#include "tests/support/SetupProbe.h"

#include <cstdio>

namespace {

// Runs one ShaderProgram call at a time and reduces its outcome to a short text that
// ShaderSetupTest lists as expected. main hands runSetupProbe a table of names and functions, and
// the bool a function takes says whether a GL context is current. With one, the entries that draw
// go through ready(), which builds, binds and sets defaults, then make their call and read the
// window's centre pixel with drawn(). Without one, the calls on an object other than loadShaders
// go straight to an unbuilt ShaderProgram. The class-wide queries ignore the bool.
const char* const vertexShader =
    "attribute vec4 tint;\n"
    "varying vec4 colour;\n"
    "void main() { colour = tint; gl_Position = gl_Vertex; gl_TexCoord[0] = gl_MultiTexCoord0; }\n";
// The branch is chosen by a uniform at run time, so paint, transform, picture and tint all stay
// active after linking and one program serves every entry that draws. The values 0, 1 and 2 are
// exact in a float, so == can tell them apart.
const char* const fragmentShader =
    "uniform vec4 paint;\n"
    "uniform mat4 transform;\n"
    "uniform sampler2D picture;\n"
    "uniform float mode;\n"
    "varying vec4 colour;\n"
    "void main() {\n"
    "    if (mode == 0.0) gl_FragColor = paint;\n"
    "    else if (mode == 1.0) gl_FragColor = transform[3];\n"
    "    else if (mode == 2.0) gl_FragColor = texture2D(picture, gl_TexCoord[0].st);\n"
    "    else gl_FragColor = colour;\n"
    "}\n";

bool build(ShaderProgram& program)
{
    // Both FileData temporaries live until the end of this full expression, so the raw pointers
    // stay valid for the whole of loadShaders.
    return program.loadShaders(memorySource(vertexShader).get(), memorySource(fragmentShader).get());
}

// Takes one pixel from the middle of the quad, as text: a white one comes back as ffffffx1.
std::string drawn()
{
    drawWindowQuad();
    return readPixels(setupWindowSize / 2, setupWindowSize / 2, 1, 1);
}

// Built and bound with mode and the rest of what the entry sets.
bool ready(ShaderProgram& program, float mode)
{
    if (!build(program))
        return false;
    // GL uniform calls write to the program in use, so binding comes before the first set.
    program.bind();
    program.setUniformFloat("mode", mode);
    program.setUniformVector("paint", vec4(1, 1, 1, 1));
    return true;
}

std::string loadShaders(bool, const std::vector<std::string>&)
{
    ShaderProgram program;
    return build(program) ? "linked" : "not linked";
}

std::string bind(bool current, const std::vector<std::string>&)
{
    ShaderProgram program;
    if (current && !ready(program, 0))
        return "not linked";
    program.bind();
    return current ? drawn() : "";
}

std::string setUniformVector(bool current, const std::vector<std::string>&)
{
    ShaderProgram program;
    if (current && !ready(program, 0))
        return "not linked";
    // A statement of its own, because the operands of + have no fixed order: inside the return,
    // the call could run after drawn().
    const bool set = program.setUniformVector("paint", vec4(0, 1, 0, 1));
    return std::string(set ? "true" : "false") + (current ? " " + drawn() : "");
}

std::string setUniformMatrix(bool current, const std::vector<std::string>&)
{
    ShaderProgram program;
    if (current && !ready(program, 1))
        return "not linked";
    // The translation sits in the fourth column, so transform[3] is (0, 0, 1, 1) and the pixel is
    // blue, 0000ffx1. Uploaded transposed, that column would be (0, 0, 0, 1) and the pixel black.
    const bool set = program.setUniformMatrix("transform", mat4::translate(vec3(0, 0, 1)));
    return std::string(set ? "true" : "false") + (current ? " " + drawn() : "");
}

// Unit 0 holds a green texel and unit 3 nothing, which samples black.
std::string setTexture(bool current, const std::vector<std::string>&)
{
    ShaderProgram program;
    if (current) {
        if (!ready(program, 2))
            return "not linked";
        const unsigned char green[3] = { 0, 255, 0 };
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, green);
    }
    // A sampler holds 0 after linking, so this draw reads unit 0 and gives green. It has to run
    // before setTexture, or there would be no change of unit to see.
    const std::string before = current ? drawn() + " " : "";
    const bool set = program.setTexture("picture", 3);
    return before + (set ? "true" : "false") + (current ? " " + drawn() : "");
}

// The attribute is put at index 1 before a second link, away from the
// vertex position at 0.
std::string bindAttributeTo(bool current, const std::vector<std::string>&)
{
    ShaderProgram program;
    if (current && !build(program))
        return "not linked";
    const bool bound = program.bindAttributeTo(1, "tint");
    // Linking is what applies a bound index, so the program is built again before the index is
    // read.
    if (current && !build(program))
        return "not linked";
    return std::string(bound ? "true" : "false") + (current ? " " + std::to_string(program.indexForAttrName("tint")) : "");
}

std::string setAttribute(bool current, const std::vector<std::string>&)
{
    ShaderProgram program;
    if (current) {
        if (!build(program))
            return "not linked";
        // Attribute 0 doubles as gl_Vertex, so tint moves to 1, where one constant value serves
        // all the vertices. The build above gives the program something to bind on, and the one
        // inside ready() links the new index in.
        program.bindAttributeTo(1, "tint");
        if (!ready(program, 3))
            return "not linked";
    }
    const bool set = program.setAttribute("tint", vec4(1, 0, 1, 1));
    return std::string(set ? "true" : "false") + (current ? " " + drawn() : "");
}

std::string getUniformVector(bool current, const std::vector<std::string>&)
{
    ShaderProgram program;
    if (current) {
        if (!ready(program, 0))
            return "not linked";
        program.setUniformVector("paint", vec4(0.25f, 0.5f, 0.75f, 1));
    }
    const vec4 v = program.getUniformVector("paint");
    char text[64];
    // Four numbers of at most 12 characters, such as -1.17549e-38, three spaces and the terminator
    // need 52 bytes, so 64 is enough.
    std::snprintf(text, sizeof text, "%g %g %g %g", v.x, v.y, v.z, v.w);
    return text;
}

// The class-wide queries: what llvmpipe (any GL 2.0 driver) answers at least.
std::string isSupported(bool, const std::vector<std::string>&)
{
    return ShaderProgram::isSupported() ? "true" : "false";
}

std::string version(bool, const std::vector<std::string>&)
{
    const std::string v = ShaderProgram::version();
    // The driver's text differs between machines and is folded into one fixed word; the fallback
    // 1.051 passes through unchanged.
    return v == "1.051" ? v : "driver's";
}

std::string maxVertexAttribs(bool, const std::vector<std::string>&)
{
    // A limit below 16 is printed as it is, so the 0 expected without a context stays visible.
    return ShaderProgram::maxVertexAttribs() >= 16 ? "16 or more" : std::to_string(ShaderProgram::maxVertexAttribs());
}

std::string maxCombinedTextureUnits(bool, const std::vector<std::string>&)
{
    const int units = ShaderProgram::maxCombinedTextureUnits();
    return units >= 16 ? "16 or more" : std::to_string(units);
}

} // namespace

int main(int argc, char** argv)
{
    // The names are spelled as in setupCases of ShaderSetupTest, so renaming one here means
    // renaming it there.
    return runSetupProbe(argc, argv, {
        { "ShaderProgram::loadShaders", loadShaders },
        { "ShaderProgram::bind", bind },
        { "ShaderProgram::setUniformVector", setUniformVector },
        { "ShaderProgram::setUniformMatrix", setUniformMatrix },
        { "ShaderProgram::setTexture", setTexture },
        { "ShaderProgram::bindAttributeTo", bindAttributeTo },
        { "ShaderProgram::setAttribute", setAttribute },
        { "ShaderProgram::getUniformVector", getUniformVector },
        { "ShaderProgram::isSupported", isSupported },
        { "ShaderProgram::version", version },
        { "ShaderProgram::maxVertexAttribs", maxVertexAttribs },
        { "ShaderProgram::maxCombinedTextureUnits", maxCombinedTextureUnits },
    });
}
