// A Folder answers every name, found or not, and so ends every search it is
// reached by. That makes it change every later lookup in the process, so the
// whole story is one case in an executable of its own.

#include "files/FileSystem.h"
#include "files/ZipFileSystem.h"

#include "tests/files/ArchiveFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

std::string opened(const char* name)
{
    return describeFound(openFile(name));
}

TEST(FolderLookup, FolderHidesEverySourceAfterIt)
{
    TempDir dir;
    const std::string before = zipWithPython(dir, "before.zip", pythonWrites({{"early.txt", "early zip"}}, true));
    const std::string after = zipWithPython(dir, "after.zip", pythonWrites({{"shared.txt", "late zip"},
                                                                            {"late.txt", "late zip only"}}, true));
    dir.write("assets/shared.txt", "folder");
    dir.write("assets/sub/nested.txt", "nested");
    dir.write("assets/early.txt", "folder early");
    dir.write("work/shared.txt", "disk");

    testing::internal::CaptureStdout();
    ASSERT_TRUE(addZipSource(before.c_str()));
    ASSERT_TRUE(addFolderSource((dir.path() + "/assets/").c_str()));
    ASSERT_TRUE(addZipSource(after.c_str()));
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(addFolderSource((dir.path() + "/does/not/exist").c_str()));

    const ScopedCurrentDir here(dir.file("work"));
    EXPECT_EQ(opened("shared.txt"), "disk");
    EXPECT_EQ(opened("early.txt"), "early zip");
    EXPECT_EQ(opened("sub/nested.txt"), "nested");
    EXPECT_EQ(opened("sub\\nested.txt"), "nested");
    EXPECT_EQ(opened("late.txt"), "<not ok>");
    EXPECT_EQ(opened("nowhere.txt"), "<not ok>");
}

TEST(FolderLookup, FolderJoinsItsPathWithBackslashes)
{
    const Folder folder("base/dir");
    EXPECT_TRUE(folder.isOk());
    std::unique_ptr<FileData> data(folder.getFile("x/y.tga"));
    ASSERT_NE(data, nullptr);
    EXPECT_FALSE(data->isOk());
    EXPECT_EQ(data->getName(), "base\\dir\\x\\y.tga");
}

}
