/*
 * Exercises FileData both ways it is made here: from a path on disk and from a block of memory.
 * The disk tests mostly write into a TempDir and make it the current directory, so that short
 * relative names reach the files. The memory tests get their object from fromMemory, move its
 * cursor, call a reader and compare the result, often with the cursor's new place as well. That
 * cursor is shared by the byte, block and string readers and the seeks, so the order of calls
 * within a test matters.
 */
#include "files/FileData.h"

#include "tests/files/ArchiveFixtures.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace {

// The caller owns the returned object, which in turn takes over the malloc block. The extra byte
// keeps the request above zero, since malloc(0) may return null; it is not counted in the length
// passed on.
FileData* fromMemory(const std::string& bytes)
{
    unsigned char* block = static_cast<unsigned char*>(std::malloc(bytes.size() + 1));
    std::memcpy(block, bytes.data(), bytes.size());
    return new FileData(block, static_cast<int>(bytes.size()));
}

TEST(FileDataDisk, ReadsWholeFileUnderConvertedName)
{
    TempDir dir;
    // 70000 bytes do not fit a 16-bit length, which would come out as 4464. Multiplying by 7 runs
    // through all 256 byte values, so zeros, line ends and 0xFF all occur in the content.
    std::string content(70000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    dir.write("sub/inner/data.bin", content);
    const ScopedCurrentDir here(dir.path());

    FileData data("sub/inner/data.bin");
    EXPECT_TRUE(data.isOk());
    EXPECT_EQ(data.getName(), "sub\\inner\\data.bin");
    EXPECT_EQ(contentOf(data), content);
    EXPECT_FALSE(data.isEof());

    // Both spellings must open the same file, even where the system treats a backslash as an
    // ordinary character in a name.
    FileData backslashed("sub\\inner\\data.bin");
    EXPECT_TRUE(backslashed.isOk());
    EXPECT_EQ(backslashed.getLength(), static_cast<int>(content.size()));
}

// Every reader on a FileData that holds nothing answers "at the end"; only
// isOk tells an empty file from one that could not be read. Only regular
// files are read at all.
TEST(FileDataDisk, EmptyMissingAndNotRegular)
{
    TempDir dir;
    dir.write("empty.txt", "");
    dir.write("folder/inside.txt", "x");
#ifndef _WIN32
    // Opened the ordinary way, a FIFO with no writer would wait for ever.
    // (Windows has no FIFOs: there the row finds nothing.)
    ASSERT_TRUE(makeFifo(dir.file("fifo")));
#endif
    const ScopedCurrentDir here(dir.path());

    struct Case {
        const char* name;
        bool ok;
        const char* storedName;
    };
    // Only the first row is a regular file that exists, so it alone is OK. The stored name has its
    // slashes turned even when nothing could be read.
    const Case cases[] = {
        {"empty.txt", true, "empty.txt"},
        {"no/such/file.txt", false, "no\\such\\file.txt"},
        {"folder", false, "folder"},
        {"fifo", false, "fifo"},
        {"/dev/null", false, "\\dev\\null"},
        {"NUL", false, "NUL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileData data(c.name);
        EXPECT_EQ(data.isOk(), c.ok);
        EXPECT_EQ(data.getName(), c.storedName);
        EXPECT_EQ(data.getLength(), 0);
        EXPECT_TRUE(data.isEof());
        EXPECT_EQ(data.getByte(), -1);
        char buffer[4];
        EXPECT_EQ(data.getBytes(buffer, 4), -1);
        // The starting value shows that a failed getString leaves the caller's string alone
        // instead of clearing it.
        std::string text = "kept";
        EXPECT_FALSE(data.getString(text, '\n'));
        EXPECT_EQ(text, "kept");
        EXPECT_EQ(data.getPtr(0), nullptr);
        // With a length of 0, the only place the cursor can be is 0, whichever way the seek
        // points.
        EXPECT_EQ(data.seekAbs(5), 0);
        EXPECT_EQ(data.seekCur(-5), 0);
    }
}

// A file that gives fewer bytes than the size the system states for it (as
// if it shrank between sizing and reading) is not read whole, so it is not
// OK and holds nothing, rather than a part of the file or a length of -1.
// Attribute files of /sys show it honestly: stated as 4096 bytes, they hold
// a few.
TEST(FileDataDisk, ReadShortOfTheStatedSizeIsNotOk)
{
    std::string shortFile;
    // Takes the first regular file whose stated size is larger than what a plain read gives, for
    // example 4096 against 2 bytes. Candidates that read as empty are passed over, and if none
    // fits the test is skipped, not failed.
    for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled",
                                  "/sys/class/net/lo/mtu", "/sys/kernel/profiling"}) {
        struct stat info {};
        const std::string content = readFileBytes(candidate);
        if (stat(candidate, &info) == 0 && S_ISREG(info.st_mode) && !content.empty()
            && static_cast<size_t>(info.st_size) > content.size()) {
            shortFile = candidate;
            break;
        }
    }
    if (shortFile.empty())
        GTEST_SKIP() << "no file here reads shorter than its stated size";
    FileData data(shortFile.c_str());
    EXPECT_FALSE(data.isOk());
    EXPECT_EQ(data.getLength(), 0);
    EXPECT_TRUE(data.isEof());
    EXPECT_EQ(data.getByte(), -1);
}

TEST(FileDataMemory, TakesOverBlockWithEmptyName)
{
    // The explicit length is needed because the first byte is zero, which would otherwise end the
    // string at once.
    FileData* data = fromMemory(std::string("\x00\x7f\x80\xff", 4));
    EXPECT_TRUE(data->isOk());
    EXPECT_EQ(data->getName(), "");
    EXPECT_EQ(data->getLength(), 4);
    // Bytes come back as 0..255, so a 0xFF byte is not mistaken for the end.
    EXPECT_EQ(data->getByte(), 0x00);
    EXPECT_EQ(data->getByte(), 0x7f);
    EXPECT_EQ(data->getByte(), 0x80);
    EXPECT_EQ(data->getByte(), 0xff);
    EXPECT_EQ(data->getByte(), -1);
    EXPECT_TRUE(data->isEof());
    delete data;  // the sanitizer build reports the block if it is not freed
}

TEST(FileDataMemory, GetBytesCutsAtTheEnd)
{
    struct Case {
        int start;
        int count;
        int result;
        int cursor;
    };
    // A request past the end is cut to what is left: from 9, asking for 2 gives 1 and leaves the
    // cursor at 10. Asking for 0 bytes gives 0 and moves nothing, while asking for 1 at the end
    // gives -1, not 0.
    const Case cases[] = {
        {0, 100, 10, 10},
        {0, 10, 10, 10},
        {5, 3, 3, 8},
        {9, 2, 1, 10},
        {4, 0, 0, 4},
        {10, 1, -1, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << " count " << c.count);
        FileData* data = fromMemory("0123456789");
        data->seekAbs(c.start);
        // Filling with '#', one byte more than count, lets the last check see a write beyond the
        // bytes reported. For a result of -1 that check looks at index 0, so nothing may have been
        // written at all.
        std::vector<char> buffer(static_cast<size_t>(c.count) + 1, '#');
        EXPECT_EQ(data->getBytes(buffer.data(), c.count), c.result);
        // A relative seek of 0 reads the cursor without moving it.
        EXPECT_EQ(data->seekCur(0), c.cursor);
        if (c.result > 0) {
            EXPECT_EQ(std::string(buffer.data(), static_cast<size_t>(c.result)),
                      std::string("0123456789").substr(static_cast<size_t>(c.start), static_cast<size_t>(c.result)));
        }
        EXPECT_EQ(buffer[static_cast<size_t>(std::max(c.result, 0))], '#');
        delete data;
    }
}

TEST(FileDataMemory, SeeksClampToTheData)
{
    struct Case {
        int start;
        bool absolute;
        int offset;
        int result;
    };
    // The cursor may stand anywhere from 0 to 10, where 10 is just past the last byte. From 5, a
    // step of 100 stops at 10 and a step of -2 gives 3. The INT_MAX row must also end at 10,
    // though 5 + INT_MAX does not fit an int.
    const Case cases[] = {
        {3, true, -5, 0},    {3, true, 17, 10},     {3, true, 10, 10},     {0, true, 4, 4},
        {0, false, -1, 0},   {5, false, 3, 8},      {5, false, 100, 10},   {5, false, -2, 3},
        {5, false, INT_MAX, 10}, {5, false, INT_MIN, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << (c.absolute ? " abs " : " cur ") << c.offset);
        FileData* data = fromMemory("0123456789");
        data->seekAbs(c.start);
        EXPECT_EQ(c.absolute ? data->seekAbs(c.offset) : data->seekCur(c.offset), c.result);
        // Counted from getPtr(0) because getPtr(10) is null, while the cursor may well be at 10.
        EXPECT_EQ(data->getCurPtr(), data->getPtr(0) + c.result);
        delete data;
    }
}

TEST(FileDataMemory, PointersStayInsideTheData)
{
    FileData* data = fromMemory("abc");
    EXPECT_EQ(data->getPtr(-1), nullptr);
    EXPECT_EQ(data->getPtr(3), nullptr);
    // Fatal on failure, so that the next line never reads through a null pointer.
    ASSERT_NE(data->getPtr(2), nullptr);
    EXPECT_EQ(*data->getPtr(2), 'c');
    // The cursor may stand at 3, one past the last byte, although getPtr(3) is refused; the
    // expected address is therefore built from getPtr(2).
    data->seekAbs(3);
    EXPECT_EQ(data->getCurPtr(), data->getPtr(2) + 1);
    delete data;
}

TEST(FileDataMemory, GetStringSplitsAtTheTerminator)
{
    struct Case {
        const char* label;
        std::string bytes;
        char terminator;
        std::vector<std::string> pieces;
    };
    // The terminator is dropped from the piece, and one at the very end starts no further empty
    // piece. With '\r' as terminator, a '\n' right after it goes too: in "ab\r\r\ncd" the first CR
    // ends "ab", the second ends an empty piece and takes the LF. The 0xFF row matters where char
    // is signed, since the terminator is then negative while bytes are read as 0..255. Its literal
    // is split so that the b is not read as part of the hex escape.
    const Case cases[] = {
        {"LF lines", "ab\ncd", '\n', {"ab", "cd"}},
        {"LF at the end", "ab\n", '\n', {"ab"}},
        {"empty line between", "a\n\n", '\n', {"a", ""}},
        {"CR LF taken whole", "ab\r\ncd", '\r', {"ab", "cd"}},
        {"CR CR LF", "ab\r\r\ncd", '\r', {"ab", "", "cd"}},
        {"LF terminator keeps CR", "ab\r\ncd", '\n', {"ab\r", "cd"}},
        {"no terminator", "abc", '\n', {"abc"}},
        {"only terminator", "\n", '\n', {""}},
        {"byte above 127", "a\xff" "b\xff", '\xff', {"a", "b"}},
        {"zero terminator", std::string("ab\0cd", 5), '\0', {"ab", "cd"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FileData* data = fromMemory(c.bytes);
        std::vector<std::string> pieces;
        std::string text;
        // Reusing text shows that each call replaces the old content; appending would give "ab",
        // then "abcd".
        while (data->getString(text, c.terminator))
            pieces.push_back(text);
        EXPECT_EQ(pieces, c.pieces);
        EXPECT_TRUE(data->isEof());
        delete data;
    }
}

TEST(FileDataMemory, GetStringStopsJustAfterCrLf)
{
    FileData* data = fromMemory("ab\r\ncd");
    std::string text;
    ASSERT_TRUE(data->getString(text, '\r'));
    // Reading a plain byte next shows that the LF was consumed together with the CR, not left for
    // the following reader.
    EXPECT_EQ(data->getByte(), 'c');
    delete data;
}

}
