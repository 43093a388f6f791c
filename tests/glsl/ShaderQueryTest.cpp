// The class-wide GLSL queries on the real driver, and on a driver started
// without GL_ARB_vertex_shader.

#include "glsl/ShaderProgram.h"
#include "tests/glsl/ShaderTestSupport.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <string>

TEST(ShaderQueries, SupportFollowsTheExtensionString)
{
    EXPECT_TRUE(ShaderProgram::isSupported());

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

TEST(ShaderQueries, LimitsAreTheDriversOwn)
{
    struct Case {
        const char* label;
        int (*query)();
        GLenum limit;
    };
    const Case cases[] = {
        { "vertex uniform components", ShaderProgram::maxVertexUniformComponents, GL_MAX_VERTEX_UNIFORM_COMPONENTS },
        { "vertex attributes", ShaderProgram::maxVertexAttribs, GL_MAX_VERTEX_ATTRIBS },
        { "fragment texture units", ShaderProgram::maxFragmentTextureUnits, GL_MAX_TEXTURE_IMAGE_UNITS },
        { "vertex texture units", ShaderProgram::maxVertexTextureUnits, GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS },
        { "combined texture units", ShaderProgram::maxCombinedTextureUnits, GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS },
        { "varying floats", ShaderProgram::maxVaryingFloats, GL_MAX_VARYING_FLOATS },
        { "fragment uniform components", ShaderProgram::maxFragmentUniformComponents,
          GL_MAX_FRAGMENT_UNIFORM_COMPONENTS },
        { "texture coordinates", ShaderProgram::maxTextureCoords, GL_MAX_TEXTURE_COORDS },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GLint expected = -1;
        glGetIntegerv(c.limit, &expected);
        EXPECT_GT(c.query(), 0);
        EXPECT_EQ(c.query(), expected);
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
