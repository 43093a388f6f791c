// openFile's order: disk first, then the sources in registration order.
// Sources stay registered for the rest of the process, so every case uses
// names no other case uses, and no Folder is registered here (a Folder
// answers every name; its cases live in their own executable).

#include "files/FileSystem.h"
#include "files/ZipFileSystem.h"

#include "tests/files/ArchiveFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

std::string opened(const char* name)
{
    return describeFound(openFile(name));
}

bool registerZip(const std::string& path)
{
    testing::internal::CaptureStdout();
    const bool added = addZipSource(path.c_str());
    testing::internal::GetCapturedStdout();
    return added;
}

TEST(FileLookup, NameNowhereGivesNull)
{
    EXPECT_EQ(openFile("lookup-nowhere/none.txt"), nullptr);
}

TEST(FileLookup, DiskNamesWithEitherSeparator)
{
    TempDir dir;
    dir.write("disk-sep/inner/file.txt", "on disk");
    const ScopedCurrentDir here(dir.path());
    EXPECT_EQ(opened("disk-sep/inner/file.txt"), "on disk");
    EXPECT_EQ(opened("disk-sep\\inner\\file.txt"), "on disk");
    EXPECT_TRUE(fileExists("disk-sep\\inner\\file.txt"));
    EXPECT_TRUE(fileExists("disk-sep/inner"));
    EXPECT_FALSE(fileExists("disk-sep/missing"));
}

// Found on disk, so no source is asked, but not read: a FIFO without a
// writer must not hold the lookup up.
TEST(FileLookup, DirectoryOrFifoOnDiskGivesDataThatIsNotOk)
{
    TempDir dir;
    dir.write("disk-dir/inside.txt", "x");
    const ScopedCurrentDir here(dir.path());
    EXPECT_EQ(opened("disk-dir"), "<not ok>");
#ifndef _WIN32
    // Windows has no FIFOs.
    ASSERT_TRUE(makeFifo(dir.file("disk-fifo.vsh")));
    EXPECT_EQ(opened("disk-fifo.vsh"), "<not ok>");
#endif
}

TEST(FileLookup, DiskWinsOverArchive)
{
    TempDir dir;
    const std::string archive = zipWithPython(dir, "a.zip", pythonWrites({{"diskwins.txt", "from zip"},
                                                                          {"zipbehind.txt", "zip only"}}, true));
    ASSERT_TRUE(registerZip(archive));
    dir.write("work/diskwins.txt", "from disk");
    const ScopedCurrentDir here(dir.file("work"));
    EXPECT_EQ(opened("diskwins.txt"), "from disk");
    EXPECT_EQ(opened("zipbehind.txt"), "zip only");
    EXPECT_EQ(opened("ZipBehind.TXT"), "zip only");
}

TEST(FileLookup, SourcesAnswerInRegistrationOrder)
{
    TempDir dir;
    const std::string first = zipWithPython(dir, "first.zip", pythonWrites({{"order/both.txt", "first"}}, false));
    const std::string second = zipWithPython(dir, "second.zip", pythonWrites({{"order/both.txt", "second"},
                                                                              {"order/second.txt", "only second"}}, true));
    ASSERT_TRUE(registerZip(first));
    ASSERT_TRUE(registerZip(second));
    EXPECT_EQ(opened("order/both.txt"), "first");
    EXPECT_EQ(opened("order\\both.txt"), "first");
    EXPECT_EQ(opened("order/second.txt"), "only second");
    EXPECT_EQ(opened("order/neither.txt"), "<null>");
}

TEST(FileLookup, RejectedSourceIsNotRegistered)
{
    TempDir dir;
    EXPECT_FALSE(registerZip(dir.file("missing.zip")));
    // An archive whose directory offset points at a local header is broken.
    const std::string broken = zipWithPython(dir, "broken.zip", pythonWrites({{"rejected/a.txt", "a"}}, false)
                                                                    + "patch(None, 16, '<I', 0)\n");
    EXPECT_FALSE(registerZip(broken));
    EXPECT_EQ(opened("rejected/a.txt"), "<null>");
}

int hookCalls = 0;

TEST(FileLookup, AccessHookRunsOnEveryOpen)
{
    hookCalls = 0;
    setFileAccessHook([] { ++hookCalls; });
    delete openFile("hook/none.txt");
    delete openFile("hook/none.txt");
    setFileAccessHook(nullptr);
    EXPECT_EQ(hookCalls, 2);
    delete openFile("hook/none.txt");
    EXPECT_EQ(hookCalls, 2);
}

}
