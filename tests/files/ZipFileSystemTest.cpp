#include "files/ZipFileSystem.h"

#include "system/Message.h"
#include "tests/files/ArchiveFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// Bytes that deflate cannot shrink much.
std::string noise(size_t size)
{
    std::string bytes(size, '\0');
    // The fixed start value gives the same bytes on every run, so a failure can be repeated.
    unsigned state = 12345;
    for (char& c : bytes) {
        state = state * 1103515245u + 12345u;
        // Bits 23 to 30 of the state become the byte. The low bits of such a generator repeat
        // after a few steps (the lowest just alternates), and deflate would profit from that.
        c = static_cast<char>(state >> 23);
    }
    return bytes;
}

// Random letters of a 16-letter alphabet: deflate halves them, and zip
// still chooses to deflate them, so this many span a few of the source's
// 256 KB input chunks. Made by python itself where a script needs them (as
// a literal in the script they would not fit a command line).
const size_t severalChunks = 1000 * 1000;
// Pasted into a script as an expression, so the script has to import random itself. The fixed seed
// makes the data the same each time.
const char* const pythonSeveralChunks =
    "random.Random(1).randbytes(1000000).translate(bytes(b'abcdefghijklmnop'[i & 15] for i in range(256)))";

std::string letters(size_t size)
{
    std::string bytes = noise(size);
    // The low four bits pick one of 'a' to 'p': a byte 0x12 gives 'c'.
    for (char& c : bytes)
        c = static_cast<char>('a' + (static_cast<unsigned char>(c) & 15));
    return bytes;
}

// Every message reported while the object lives, instead of the default
// streams.
struct CapturedMessages {
    CapturedMessages()
    {
        setMessageHandler([this](MessageLevel level, const char*, const char* text) {
            levels.push_back(level);
            texts.push_back(text);
        });
    }
    ~CapturedMessages() { setMessageHandler(nullptr); }
    std::string joined() const
    {
        std::string all;
        for (const std::string& text : texts)
            all += text + "\n";
        return all;
    }
    std::vector<MessageLevel> levels;
    std::vector<std::string> texts;
};

// The pointer is set even when the archive was refused, so a test asks isOk() and not whether
// there is a source.
struct Opened {
    std::unique_ptr<ZipFileSystem> zip;
    std::string printed;
};

Opened openZip(const std::string& path)
{
    testing::internal::CaptureStdout();
    // The constructor does the printing, so it has to run between the start and the end of the
    // capture; the text can only be filled in afterwards.
    Opened opened{std::make_unique<ZipFileSystem>(path), ""};
    opened.printed = testing::internal::GetCapturedStdout();
    return opened;
}

// Keeps the order of getEntries(), so comparing the result checks the order of the entries as well
// as their names.
std::vector<std::string> entryNames(const ZipFileSystem& zip)
{
    std::vector<std::string> names;
    for (const ZipEntry& entry : zip.getEntries())
        names.push_back(entry.name);
    return names;
}

// "<null>", "<not ok>" or the content; the block must end in one zero byte.
std::string lookup(const ZipFileSystem& zip, const std::string& name)
{
    FileData* data = zip.getFile(name);
    if (data && data->isOk()) {
        // The length does not count the trailing zero: for "abc" it is 3, and the cursor then
        // stands on the fourth byte of the block. Data that is not ok is left alone.
        data->seekAbs(data->getLength());
        EXPECT_EQ(*data->getCurPtr(), 0) << name << " lacks its trailing zero";
        // Data out of an archive carries no name, unlike data from a Folder, which carries its
        // joined path.
        EXPECT_EQ(data->getName(), "");
    }
    return describeFound(data);
}

const FileList toolFiles = {
    {"Textures/Stone.TGA", letters(severalChunks)},
    {"readme.txt", std::string(3000, 'r') + "end"},
    {"empty.txt", ""},
};

TEST(ZipFileSystem, ReadsArchivesMadeByZip)
{
    struct Case {
        const char* label;
        std::vector<std::string> options;
        std::string input;
    };
    // Each option changes the layout around the same three files: the method, the extra fields or
    // the comments in the directory. With -c zip reads one comment per entry from its input, hence
    // three lines for three files.
    const Case cases[] = {
        {"deflated", {"-9"}, ""},
        {"stored", {"-0"}, ""},
        {"without extra fields", {"-X"}, ""},
        {"entry comments", {"-c"}, "first comment\nsecond comment\nthird\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = zipWithTool(dir, "tool.zip", toolFiles, c.options, c.input);
        const Opened opened = openZip(path);
        EXPECT_EQ(opened.printed, "Added zip source: " + path + "\n");
        ASSERT_TRUE(opened.zip->isOk());
        EXPECT_EQ(entryNames(*opened.zip), (std::vector<std::string>{"empty.txt", "readme.txt", "textures/stone.tga"}));
        EXPECT_EQ(lookup(*opened.zip, "Textures\\Stone.TGA"), toolFiles[0].second);
        EXPECT_EQ(lookup(*opened.zip, "TEXTURES/stone.tga"), toolFiles[0].second);
        EXPECT_EQ(lookup(*opened.zip, "readme.txt"), toolFiles[1].second);
        EXPECT_EQ(lookup(*opened.zip, "empty.txt"), "");
        // The archive has no entry for the directory itself, and the leading part of a longer name
        // is no match.
        EXPECT_EQ(lookup(*opened.zip, "textures"), "<null>");
        EXPECT_EQ(lookup(*opened.zip, "missing.txt"), "<null>");
    }
}

// zip turns each comment line into one ending in CR LF and keeps a last
// line without a newline as it is, so whole lines of 40 characters and a
// short tail give any length.
std::string commentOfLength(size_t length)
{
    std::string comment;
    // A line is 41 characters here and 42 in the archive, where CR LF ends it. A length of 1003
    // becomes 23 lines (966 bytes) and a tail of 37.
    for (size_t i = 0; i < length / 42; ++i)
        comment += std::string(40, 'k') + "\n";
    return comment + std::string(length % 42, 't');
}

TEST(ZipFileSystem, FindsTheDirectoryBehindAnyComment)
{
    // Lengths around the edges of the backward search windows, up to the
    // longest comment there can be.
    for (size_t length : {0, 1, 979, 980, 981, 1002, 1003, 2005, 2006, 40000, 65534, 65535}) {
        SCOPED_TRACE(testing::Message() << "comment of " << length);
        TempDir dir;
        // With -z zip reads the archive comment from its input; for length 0 the option is left
        // out, so the archive has no comment.
        const std::vector<std::string> options = length ? std::vector<std::string>{"-z"} : std::vector<std::string>{};
        // Data in front keeps the search windows away from the start of the file.
        const std::string path = zipWithTool(dir, "comment.zip", {{"a.txt", noise(5000)}, {"b.txt", "bbb"}}, options,
                                             commentOfLength(length));
        const std::string bytes = readFileBytes(path);
        // Keeps the subtraction in the next check from wrapping below zero.
        ASSERT_GE(bytes.size(), 22 + length);
        // The end record is 22 bytes plus the comment. For a comment of 980 its signature must
        // therefore stand 1002 bytes before the end; anywhere else, zip has stored a different
        // length and the case would miss the edge it is meant for.
        ASSERT_EQ(bytes.compare(bytes.size() - 22 - length, 4, "PK\x05\x06"), 0) << "zip made another comment";
        const Opened opened = openZip(path);
        ASSERT_TRUE(opened.zip->isOk());
        EXPECT_EQ(entryNames(*opened.zip), (std::vector<std::string>{"b.txt", "a.txt"}));
        EXPECT_EQ(lookup(*opened.zip, "b.txt"), "bbb");
    }
}

TEST(ZipFileSystem, NamesAsStoredByPython)
{
    TempDir dir;
    const std::string path = zipWithPython(dir, "names.zip",
                                           pythonWrites({{"dup.txt", "older"},
                                                         {"Dir\\File.txt", "backslash"},
                                                         {"dir/", ""},
                                                         {"dup.txt", "newer"}}, false));
    const Opened opened = openZip(path);
    ASSERT_TRUE(opened.zip->isOk());
    EXPECT_EQ(entryNames(*opened.zip), (std::vector<std::string>{"dup.txt", "dir/", "dir\\file.txt", "dup.txt"}));
    EXPECT_EQ(lookup(*opened.zip, "dup.txt"), "newer");
    // Stored names and requests alike are taken with '/' for '\\' (as
    // Windows tools store them), so either form finds the entry.
    EXPECT_EQ(lookup(*opened.zip, "dir\\file.txt"), "backslash");
    EXPECT_EQ(lookup(*opened.zip, "dir/file.txt"), "backslash");
    EXPECT_EQ(lookup(*opened.zip, "Dir\\"), "");
    EXPECT_EQ(lookup(*opened.zip, "dir"), "<null>");
}

TEST(ZipFileSystem, ZeroLengthEntries)
{
    for (bool deflate : {false, true}) {
        SCOPED_TRACE(deflate ? "deflated" : "stored");
        TempDir dir;
        const std::string path = zipWithPython(dir, "zero.zip", pythonWrites({{"zero.bin", ""}, {"one.bin", "1"}}, deflate));
        const Opened opened = openZip(path);
        // Asked without lookup(), which would show only an empty string and not the length or the
        // end-of-file state.
        std::unique_ptr<FileData> data(opened.zip->getFile("zero.bin"));
        ASSERT_NE(data, nullptr);
        EXPECT_TRUE(data->isOk());
        EXPECT_EQ(data->getLength(), 0);
        EXPECT_TRUE(data->isEof());
        // Even a block without content holds the trailing zero, so the cursor can be read at once.
        EXPECT_EQ(*data->getCurPtr(), 0);
        EXPECT_EQ(lookup(*opened.zip, "one.bin"), "1");
    }
}

// Entries whose directory record cannot be honoured give null, each with an
// error through the message sink that names the archive, the entry as it
// was asked for and what is wrong; the other entries of the same archive
// still read, without a message.
TEST(ZipFileSystem, DamagedEntriesGiveNullAndSayWhy)
{
    struct Case {
        const char* label;
        bool deflate;
        std::string patch;
        const char* reason;
    };
    const Case cases[] = {
        {"stored, CRC-32 differs", false, "patch('bad', 16, '<I', lambda crc: crc ^ 1)", "CRC-32 differs"},
        {"deflated, CRC-32 differs", true, "patch('bad', 16, '<I', lambda crc: crc ^ 0x80000000)", "CRC-32 differs"},
        {"encrypted flag", false, "patch('bad', 8, '<H', lambda flags: flags | 1)", "encrypted"},
        {"encrypted flag, deflated", true, "patch('bad', 8, '<H', lambda flags: flags | 1)", "encrypted"},
        {"uncompressed size 0xFFFFFFFF", false, "patch('bad', 24, '<I', 0xFFFFFFFF)",
         "recorded sizes cannot be right"},
        {"deflated, uncompressed size 0xFFFFFFFF", true, "patch('bad', 24, '<I', 0xFFFFFFFF)",
         "recorded sizes cannot be right"},
        {"stored, compressed size above uncompressed", false, "patch('bad', 20, '<I', lambda size: size + 1)",
         "recorded sizes cannot be right"},
        {"stored, recorded larger than the data", false,
         "patch('bad', 20, '<I', lambda size: size + 4096); patch('bad', 24, '<I', lambda size: size + 4096)",
         "run past the end of the archive"},
        {"deflated stream truncated", true, "patch('bad', 20, '<I', lambda size: size // 2)",
         "deflated data is damaged"},
        {"deflated, uncompressed size too small", true, "patch('bad', 24, '<I', lambda size: size - 1)",
         "deflated data is damaged"},
        {"deflated, uncompressed size too large", true, "patch('bad', 24, '<I', lambda size: size + 1)",
         "deflated data is damaged"},
        {"deflated, compressed size past the archive", true, "patch('bad', 20, '<I', lambda size: size + 100000)",
         "run past the end of the archive"},
        {"unknown method", false, "patch('bad', 10, '<H', 12)", "compression method 12 is not supported"},
        {"local header offset past the end", false, "patch('bad', 42, '<I', 0x7FFFFFF0)",
         "local header is missing or damaged"},
        {"local header offset inside other data", false, "patch('bad', 42, '<I', lambda offset: offset + 1)",
         "local header is missing or damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string method = c.deflate ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED";
        const std::string path = zipWithPython(
            dir, "damaged.zip",
            "import random\nwith zipfile.ZipFile(path, 'w') as z:\n"
            "    z.writestr('good', b'intact', " + method + ")\n"
            "    z.writestr('bad', " + pythonSeveralChunks + ", " + method + ")\n"
            "    z.writestr('after', b'also intact', " + method + ")\n" + c.patch + "\n");
        const Opened opened = openZip(path);
        ASSERT_TRUE(opened.zip->isOk());
        const CapturedMessages messages;
        EXPECT_EQ(lookup(*opened.zip, "good"), "intact");
        EXPECT_EQ(lookup(*opened.zip, "BAD"), "<null>");
        EXPECT_EQ(lookup(*opened.zip, "after"), "also intact");
        ASSERT_EQ(messages.texts.size(), 1u) << messages.joined();
        EXPECT_EQ(messages.levels[0], MessageLevel::error);
        EXPECT_EQ(messages.texts[0].rfind("Cannot read \"BAD\" from the ZIP archive \"" + path + "\": ", 0), 0u)
            << messages.texts[0];
        EXPECT_NE(messages.texts[0].find(c.reason), std::string::npos) << messages.texts[0];
        EXPECT_EQ(lastMessage(), messages.texts[0]);
    }
}

// No deflate stream expands more than 1032 times, so an entry that claims
// more is refused before its block is allocated, even when its CRC-32 is
// made to fit the zeros the block would end in. A real entry close to the
// limit still reads.
TEST(ZipFileSystem, SizesBeyondWhatDeflateCanReachAreRefused)
{
    TempDir dir;
    // The claim is one byte more than 1032 times the compressed size: 5 compressed bytes would
    // give 5161. Compressed sizes are known only once the archive is written, so it is opened
    // again to read them. The assert makes sure that "zeros" really expands more than 1000 times,
    // and "within" has the content of "claims" without the patch.
    const std::string path = zipWithPython(
        dir, "ratio.zip",
        "import zlib\n"
        "with zipfile.ZipFile(path, 'w', compresslevel=9) as z:\n"
        "    z.writestr('zeros', bytes(4000000), zipfile.ZIP_DEFLATED)\n"
        "    z.writestr('claims', b'x' * 100, zipfile.ZIP_DEFLATED)\n"
        "    z.writestr('within', b'x' * 100, zipfile.ZIP_DEFLATED)\n"
        "with zipfile.ZipFile(path) as z:\n"
        "    zeros = z.getinfo('zeros')\n"
        "    claimed = z.getinfo('claims').compress_size * 1032 + 1\n"
        "assert zeros.file_size > 1000 * zeros.compress_size\n"
        "patch('claims', 24, '<I', claimed)\n"
        "patch('claims', 16, '<I', zlib.crc32(b'x' * 100 + bytes(claimed - 100)))\n");
    const Opened opened = openZip(path);
    ASSERT_TRUE(opened.zip->isOk());
    // Compared whole, not printed: the results run to megabytes.
    const std::string zeros = lookup(*opened.zip, "zeros");
    EXPECT_TRUE(zeros == std::string(4000000, '\0')) << zeros.size() << " bytes";
    const std::string claims = lookup(*opened.zip, "claims");
    EXPECT_TRUE(claims == "<null>") << claims.size() << " bytes";
    EXPECT_EQ(lookup(*opened.zip, "within"), std::string(100, 'x'));
}

// Entries of several megabytes take the large-block path of the reader
// (their block is advised for huge pages): every byte and the trailing zero
// are still there.
TEST(ZipFileSystem, LargeEntriesKeepEveryByte)
{
    const size_t size = (9u << 20) + 7;
    std::string expected(size, '\0');
    for (size_t i = 0; i < size; ++i)
        expected[i] = static_cast<char>(i % 251);
    TempDir dir;
    const std::string path = zipWithPython(
        dir, "large.zip",
        "with zipfile.ZipFile(path, 'w') as z:\n"
        "    data = (bytes(range(251)) * " + std::to_string(size / 251 + 1) + ")[:" + std::to_string(size) + "]\n"
        "    z.writestr('stored', data, zipfile.ZIP_STORED)\n"
        "    z.writestr('deflated', data, zipfile.ZIP_DEFLATED)\n");
    const Opened opened = openZip(path);
    for (const char* name : {"stored", "deflated"}) {
        const std::string found = lookup(*opened.zip, name);
        EXPECT_TRUE(found == expected) << name << ": " << found.size() << " bytes";
    }
}

TEST(ZipFileSystem, UndamagedControlEntryReads)
{
    TempDir dir;
    const std::string bad = noise(20000);
    // Reads whole by both methods, which shows that a plain entry called "bad" is not refused for
    // its name or its kind of content.
    for (bool deflate : {false, true}) {
        const std::string path = zipWithPython(dir, deflate ? "d.zip" : "s.zip", pythonWrites({{"bad", bad}}, deflate));
        // The temporary source lives until the end of the full expression, so it is still there
        // while lookup() uses it.
        EXPECT_EQ(lookup(*openZip(path).zip, "bad"), bad);
    }
}

TEST(ZipFileSystem, WhichArchivesAreUsable)
{
    struct Case {
        const char* label;
        std::string script;
        bool ok;
        std::vector<std::string> names;
    };
    // With None patch() changes the end record, where offset 16 holds the start of the directory.
    // A start on a local header makes the archive not ok, one past the end leaves it ok without
    // entries. Names may have up to 1023 bytes; at 1024 the archive is not ok, yet the entries
    // read before it stay in the list.
    const Case cases[] = {
        {"empty archive", pythonWrites({}, false), true, {}},
        {"directory offset on a local header", pythonWrites({{"a", "a"}}, false) + "patch(None, 16, '<I', 0)\n", false, {}},
        {"directory offset past the end", pythonWrites({{"a", "a"}}, false) + "patch(None, 16, '<I', 0x7FFFFFF0)\n", true, {}},
        {"name of 1023 bytes", pythonWrites({{std::string(1023, 'n'), "long"}}, false), true, {std::string(1023, 'n')}},
        {"name of 1024 bytes", pythonWrites({{"first", "1"}, {std::string(1024, 'n'), "long"}}, false), false, {"first"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = zipWithPython(dir, "usable.zip", c.script);
        const Opened opened = openZip(path);
        // The line is printed for archives that are not ok as well, so it tells only that the file
        // could be opened.
        EXPECT_EQ(opened.printed, "Added zip source: " + path + "\n");
        EXPECT_EQ(opened.zip->isOk(), c.ok);
        EXPECT_EQ(entryNames(*opened.zip), c.names);
    }
}

TEST(ZipFileSystem, FileThatIsNoArchiveIsAnEmptySource)
{
    TempDir dir;
    const std::string path = dir.write("plain.zip", "just some text, not an archive\n");
    const Opened opened = openZip(path);
    EXPECT_EQ(opened.printed, "Added zip source: " + path + "\n");
    // Without an end record there are simply no entries; that alone does not make the source not
    // ok.
    EXPECT_TRUE(opened.zip->isOk());
    EXPECT_TRUE(opened.zip->getEntries().empty());
    EXPECT_EQ(lookup(*opened.zip, "plain.zip"), "<null>");
}

// Nothing that can be read as an archive: no message, no source. A FIFO
// without a writer must not hold the constructor up.
TEST(ZipFileSystem, ArchiveThatCannotBeOpenedIsNotOkAndSilent)
{
    TempDir dir;
    // Writing a file below it makes folder.zip a directory.
    dir.write("folder.zip/inside.txt", "x");
    std::vector<const char*> names = {"missing.zip", "folder.zip"};
#ifndef _WIN32
    // Windows has no FIFOs; its devices are refused by the same test.
    ASSERT_TRUE(makeFifo(dir.file("fifo.zip")));
    names.push_back("fifo.zip");
#endif
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        const Opened opened = openZip(path);
        EXPECT_EQ(opened.printed, "");
        EXPECT_FALSE(opened.zip->isOk());
        testing::internal::CaptureStdout();
        EXPECT_FALSE(addZipSource(path.c_str()));
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    }
}

TEST(ZipFileSystem, ArchiveNamedWithBackslashes)
{
    TempDir dir;
    // Creates the directory sub, into which the archive goes next.
    dir.write("sub/other", "");
    const std::string path = zipWithPython(dir, "sub/bs.zip", pythonWrites({{"x", "found"}}, true));
    std::string backslashed = path;
    // Where '/' is the separator, a path with backslashes names a different file, so this opens
    // only if the source converts the path first.
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const Opened opened = openZip(backslashed);
    ASSERT_TRUE(opened.zip->isOk());
    EXPECT_EQ(lookup(*opened.zip, "x"), "found");
}

}
