// bin/demokit-demo, the launcher of the installed demo: laid out as the
// install lays it out, it starts the demo from its data folder whatever the
// current directory, also when it is reached through a symbolic link.

#include "tests/demo/DemoSupport.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/XWindow.h"

#include <gtest/gtest.h>

#include <string>

TEST(DemoLauncher, StartsTheInstalledDemoFromItsDataFolder)
{
    PrivateDisplay display;
    ASSERT_TRUE(display.ok());
    TempDir dir;
    dir.write("elsewhere/.keep", "");
    dir.write("links/.keep", "");
    copyDemoData(dir, {}, "share/demokit/demo");
    dir.write("bin/.keep", "");
    ASSERT_EQ(runProcess({ "cp", DEMOKIT_DEMO_EXE, dir.file("share/demokit/demo/demo") }).exitStatus, 0);
    ASSERT_EQ(runProcess({ "cp", DEMOKIT_DEMO_LAUNCHER, dir.file("bin/demokit-demo") }).exitStatus, 0);
    ASSERT_EQ(runProcess({ "ln", "-s", "../bin/demokit-demo", dir.file("links/demokit-demo") }).exitStatus, 0);

    for (const char* launcher : { "bin/demokit-demo", "links/demokit-demo" }) {
        SCOPED_TRACE(launcher);
        ProcessOptions options;
        options.workingDir = dir.file("elsewhere");
        ChildProcess demo({ dir.file(launcher) }, options);
        const std::string window = findWindowByTitle(kDemoTitle);
        if (window.empty()) {
            const ProcessResult ended = demo.wait(1);
            FAIL() << "no window; status " << ended.exitStatus << "\nstdout: " << ended.out << "\nstderr: " << ended.err;
        }
        ASSERT_TRUE(sendKey(window, "q"));
        const ProcessResult result = demo.wait(10);
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "") << "every file was found";
    }
}
