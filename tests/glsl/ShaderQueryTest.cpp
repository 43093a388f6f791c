// The class-wide GLSL queries on the real driver, and on a driver started
// without GL_ARB_vertex_shader.

#include "glsl/ShaderProgram.h"
#include "tests/glsl/ShaderTestSupport.h"
#include "tests/support/Process.h"
#include "tests/support/GlWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

TEST(ShaderQueries, SupportFollowsTheExtensionString)
{
    EXPECT_TRUE(ShaderProgram::isSupported());
    // The probes it starts open GLUT windows on the display.
    if (testConfiguration() == TestConfiguration::headless)
        GTEST_SKIP() << "the probe needs a display";

    ProcessResult full = runProcess({ DEMOKIT_SHADER_PROBE, "supported" });
    EXPECT_EQ(full.exitStatus, 0) << full.err;
    EXPECT_EQ(full.out, "1\n");

    ProcessOptions options;
    options.extraEnv = { "MESA_EXTENSION_OVERRIDE=-GL_ARB_vertex_shader" };
    ProcessResult reduced = runProcess({ DEMOKIT_SHADER_PROBE, "supported" }, options);
    EXPECT_EQ(reduced.exitStatus, 0) << reduced.err;
    EXPECT_EQ(reduced.out, "0\n");
}

TEST(ShaderQueries, VersionIsTheDriverTextUnlessAnErrorIsPending)
{
    const char* driver = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION_ARB));
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(ShaderProgram::version(), driver);

    raiseGlError();
    EXPECT_EQ(ShaderProgram::version(), "1.051");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(ShaderProgram::version(), driver);
}

namespace {

// The compiler's own view of a limit: a built-in constant of GLSL, drawn as
// the colour of one pixel, its low byte in red and its high byte in green.
// The constants of the fixed-function pipeline exist in the language's
// compatibility profile only.
int compilerConstant(const std::string& name)
{
    const std::string version = isCoreProfileContext() ? "#version 330\n" : "#version 330 compatibility\n";
    const std::string vertex = version + "layout(location = 0) in vec4 position;\n"
                                         "void main() { gl_Position = position; }\n";
    const std::string fragment = version + "out vec4 fragColor;\n"
                                 "void main() {\n"
                                 "    float v = float(" + name + ");\n"
                                 "    fragColor = vec4(mod(v, 256.0), floor(v / 256.0), 0.0, 255.0) / 255.0;\n"
                                 "}\n";
    ShaderProgram program;
    if (!program.loadShaders(memorySource(vertex).get(), memorySource(fragment).get())) {
        ADD_FAILURE() << program.getLog();
        return -1;
    }
    program.bind();
    const std::vector<int> pixel = drawQuadAndReadCentre();
    program.unbind();
    return pixel[0] + 256 * pixel[1];
}

GLenum errorAfter(const std::function<void()>& call)
{
    call();
    return glGetError();
}

} // namespace

TEST(ShaderQueries, LimitsAreTheOnesTheCompilerAndTheDriverObserve)
{
    // Each limit against the GLSL constant of the same meaning and the least
    // value OpenGL 2.0 allows a driver. A core profile has no texture
    // coordinate sets: its limit is 0, and the language has no constant.
    struct Case {
        const char* label;
        int (*query)();
        const char* constant;
        int least;
        bool compatibilityOnly = false;
    };
    const bool core = isCoreProfileContext();
    const Case cases[] = {
        { "vertex uniform components", ShaderProgram::maxVertexUniformComponents, "gl_MaxVertexUniformComponents", 512 },
        { "vertex attributes", ShaderProgram::maxVertexAttribs, "gl_MaxVertexAttribs", 16 },
        { "fragment texture units", ShaderProgram::maxFragmentTextureUnits, "gl_MaxTextureImageUnits", 2 },
        { "vertex texture units", ShaderProgram::maxVertexTextureUnits, "gl_MaxVertexTextureImageUnits", 0 },
        { "combined texture units", ShaderProgram::maxCombinedTextureUnits, "gl_MaxCombinedTextureImageUnits", 2 },
        { "varying floats", ShaderProgram::maxVaryingFloats, "gl_MaxVaryingFloats", 32 },
        { "fragment uniform components", ShaderProgram::maxFragmentUniformComponents,
          "gl_MaxFragmentUniformComponents", 64 },
        { "texture coordinates", ShaderProgram::maxTextureCoords, "gl_MaxTextureCoords", 2, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (core && c.compatibilityOnly) {
            EXPECT_EQ(c.query(), 0);
            EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
            continue;
        }
        EXPECT_GE(c.query(), c.least);
        EXPECT_EQ(c.query(), compilerConstant(c.constant));
    }

    // The units shared by both stages are at least those of either.
    EXPECT_GE(ShaderProgram::maxCombinedTextureUnits(), ShaderProgram::maxFragmentTextureUnits());
    EXPECT_GE(ShaderProgram::maxCombinedTextureUnits(), ShaderProgram::maxVertexTextureUnits());

    // Where GL refuses an index, the limit is the first one refused.
    const GLuint attribs = static_cast<GLuint>(ShaderProgram::maxVertexAttribs());
    const GLfloat value[4] = { 1, 2, 3, 4 };
    EXPECT_EQ(errorAfter([&] { glVertexAttrib4fvARB(attribs - 1, value); }), GLenum(GL_NO_ERROR));
    EXPECT_EQ(errorAfter([&] { glVertexAttrib4fvARB(attribs, value); }), GLenum(GL_INVALID_VALUE));
    if (!core) {
        const GLenum coords = GL_TEXTURE0_ARB + static_cast<GLenum>(ShaderProgram::maxTextureCoords());
        EXPECT_EQ(errorAfter([&] { glClientActiveTextureARB(coords - 1); }), GLenum(GL_NO_ERROR));
        EXPECT_EQ(errorAfter([&] { glClientActiveTextureARB(coords); }), GLenum(GL_INVALID_ENUM));
        glClientActiveTextureARB(GL_TEXTURE0_ARB);
    }
    // glActiveTexture serves the coordinate sets and the image units alike.
    const GLenum units = GL_TEXTURE0_ARB + static_cast<GLenum>(std::max(ShaderProgram::maxTextureCoords(),
                                                                        ShaderProgram::maxCombinedTextureUnits()));
    EXPECT_EQ(errorAfter([&] { glActiveTextureARB(units - 1); }), GLenum(GL_NO_ERROR));
    EXPECT_EQ(errorAfter([&] { glActiveTextureARB(units); }), GLenum(GL_INVALID_ENUM));
    glActiveTextureARB(GL_TEXTURE0_ARB);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
