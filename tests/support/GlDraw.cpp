/*
 * Compiles small shader programs, draws rectangles with them and reads single pixels back as
 * numbers. drawnTextureCentre runs the whole chain: it builds a TestProgram, puts it in use
 * through UsingProgram, calls drawRectangle and hands over to readPixel. Bindings and switches
 * changed on the way are queried first and put back afterwards, so the order of query, change and
 * restore matters throughout. A build failure is reported as a test failure and leaves the program
 * name at 0, which callers detect through ok().
 */
#include "tests/support/GlDraw.h"

#include "tests/support/GlWindow.h"

#include <gtest/gtest.h>

namespace {

std::string shaderLog(GLuint shader)
{
    GLint length = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
    // At least one character, so that &log[0] is writable even when the driver reports a length of
    // 0. The reported length includes the terminating NUL.
    std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
    glGetShaderInfoLog(shader, static_cast<GLsizei>(log.size()), nullptr, &log[0]);
    return log;
}

GLuint compile(GLenum type, const std::string& source)
{
    const GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint compiled = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (!compiled) {
        ADD_FAILURE() << "test shader does not compile: " << shaderLog(shader) << "\n" << source;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

const char* const kTextureFragment = "#version 330\n"
                                     "uniform sampler2D image;\n"
                                     "in vec2 coord;\n"
                                     "out vec4 fragColor;\n"
                                     "void main() { fragColor = texture(image, coord); }\n";

} // namespace

const char* const kPassThroughVertex = "#version 330\n"
                                       "layout(location = 0) in vec4 position;\n"
                                       "layout(location = 1) in vec2 texCoord;\n"
                                       "out vec2 coord;\n"
                                       "void main() { coord = texCoord; gl_Position = position; }\n";

TestProgram::TestProgram(const std::string& vertex, const std::string& fragment)
{
    // Both shaders are compiled before either is checked, so one run reports the errors of both.
    const GLuint shaders[2] = { compile(GL_VERTEX_SHADER, vertex), compile(GL_FRAGMENT_SHADER, fragment) };
    if (!shaders[0] || !shaders[1]) {
        // The one that failed is 0, which glDeleteShader ignores.
        glDeleteShader(shaders[0]);
        glDeleteShader(shaders[1]);
        return;
    }
    program = glCreateProgram();
    for (GLuint shader : shaders) {
        glAttachShader(program, shader);
        // An attached shader is only marked for deletion here; it lives on until the program is
        // deleted.
        glDeleteShader(shader);
    }
    // Locations bound here take effect at the next link, so this has to come before glLinkProgram.
    // A layout qualifier in the source wins over them.
    glBindAttribLocation(program, 0, "position");
    glBindAttribLocation(program, 1, "texCoord");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        GLint length = 0;
        glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
        std::string log(static_cast<size_t>(length > 0 ? length : 1), '\0');
        glGetProgramInfoLog(program, static_cast<GLsizei>(log.size()), nullptr, &log[0]);
        ADD_FAILURE() << "test program does not link: " << log;
        glDeleteProgram(program);
        program = 0;
    }
}

TestProgram::~TestProgram()
{
    if (program)
        glDeleteProgram(program);
}

GLint TestProgram::uniform(const char* name) const
{
    // glUniform calls silently ignore location -1, so a missing uniform raises no GL error.
    return program ? glGetUniformLocation(program, name) : -1;
}

UsingProgram::UsingProgram(GLuint program)
{
    glGetIntegerv(GL_CURRENT_PROGRAM, &previous);
    glUseProgram(program);
}

UsingProgram::~UsingProgram()
{
    glUseProgram(static_cast<GLuint>(previous));
}

void drawRectangle(const ClipRectangle& r)
{
    // Each row is x, y, z, w, s, t. The corners go round the edge, so the fan's triangles 0-1-2
    // and 0-2-3 cover the rectangle; a zigzag order would not.
    const GLfloat corners[4][6] = {
        { r.x0, r.y0, 0, 1, r.s0, r.t0 },
        { r.x1, r.y0, 0, 1, r.s1, r.t0 },
        { r.x1, r.y1, 0, 1, r.s1, r.t1 },
        { r.x0, r.y1, 0, 1, r.s0, r.t1 },
    };
    GLint previousArray = 0;
    GLint previousBuffer = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
    GLuint array = 0;
    GLuint buffer = 0;
    glGenVertexArrays(1, &array);
    glBindVertexArray(array);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STREAM_DRAW);
    // 6 floats of 4 bytes make 24 bytes per corner; the texture coordinates start at byte 16,
    // after the four of the position.
    const GLsizei stride = 6 * sizeof(GLfloat);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(4 * sizeof(GLfloat)));
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    // The array buffer binding is not part of the vertex array's state, so each is restored
    // separately.
    glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
    glBindVertexArray(static_cast<GLuint>(previousArray));
    glDeleteBuffers(1, &buffer);
    glDeleteVertexArrays(1, &array);
}

std::vector<int> readPixel(int x, int y)
{
    GLint previousRead = 0;
    GLint pack = 4;
    glGetIntegerv(GL_READ_BUFFER, &previousRead);
    glGetIntegerv(GL_PACK_ALIGNMENT, &pack);
    glFinish();
    // Changes the read buffer, which is why previousRead is queried above.
    readFromDrawnBuffer();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    unsigned char pixel[4] = {};
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    glPixelStorei(GL_PACK_ALIGNMENT, pack);
    glReadBuffer(static_cast<GLenum>(previousRead));
    return std::vector<int>(pixel, pixel + 4);
}

std::vector<int> drawnTextureCentre(GLuint texture)
{
    const TestProgram program(kPassThroughVertex, kTextureFragment);
    if (!program.ok())
        return {};
    GLint activeUnit = 0;
    GLint previousTexture = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &activeUnit);
    glActiveTexture(GL_TEXTURE0);
    // Reports the binding of the active unit, so unit 0 has to be selected first.
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previousTexture);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    // The rectangle lies at z = 0, where depth values left by earlier drawing could reject it.
    glDisable(GL_DEPTH_TEST);
    {
        // The inner scope brings the previous program back before the TestProgram is deleted at
        // the end of the function.
        const UsingProgram use(program);
        glUniform1i(program.uniform("image"), 0);
        drawRectangle();
    }
    if (depthTest)
        glEnable(GL_DEPTH_TEST);
    // Unit 0 is still active here; switching units first would rebind the texture on the wrong
    // one.
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previousTexture));
    glActiveTexture(static_cast<GLenum>(activeUnit));
    // In a 500 x 500 window this is pixel (250, 250), whose centre samples the texture at 250.5 /
    // 500 = 0.501 in both directions.
    return readPixel(testWindowWidth() / 2, testWindowHeight() / 2);
}
