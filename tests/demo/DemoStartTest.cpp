// The demo program's start-up end to end, each case in a fresh directory
// holding only the files it needs: the three ways it ends and the files it
// can do without.

#include "tests/demo/DemoSupport.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/XWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char* const kBrokenShader = "void main() { this is not GLSL }\n";

class DemoStart : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(display.ok()); }

    // Runs the demo to its end when it ends by itself.
    ProcessResult run(const std::vector<std::string>& env = {})
    {
        ProcessOptions options;
        options.workingDir = dir.path();
        options.extraEnv = env;
        options.timeoutSeconds = 30;
        return runProcess({ DEMOKIT_DEMO_EXE }, options);
    }

    // Starts the demo, waits for its window, quits with q and returns how it
    // ended; a demo without a window fails the test.
    ProcessResult runUntilQuit()
    {
        ProcessOptions options;
        options.workingDir = dir.path();
        ChildProcess demo({ DEMOKIT_DEMO_EXE }, options);
        const std::string window = findWindowByTitle(kDemoTitle);
        if (window.empty()) {
            const ProcessResult ended = demo.wait(1);
            ADD_FAILURE() << "no window; status " << ended.exitStatus << "\nstdout: " << ended.out
                          << "\nstderr: " << ended.err;
            return ended;
        }
        EXPECT_TRUE(demo.running());
        EXPECT_TRUE(sendKey(window, "q"));
        return demo.wait(10);
    }

    PrivateDisplay display;
    TempDir dir;
};

} // namespace

TEST_F(DemoStart, FullSceneRunsSilentlyUntilQuit)
{
    copyDemoData(dir);
    const ProcessResult result = runUntilQuit();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
}

// The extension check comes before the shaders: broken shaders would end
// the program with status 3 and a log on standard output.
TEST_F(DemoStart, MissingTextureArrayExtensionEndsWithStatus1)
{
    dir.write("bump.vsh", kBrokenShader);
    dir.write("bump.fsh", kBrokenShader);
    const ProcessResult result = run({ "MESA_EXTENSION_OVERRIDE=-GL_EXT_texture_array" });
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err, "Error - extension GL_EXT_texture_array not supported.\n");
    EXPECT_EQ(result.out, "");
}

// Images would be looked for after the shaders; none is, so nothing says
// "Cannot load".
TEST_F(DemoStart, FailedShaderBuildEndsWithStatus3BeforeAnyImage)
{
    dir.write("bump.fsh", kBrokenShader);
    const ProcessResult result = run();
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.out.rfind("Error loading shaders:\nCannot open \"bump.vsh\"Loading fragment shader\n", 0), 0u)
        << result.out;
    EXPECT_EQ(result.out.back(), '\n');
    EXPECT_EQ(result.err.find("Cannot load"), std::string::npos) << result.err;
}

TEST_F(DemoStart, RunsWithoutTheVertexShader)
{
    copyDemoData(dir, { "bump.vsh", "bump.fsh" });
    dir.write("bump.fsh", "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n");
    const ProcessResult result = runUntilQuit();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "");
}

// A FIFO is no shader file: the demo goes on without that stage rather
// than waiting for someone to write into it.
TEST_F(DemoStart, RunsWithAFifoInPlaceOfTheVertexShader)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no FIFOs";
#endif
    copyDemoData(dir, { "bump.vsh", "bump.fsh" });
    dir.write("bump.fsh", "void main() { gl_FragColor = vec4(1.0, 0.5, 0.0, 1.0); }\n");
    ASSERT_TRUE(makeFifo(dir.file("bump.vsh")));
    const ProcessResult result = runUntilQuit();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "");
}

TEST_F(DemoStart, RunsWithoutTheGlossMap)
{
    copyDemoData(dir, { "Fieldstone-gloss.tga" });
    const ProcessResult result = runUntilQuit();
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "Cannot load \"Fieldstone-gloss.tga\"\n");
}
