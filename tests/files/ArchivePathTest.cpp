// A name finds the same file in an archive as in a folder holding the same
// tree: every form of a path that the folder resolves (either separator,
// repeated separators, "." parts, an inner "..") finds the entry in a ZIP
// made by zip, in a ZIP whose names Python stored with '\\', and in a RAR
// archive (names stored with '\\', written by the test writer and checked
// by unar); a name that leaves the folder finds nothing in any of them.

#include "files/FileSystem.h"
#include "files/RarFileSystem.h"
#include "files/ZipFileSystem.h"
#include "tests/files/ArchiveFixtures.h"
#include "tests/rar/RarTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

const FileList tree = {
    {"models/spider/SpiderTex.jpg", "texture bytes"},
    {"models/spider/spider.mtl", "newmtl skin\nmap_Kd .\\SpiderTex.jpg\n"},
    {"models/other/keep.txt", "keeps the folder"},
    {"Maps/Stone.tga", "stone bytes"},
};

// "<missing>" for a folder's not-OK answer and an archive's null alike.
std::string found(FileData* data)
{
    const std::string seen = describeFound(data);
    return seen == "<null>" || seen == "<not ok>" ? "<missing>" : seen;
}

std::string backslashed(std::string name)
{
    std::replace(name.begin(), name.end(), '/', '\\');
    return name;
}

TEST(ArchivePaths, EveryFormAFolderResolvesFindsTheEntry)
{
    TempDir dir;
    FileList backslashTree;
    rartest::Archive rar;
    for (const auto& [name, bytes] : tree) {
        dir.write("folder/" + name, bytes);
        backslashTree.emplace_back(backslashed(name), bytes);
        rar.entries.push_back(rartest::storedFile(backslashed(name), rartest::textBytes(bytes)));
    }
    testing::internal::CaptureStdout();
    const ZipFileSystem zip(zipWithTool(dir, "tool.zip", tree));
    const ZipFileSystem zipBackslashes(zipWithPython(dir, "backslashes.zip", pythonWrites(backslashTree, true)));
    testing::internal::GetCapturedStdout();
    const RarFileSystem rarSource(rartest::save(dir, "tree.rar", rartest::writeChecked(rar).bytes));
    const Folder folder(dir.file("folder"));
    const std::vector<std::pair<const char*, const FileSystem*>> sources = {
        {"zip", &zip}, {"zip with '\\\\' names", &zipBackslashes}, {"rar", &rarSource}};
    for (const auto& [label, source] : sources)
        ASSERT_TRUE(source->isOk()) << label;

    struct Case {
        const char* name;
        const char* content;
    };
    const Case cases[] = {
        {"models/spider/SpiderTex.jpg", "texture bytes"},
        {"models\\spider\\SpiderTex.jpg", "texture bytes"},
        {"models\\spider\\.\\SpiderTex.jpg", "texture bytes"},
        {"./models/spider/./SpiderTex.jpg", "texture bytes"},
        {"models//spider///SpiderTex.jpg", "texture bytes"},
        {"models\\\\spider\\SpiderTex.jpg", "texture bytes"},
        {"models/other/../spider/SpiderTex.jpg", "texture bytes"},
        {"models\\other\\..\\..\\models\\spider\\spider.mtl", "newmtl skin\nmap_Kd .\\SpiderTex.jpg\n"},
        {"Maps/./Stone.tga", "stone bytes"},
        {"../Maps/Stone.tga", "<missing>"},
        {"models/spider/../../../Maps/Stone.tga", "<missing>"},
        {"models/spider", "<missing>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(found(folder.getFile(c.name)), c.content) << "folder";
        for (const auto& [label, source] : sources)
            EXPECT_EQ(found(source->getFile(c.name)), c.content) << label;
    }
}

} // namespace
