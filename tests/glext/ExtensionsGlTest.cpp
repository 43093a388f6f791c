#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"

#include "tests/support/Process.h"
#include "tests/support/GlWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

#ifdef _WIN32
const char* const kWindowSystemPrefix = "WGL_";
#else
const char* const kWindowSystemPrefix = "GLX_";
#endif

const char* const kDemoExtensions = "GL_ARB_shading_language_100 GL_ARB_shader_objects GL_EXT_texture_array";

ProcessResult probe(const std::vector<std::string>& args, const std::vector<std::string>& env = {})
{
    // The program's path becomes argv[0], so "require" and its list arrive as argv[1] and argv[2],
    // the three arguments the probe tests for.
    std::vector<std::string> argv = { DEMOKIT_EXTENSION_PROBE };
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions options;
    options.extraEnv = env;
    return runProcess(argv, options);
}

std::string glString(GLenum which)
{
    // Needs a current context: glGetString() gives null without one, and a string cannot be built
    // from null.
    return reinterpret_cast<const char*>(glGetString(which));
}

} // namespace

TEST(EntryPoints, ResolvedPointersReachTheDriver)
{
    ASSERT_TRUE(glentry::loaded);
    ASSERT_NE(glActiveTextureARB, nullptr);
    ASSERT_NE(glTexImage3DEXT, nullptr);
    ASSERT_NE(glCreateProgramObjectARB, nullptr);
    ASSERT_NE(glGenBuffersARB, nullptr);

    // Unit 0 is the default, so only another unit shows that the call reached the driver.
    glActiveTextureARB(GL_TEXTURE1_ARB);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE1_ARB);
    glActiveTextureARB(GL_TEXTURE0_ARB);

    GLuint buffer = 0;
    glGenBuffersARB(1, &buffer);
    EXPECT_NE(buffer, 0u);
    glDeleteBuffersARB(1, &buffer);
}

TEST(EntryPoints, SecondLoadLooksNothingUp)
{
    const PFNGLACTIVETEXTUREARBPROC resolved = glActiveTextureARB;
    // Null serves as a marker: a second lookup would fill the pointer again.
    glActiveTextureARB = nullptr;
    loadExtensions();
    EXPECT_EQ(glActiveTextureARB, nullptr);
    // Later cases call through this pointer. The check above is an EXPECT so that a failure still
    // gets here.
    glActiveTextureARB = resolved;
}

TEST(EntryPoints, PrepareGLCallFillsATableNotFilledYet)
{
    const PFNGLACTIVETEXTUREARBPROC resolved = glActiveTextureARB;
    glActiveTextureARB = nullptr;
    glentry::loaded = false;
    EXPECT_TRUE(prepareGLCall("glext", "a test"));
    EXPECT_TRUE(glentry::loaded);
    EXPECT_EQ(glActiveTextureARB, resolved);
}

TEST(EntryPoints, AFirstLoadWithoutAContextIsRepeatedOnceOneExists)
{
    if (testConfiguration() == TestConfiguration::headless)
        GTEST_SKIP() << "the probe needs a display";
    const ProcessResult result = probe({ "late" });
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "before the window: not loaded, null\nwith the window: loaded, resolved\n");
}

// The driver's list as the context gives it: one string on a compatibility
// context, one name at a time on a core profile.
std::string driverExtensions()
{
    if (!isCoreProfileContext())
        return glString(GL_EXTENSIONS);
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    std::string names;
    for (GLint i = 0; i < count; i++)
        names += (i ? " " : "") + std::string(reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, GLuint(i))));
    return names;
}

TEST(Extensions, QueriesReadBothStrings)
{
    EXPECT_EQ(std::string(getGLExtensions()), driverExtensions());
    // Headless contexts come from EGL, windows from GLX or WGL.
    const char* prefix = testConfiguration() == TestConfiguration::headless ? "EGL_" : kWindowSystemPrefix;
    const std::string windowSystem = getWindowSystemExtensions();
    ASSERT_EQ(windowSystem.rfind(prefix, 0), 0u) << windowSystem;

    EXPECT_TRUE(isExtensionSupported("GL_EXT_texture_array"));
    // The shader objects are the legacy context's; a core profile lists its
    // newer extensions.
    EXPECT_TRUE(isExtensionSupported(isCoreProfileContext() ? "GL_ARB_texture_storage" : "GL_ARB_shader_objects"));
    EXPECT_FALSE(isExtensionSupported("GL_EXT_texture_arr"));
    EXPECT_FALSE(isExtensionSupported("GL_DEMOKIT_no_such_extension"));

    // A window-system extension is found through the second string alone.
    const std::string name = windowSystem.substr(0, windowSystem.find(' '));
    EXPECT_FALSE(isExtensionInString(name.c_str(), getGLExtensions()));
    EXPECT_TRUE(isExtensionSupported(name.c_str())) << name;
}

TEST(RequireExtensions, DemoExtensionsPass)
{
    // The probe it starts opens a GLUT window on the display.
    if (testConfiguration() == TestConfiguration::headless)
        GTEST_SKIP() << "the probe needs a display";
    const ProcessResult result = probe({ "require", kDemoExtensions });
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "returned\n");
    EXPECT_EQ(result.err, "");
}

TEST(RequireExtensions, EmptyListReturns)
{
    // The probe it starts opens a GLUT window on the display.
    if (testConfiguration() == TestConfiguration::headless)
        GTEST_SKIP() << "the probe needs a display";
    const ProcessResult result = probe({ "require", "" });
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "returned\n");
}

TEST(RequireExtensions, MissingTextureArrayEndsWithStatusOne)
{
    // The probe it starts opens a GLUT window on the display.
    if (testConfiguration() == TestConfiguration::headless)
        GTEST_SKIP() << "the probe needs a display";
    const ProcessResult result = probe({ "require", kDemoExtensions },
                                       { "MESA_EXTENSION_OVERRIDE=-GL_EXT_texture_array" });
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Error - extension GL_EXT_texture_array not supported.\n");
    EXPECT_EQ(result.out, "");
}

TEST(RequireExtensions, SeparatorsAndOrder)
{
    // The probe it starts opens a GLUT window on the display.
    if (testConfiguration() == TestConfiguration::headless)
        GTEST_SKIP() << "the probe needs a display";
    struct Case { const char* list; int status; const char* err; };
    const Case cases[] = {
        { "GL_ARB_multitexture,GL_ARB_shader_objects;;GL_EXT_texture_array\tGL_ARB_vertex_shader", 0, "" },
        // Only the first missing name is reported, so the order shows.
        { "GL_ARB_multitexture,GL_DEMOKIT_first;;GL_EXT_texture_array\tGL_DEMOKIT_second", 1,
          "Error - extension GL_DEMOKIT_first not supported.\n" },
        { " ,;\tGL_ARB_multitexture , ;GL_DEMOKIT_second\t", 1,
          "Error - extension GL_DEMOKIT_second not supported.\n" },
    };
    for (const Case& c : cases) {
        const ProcessResult result = probe({ "require", c.list });
        EXPECT_EQ(result.exitStatus, c.status) << c.list;
        EXPECT_EQ(result.err, c.err) << c.list;
    }
}

namespace {

// The first texture unit on which 2D texturing does not stay enabled:
// glActiveTexture itself accepts units past the fixed-function ones, up to
// those that only shaders use.
int fixedFunctionUnits()
{
    int unit = 0;
    for (; unit < 1024; unit++) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        // An error left over from earlier calls would end the loop at unit 0, so none may be
        // pending on entry.
        if (glGetError() != GL_NO_ERROR)
            break;
        glEnable(GL_TEXTURE_2D);
        const bool enabled = glIsEnabled(GL_TEXTURE_2D);
        glDisable(GL_TEXTURE_2D);
        // Past the last unit GL may also flag the calls as errors.
        while (glGetError() != GL_NO_ERROR) {
        }
        // With eight fixed-function units, units 0 to 7 stay enabled, the loop stops at 8, and
        // that index is also the count.
        if (!enabled)
            break;
    }
    // The loop leaves its last unit active, so the default is selected again for later cases.
    glActiveTextureARB(GL_TEXTURE0_ARB);
    return unit;
}

} // namespace

TEST(DriverInfo, PrintsTheDriverStringsAndCapabilities)
{
    // The report counts the fixed-function texture units, which the probe's
    // legacy window has and the case compares with its own context's.
    REQUIRE_COMPATIBILITY_PROFILE();
    const ProcessResult result = probe({ "info" });
    ASSERT_EQ(result.exitStatus, 0);
    std::string expected = "Graphics card and driver information:\n";
    expected += "Vendor:   " + glString(GL_VENDOR) + "\n";
    expected += "Renderer: " + glString(GL_RENDERER) + "\n";
    expected += "Version:  " + glString(GL_VERSION) + "\n";
    // The fixed-function units end where GL refuses to enable texturing on the
    // active unit; GL_ARB_multitexture guarantees two.
    const int units = fixedFunctionUnits();
    EXPECT_GE(units, 2);
    // llvmpipe has multitexture, buffer objects, generated mipmaps and
    // vertex programs, but no NVIDIA extension.
    expected += "ARB_multitexture supported.\nMax texture units " + std::to_string(units) + ".\n";
    expected += "VBO supported.\n";
    expected += "GL_SGIS_generate_mipmap extension supported.\n";
    expected += "GL_ARB_vertex_program extension supported.\n";
    EXPECT_EQ(result.out, expected);
}
