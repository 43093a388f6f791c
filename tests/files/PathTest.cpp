/*
 * Checks path joining, splitting and archive-name normalization with tables of inputs and exact
 * expected strings. Separators are part of each result: splitting keeps those it was given, while
 * normalized archive names use forward slashes. The tests share no state, so a new case is just
 * another row.
 */
#include "files/Path.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

TEST(Path, BuildFileName)
{
    struct Case {
        const char* directory;
        const char* name;
        const char* joined;
    };
    // An empty directory leaves the name untouched, slashes included; otherwise slashes on both
    // sides become backslashes. One separator is added unless the directory already ends in one or
    // in a drive colon, so "C:" stays drive-relative.
    const Case cases[] = {
        {"", "a/b", "a/b"},
        {"data", "x/y.tga", "data\\x\\y.tga"},
        {"data/", "x/y.tga", "data\\x\\y.tga"},
        {"data\\", "y.tga", "data\\y.tga"},
        {"C:", "x/y.tga", "C:x\\y.tga"},
        {"/abs/dir", "f", "\\abs\\dir\\f"},
        {"data", "", "data\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(buildFileName(c.directory, c.name), c.joined) << c.directory << " + " << c.name;
}

TEST(Path, SplitsAtTheLastSeparator)
{
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* stem;
    };
    // Directory plus name gives back the input, since the directory keeps its final separator or
    // colon. The stem ends at the name's first dot: "file.tar.gz" gives "file", and ".hidden"
    // gives an empty stem.
    const Case cases[] = {
        {"a/b/c.txt", "a/b/", "c.txt", "c"},
        {"c.txt", "", "c.txt", "c"},
        {"a/b/", "a/b/", "", ""},
        {"a\\b\\c.tga", "a\\b\\", "c.tga", "c"},
        {"C:pic.bmp", "C:", "pic.bmp", "pic"},
        {"dir.d/file.tar.gz", "dir.d/", "file.tar.gz", "file"},
        {".hidden", "", ".hidden", ""},
        {"noext", "", "noext", "noext"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(getPath(c.path), c.directory);
        EXPECT_EQ(getFileName(c.path), c.name);
        EXPECT_EQ(getFileNameNoExt(c.path), c.stem);
    }
}

// What an archive lookup compares: the name as a folder would resolve it.
TEST(Path, NormalizeArchivePath)
{
    struct Case {
        const char* name;
        const char* normal;
    };
    // A ".." removes the part before it, or stays when none is left: "a/../../b" becomes "../b". A
    // final "." or ".." leaves a trailing slash unless nothing remains.
    const Case cases[] = {
        {"maps/stone.tga", "maps/stone.tga"},
        {"maps\\stone.tga", "maps/stone.tga"},
        {"spider\\.\\SpiderTex.jpg", "spider/SpiderTex.jpg"},
        {"./a.txt", "a.txt"},
        {"a//b///c", "a/b/c"},
        {"a\\\\b", "a/b"},
        {"/a/b", "a/b"},
        {"a/b/../c", "a/c"},
        {"a/b/c/../../d", "a/d"},
        {"a/./b/./../c", "a/c"},
        {"a/..", ""},
        {"..", "../"},
        {"a/b/.", "a/b/"},
        {"a/b/..", "a/"},
        {"../a", "../a"},
        {"a/../../b", "../b"},
        {"../../a/../b", "../../b"},
        {"dir/", "dir/"},
        {"dir\\sub\\", "dir/sub/"},
        {"dir/./", "dir/"},
        {".../a", ".../a"},
        {"a/.b/c.", "a/.b/c."},
        {"MixedCase/File.TXT", "MixedCase/File.TXT"},
        {"", ""},
        {".", ""},
        {"/", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(normalizeArchivePath(c.name), c.normal) << c.name;
        std::string lower = c.normal;
        // The key must equal the normalized name in lower case. The unsigned cast matters because
        // tolower is undefined for negative char values other than EOF.
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_EQ(archiveLookupKey(c.name), lower) << c.name;
    }
}

}
