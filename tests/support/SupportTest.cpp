// The support library that tests, benchmarks and fuzz targets share: a
// runner that gets a child's streams, status and processor time right, and
// scratch folders that go away with everything in them.

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>

namespace {

// Checks the helpers by running real shell commands and touching real files, then comparing what
// comes back. Rows of a table feed one parameterised test through runShell, while separate tests
// cover large input, the working folder, the time limit, processor time and a child left running.
// The scratch folder tests write through a TempDir, read back with readFileBytes, and look for the
// folder once its object is gone. Tests that need files make a TempDir of their own, so none
// depends on another.
struct ShellCase {
    const char* name;
    const char* command;
    std::string input;
    int exitStatus;
    // Zero when the command ended by itself. The row killed by signal 9 pairs it with an exit
    // status of -1.
    int signal;
    const char* out;
    const char* err;
};

class RunShellTest : public testing::TestWithParam<ShellCase> {};

TEST_P(RunShellTest, GivesStreamsAndStatus)
{
    const ShellCase& c = GetParam();
    ProcessOptions options;
    options.input = c.input;
    const ProcessResult result = runShell(c.command, options);
    EXPECT_EQ(result.exitStatus, c.exitStatus);
    EXPECT_EQ(result.signal, c.signal);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(result.err, c.err);
}

// In the last row $$ is the shell's own process id, so the shell kills itself and never exits with
// a status. The name column becomes part of the test's name, so it must be unique and hold no
// spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Shell, RunShellTest, testing::Values(
    ShellCase{"BothStreams", "echo out; echo err >&2", "", 0, 0, "out\n", "err\n"},
    ShellCase{"ExitStatus", "exit 3", "", 3, 0, "", ""},
    ShellCase{"InputPassedThrough", "cat", "line one\nline two\n", 0, 0, "line one\nline two\n", ""},
    ShellCase{"KilledBySignal", "kill -9 $$", "", -1, 9, "", ""}),
    [](const testing::TestParamInfo<ShellCase>& info) { return std::string(info.param.name); });

// More than a pipe holds, going both ways at once.
TEST(RunProcess, LargeInputComesBackWhole)
{
    ProcessOptions options;
    // 1 << 20 is 1048576 bytes. A runner that wrote all of it before reading would hang, since cat
    // stops reading once its own output pipe is full.
    options.input = std::string(1 << 20, 'x');
    const ProcessResult result = runShell("cat", options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out.size(), options.input.size());
}

TEST(RunProcess, WorkingDirectoryAndEnvironment)
{
    TempDir dir;
    dir.write("here.txt", "found");
    ProcessOptions options;
    options.workingDir = dir.path();
    options.extraEnv = { "DEMOKIT_SUPPORT_PROBE=set by the test" };
    // The file ends without a newline, so echo continues its line. The relative name is found only
    // if the child starts in workingDir.
    const ProcessResult result = runShell("cat here.txt; echo \" $DEMOKIT_SUPPORT_PROBE\"", options);
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "found set by the test\n");
}

TEST(RunProcess, TimeoutKillsTheChild)
{
    ProcessOptions options;
    options.timeoutSeconds = 1;
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult result = runShell("sleep 30", options);
    // The bound lies between the limit of 1 second and the child's 30, with room for a slow
    // machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_NE(result.exitStatus, 0);
}

TEST(RunProcess, MissingProgramIsNoSuccess)
{
    const ProcessResult result = runProcess({ "demokit-no-such-program" });
    EXPECT_NE(result.exitStatus, 0);
}

// The benchmarks time a child by its processor time.
TEST(RunProcess, ChildProcessorTime)
{
#ifdef _WIN32
    GTEST_SKIP() << "under Wine a child starts from the Unix side, which gives no processor time";
#endif
    const ProcessResult idle = runShell("sleep 0.3");
    const ProcessResult busy = runShell("i=0; while [ $i -lt 200000 ]; do i=$((i+1)); done");
    EXPECT_EQ(busy.exitStatus, 0);
    // A runner that reported elapsed time would pass here but give about 0.3 for the sleeping
    // child, which the next check rejects.
    EXPECT_GT(busy.cpuSeconds, 0.05);
    EXPECT_LT(idle.cpuSeconds, 0.1);
}

TEST(ChildProcess, RunsInTheBackground)
{
    // The short sleep keeps the child alive while running() is asked below.
    ChildProcess child({ "/bin/sh", "-c", "sleep 0.2; echo finished; exit 4" });
    ASSERT_TRUE(child.started());
    EXPECT_TRUE(child.running());
    const ProcessResult result = child.wait(30);
    EXPECT_EQ(result.exitStatus, 4);
    EXPECT_EQ(result.out, "finished\n");
    EXPECT_FALSE(child.running());
}

TEST(TempDir, HoldsFilesAndGoesAwayWithThem)
{
    std::string root;
    {
        TempDir dir("demokit-support");
        root = dir.path();
        EXPECT_NE(root.find("demokit-support-"), std::string::npos);
        // rfind from position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ(root.rfind(temporaryRoot(), 0), 0u);
        const std::string path = dir.write("nested/deeper/file.bin", std::vector<unsigned char>{ 0, 1, 255 });
        EXPECT_EQ(path, dir.file("nested/deeper/file.bin"));
        // The length is given because the literal starts with a zero byte, which would otherwise
        // end it at once.
        EXPECT_EQ(readFileBytes(path), std::string("\0\1\xff", 3));
        const unsigned char raw[] = { 'r', 'a', 'w' };
        EXPECT_EQ(readFileBytes(dir.write("raw", raw, sizeof raw)), "raw");
        EXPECT_EQ(readFileBytes(dir.write("raw", "")), "");
    }
    EXPECT_FALSE(std::filesystem::exists(root));
}

TEST(TempDir, TwoAreDistinct)
{
    TempDir a, b;
    EXPECT_NE(a.path(), b.path());
}

TEST(TempDir, WriteThatCannotHappenThrows)
{
    TempDir dir;
    dir.write("file", "x");
    // A parent that is a file, not a folder.
    EXPECT_THROW(dir.write("file/below", "y"), std::exception);
}

TEST(ReadFileBytes, MissingFileIsEmpty)
{
    TempDir dir;
    EXPECT_EQ(readFileBytes(dir.file("absent")), "");
    EXPECT_EQ(readFileBytes(dir.path()), "");
}

} // namespace
