// RarFileSystem over archives from the test writer: the entry list, lookups
// by name in any case and separator, and openFile once the source is
// registered. Registered sources stay for the rest of the process, so each
// case uses names no other case uses.

#include "files/RarFileSystem.h"
#include "system/Message.h"
#include "tests/rar/RarTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include <sys/stat.h>

using namespace rartest;

namespace {

// Each test builds a small archive in its own temporary directory, reads it back through
// RarFileSystem or openFile, and compares the contents as text. Entries made stored or packed go
// through writeSource, which returns the path of the archive it saved, and contentOf turns the
// FileData that comes back into a string and frees it. Asking a RarFileSystem object directly
// needs no registration, while openFile finds an entry only after addRarSource has taken the
// archive.
Entry storedOf(const std::string& name, const std::string& content)
{
    return storedFile(name, textBytes(content));
}

Entry packedOf(const std::string& name, const std::string& content)
{
    return packedFile(name, {lzData(textBytes(content))});
}

// Takes ownership of data and deletes it, so a caller must not use the pointer afterwards. A null
// pointer gives "<null>", which keeps a failed lookup apart from an empty entry, whose text is "".
std::string contentOf(FileData* data)
{
    if (!data)
        return "<null>";
    std::string s;
    // An empty entry leaves s empty without asking for a pointer to its data.
    if (data->getLength() > 0)
        s.assign(reinterpret_cast<const char*>(data->getPtr(0)), static_cast<size_t>(data->getLength()));
    delete data;
    return s;
}

std::string writeSource(const TempDir& dir, const std::string& file, const Archive& archive)
{
    return save(dir, file, writeChecked(archive).bytes);
}

TEST(RarFileSystem, ListsTheFileEntriesInArchiveOrder)
{
    TempDir dir;
    Archive a;
    a.entries = {packedOf("Maps\\Stone.tga", "stone stone stone"), storedOf("readme.txt", "read me"),
                 storedOf("empty.dat", "")};
    RarFileSystem source(writeSource(dir, "list.rar", a));
    EXPECT_TRUE(source.isOk());
    std::vector<std::pair<std::string, uint32_t>> got;
    for (const RarEntry& e : source.getEntries())
        got.emplace_back(e.name, e.unpackedSize);
    // The sizes are the unpacked ones, also for the packed entry: three times "stone" and two
    // spaces make 17. Names keep the case and separators they were written with; only lookups
    // ignore these.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, uint32_t>> {{"Maps\\Stone.tga", 17}, {"readme.txt", 7},
                                                                    {"empty.dat", 0}}));
}

TEST(RarFileSystem, UnusableArchivesGiveASourceThatIsNotOk)
{
    TempDir dir;
    // Saving a file below folder.rar makes folder.rar itself a directory, which the "directory"
    // case then tries to open.
    dir.write("folder.rar/inside.rar", archiveOf(storedEntry("a", textBytes("a"))));
#ifndef _WIN32
    ASSERT_TRUE(makeFifo(dir.file("fifo.rar")));
#endif
    FileHeaderFields sub;
    // A block of this type ends the listing, so as the first block it leaves the source without
    // entries.
    sub.type = 0x77;
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing", dir.file("missing.rar")},
        {"empty", save(dir, "empty.rar", {})},
        {"text", dir.write("text.rar", "this is not an archive at all")},
        {"no entries", save(dir, "none.rar", archiveOf({}))},
        {"sub-header first", save(dir, "sub.rar", archiveOf(fileHeader(sub)))},
        {"directory", dir.file("folder.rar")},
#ifdef _WIN32
        {"device", "NUL"},  // Windows has no FIFOs
#else
        {"FIFO", dir.file("fifo.rar")},
#endif
    };
    for (const Case& c : cases) {
        // The constructor reports failure through isOk, and registration must refuse the same
        // path.
        EXPECT_FALSE(RarFileSystem(c.path).isOk()) << c.name;
        EXPECT_FALSE(addRarSource(c.path.c_str())) << c.name;
    }
}

TEST(RarFileSystem, LookupsIgnoreCaseAndSeparators)
{
    TempDir dir;
    Archive a;
    a.entries = {packedOf("Maps\\Stone.tga", "stone stone stone"), storedOf("shaders/bump.vsh", "vertex"),
                 storedOf("empty.dat", ""), storedOf("broken.bin", "crc")};
    std::string path = writeSource(dir, "lookup.rar", a);
    std::string bytes = readFileBytes(path);
    // The entry is stored, so its text "crc" simply becomes "crb". Its header stays intact, which
    // is why the source still lists it and isOk holds.
    bytes[bytes.size() - 1] ^= 1;  // the last entry's data no longer fits its CRC
    std::string damagedPath = dir.write("damaged.rar", bytes);
    RarFileSystem source(damagedPath);
    ASSERT_TRUE(source.isOk());
    EXPECT_EQ(contentOf(source.getFile("maps/stone.TGA")), "stone stone stone");
    EXPECT_EQ(contentOf(source.getFile("SHADERS\\BUMP.VSH")), "vertex");
    // An underscore in the wanted name also matches the slash in the archive.
    EXPECT_EQ(contentOf(source.getFile("shaders_bump.vsh")), "vertex");
    // A name the archive lacks is quietly the next source's; an entry it
    // holds but cannot give says so.
    std::vector<std::string> messages;
    setMessageHandler([&](MessageLevel, const char*, const char* text) { messages.push_back(text); });
    EXPECT_EQ(contentOf(source.getFile("missing.txt")), "<null>");
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(contentOf(source.getFile("broken.bin")), "<null>");
    // The handler holds a reference to the local messages, so it is removed before the first
    // ASSERT that could leave the test early.
    setMessageHandler(nullptr);
    ASSERT_EQ(messages.size(), 1u);
    // Position 0 means the message must begin with this text; whatever follows it is left open.
    EXPECT_EQ(messages[0].find("Cannot read \"broken.bin\" from the RAR archive \"" + damagedPath + "\""), 0u)
        << messages[0];
    FileData* empty = source.getFile("EMPTY.DAT");
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isOk());
    EXPECT_EQ(empty->getLength(), 0);
    delete empty;
}

TEST(RarFileSystem, OpenFileFindsEntriesOnceRegistered)
{
    TempDir dir;
    Archive a;
    a.entries = {packedOf("rarsource/Inner File.txt", "found through openFile"), storedOf("rarsource/zero.bin", "")};
    std::string path = writeSource(dir, "open.rar", a);
    // The temporary directory holds open.rar but no rarsource folder, so no file there can answer
    // the relative names below.
    const ScopedCurrentDir here(dir.path());
    // Null before registration shows that the later hits come from the archive.
    EXPECT_EQ(openFile("rarsource\\inner file.txt"), nullptr);
    ASSERT_TRUE(addRarSource(path.c_str()));
    EXPECT_EQ(contentOf(openFile("rarsource\\inner file.txt")), "found through openFile");
    EXPECT_EQ(contentOf(openFile("RARSOURCE/INNER FILE.TXT")), "found through openFile");
    FileData* zero = openFile("rarsource/zero.bin");
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(zero->getLength(), 0);
    delete zero;
    EXPECT_EQ(openFile("rarsource/absent.txt"), nullptr);
}

TEST(RarFileSystem, ArchivePathsWithBackslashes)
{
    TempDir dir;
    Archive a;
    a.entries = {storedOf("rarpath/inside.txt", "behind a backslashed path")};
    writeSource(dir, "sub/inner/a.rar", a);
    // The archive paths below are relative, so the current directory must change before the source
    // is built.
    const ScopedCurrentDir here(dir.path());
    RarFileSystem source("sub\\inner\\a.rar");
    ASSERT_TRUE(source.isOk());
    EXPECT_EQ(contentOf(source.getFile("rarpath/inside.txt")), "behind a backslashed path");
    ASSERT_TRUE(addRarSource("sub\\inner\\a.rar"));
    EXPECT_EQ(contentOf(openFile("rarpath\\inside.txt")), "behind a backslashed path");
}

TEST(RarFileSystem, EncryptedEntryGivesNull)
{
    std::string path = std::string(DEMOKIT_SHARED_FIXTURES) + "/rar/enc20-compressed.rar";
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        GTEST_SKIP() << "no shared RAR fixtures";
    RarFileSystem source(path);
    ASSERT_TRUE(source.isOk());
    // The entry list can be read without a password, but the contents cannot, so the source is
    // usable and the lookup still gives null.
    EXPECT_EQ(contentOf(source.getFile("SECRET.TXT")), "<null>");
}

}  // namespace
