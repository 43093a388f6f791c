// The Windows system calls behind the file layer and the RAR log, tried on
// real files: bytes come back exactly as stored, sizes past 4 GB are right,
// what is not a regular file is refused, and the log's places follow
// LOCALAPPDATA.

#include "system/SystemFile.h"

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

using namespace demokit::internal;

namespace {

// Reads from the current position, not from the start, in chunks of 256 bytes until readFully
// gives 0 or less. A read error therefore ends the text just as the end of the file does. The
// descriptor stays open for the caller to close.
std::string readAll(int fd)
{
    std::string text;
    char buffer[256];
    for (int64_t got; (got = readFully(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    return text;
}

// Sets or clears an environment variable for the object's lifetime.
class ScopedEnv {
public:
    // A null value clears the variable. Only the pointer to the name is kept, so the name must
    // outlive the object, as a string literal does.
    ScopedEnv(const char* name, const char* value) : name(name)
    {
        const char* old = std::getenv(name);
        hadOld = old != nullptr;
        // Copied before the variable is changed, because changing the environment may invalidate
        // what getenv returned.
        if (old)
            previous = old;
        setEnvironment(name, value);
    }
    // hadOld, not an empty previous, tells that the variable was unset before, and a null then
    // unsets it again.
    ~ScopedEnv() { setEnvironment(name, hadOld ? previous.c_str() : nullptr); }

private:
    const char* name;
    bool hadOld;
    std::string previous;
};

TEST(SystemPath, BothSeparatorsStayAsWindowsTakesThem)
{
    EXPECT_EQ(toSystemPath("data\\x\\y.tga"), "data\\x\\y.tga");
    EXPECT_EQ(toSystemPath("a/b\\c"), "a/b\\c");
    EXPECT_EQ(toSystemPath(""), "");

    TempDir dir;
    dir.write("sub/file.txt", "x");
    // The relative names below resolve inside the temporary directory. Declared after dir, this
    // object is destroyed before it, which matters because Windows does not remove a directory
    // that is still a process's current one.
    const ScopedCurrentDir here(dir.path());
    for (const char* name : { "sub/file.txt", "sub\\file.txt" }) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(pathExists(name));
        const int fd = openForReading(name);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(readAll(fd), "x");
        closeFile(fd);
    }
    EXPECT_TRUE(pathExists("sub"));
    EXPECT_FALSE(pathExists("sub/missing"));
    EXPECT_FALSE(pathExists(""));
}

// Text mode would turn CR LF into LF and end the file at the first Ctrl-Z.
TEST(SystemOpen, ReadsAreBinary)
{
    TempDir dir;
    // The explicit length keeps the bytes after the embedded NUL. The literal is split after \x1a
    // because the c that follows is a hex digit and would become part of the escape.
    const std::string bytes("a\r\nb\x1a" "c\n\r\0d", 10);
    const int fd = openForReading(dir.write("binary.bin", bytes));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileSize(fd), 10);
    EXPECT_EQ(readAll(fd), bytes);
    // Offset 3 is the b after "a\r\n". Reading it moves the position to 4, so going back by 4
    // lands on 0.
    EXPECT_EQ(seekTo(fd, 3), 3);
    char c = 0;
    EXPECT_EQ(readFully(fd, &c, 1), 1);
    EXPECT_EQ(c, 'b');
    EXPECT_EQ(filePosition(fd), 4);
    EXPECT_EQ(seekBy(fd, -4), 0);
    // A seek to before the start fails with -1 and leaves the position where it was, at 0.
    EXPECT_EQ(seekTo(fd, -1), -1);
    EXPECT_EQ(seekBy(fd, -1), -1);
    EXPECT_EQ(filePosition(fd), 0);
    closeFile(fd);
    // Nothing may be opened between the close and these two calls, or the number could be handed
    // out again and name a live file.
    EXPECT_EQ(readFully(fd, &c, 1), -1);
    EXPECT_EQ(fileSize(fd), -1);
}

// A file of more than 4 GB (sparse, so it costs no disk) is measured and
// read at its far end through 64-bit calls.
TEST(SystemOpen, SizesAndPositionsPastFourGigabytes)
{
    TempDir dir;
    const std::string path = dir.write("large.bin", "");
    // The operand is widened before the shift, since 5 << 30 does not fit an int. The size is
    // 5368709123; cut to 32 bits it would read as 1073741827.
    const int64_t size = (int64_t(5) << 30) + 3;
    {
        // Share mode 0 shuts out other opens, so this handle has to be closed before
        // openForReading is tried.
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD ignored = 0;
        // The result is ignored because a file system without sparse files still gives the right
        // size, only at the cost of real disk space.
        DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &ignored, nullptr);
        LARGE_INTEGER end;
        // Moving past the end does not lengthen the file; the three bytes written there do, to
        // exactly size.
        end.QuadPart = size - 3;
        ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, "end", 3, &written, nullptr));
        CloseHandle(file);
    }
    const int fd = openForReading(path);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileSize(fd), size);
    EXPECT_EQ(seekTo(fd, size - 3), size - 3);
    // Eight bytes are asked for and three remain, so the count is short. The zero fill terminates
    // the text for the string comparison.
    char tail[8] = {};
    EXPECT_EQ(readFully(fd, tail, sizeof tail), 3);
    EXPECT_STREQ(tail, "end");
    EXPECT_EQ(filePosition(fd), size);
    closeFile(fd);
}

TEST(SystemOpen, OnlyRegularFilesOpenForReading)
{
    TempDir dir;
    dir.write("sub/file.txt", "x");
    // Windows can take a reserved name for a device even with an extension, a colon or a directory
    // before it, so comparing the bare name would not be enough.
    for (const std::string& name : { dir.file("sub"), dir.file("missing"), std::string("NUL"), std::string("CON"),
                                     std::string(""), std::string("nul.txt"), dir.file("sub\\CON.log"),
                                     std::string("COM1"), std::string("COM1:"), std::string("\\\\.\\NUL"),
                                     std::string("//./nul") }) {
        SCOPED_TRACE(name);
        EXPECT_EQ(openForReading(name), -1);
    }
}

// A pipe is refused before it is opened: its server, waiting for a client,
// never sees one arrive. (Opening and then refusing it would connect it.)
TEST(SystemOpen, PipesAreRefusedWithoutBeingOpened)
{
    const std::string name = "\\\\.\\pipe\\demokit-system-test-" + std::to_string(GetCurrentProcessId());
    HANDLE pipe = CreateNamedPipeA(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED, PIPE_TYPE_BYTE, 1, 64,
                                   64, 0, nullptr);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    OVERLAPPED connect {};
    // Manual reset and initially unsignalled: the event becomes set only when the pending connect
    // completes.
    connect.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // An overlapped connect returns at once. ERROR_IO_PENDING shows that no client is there yet;
    // one already connected would give a different error.
    ASSERT_FALSE(ConnectNamedPipe(pipe, &connect));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));

    EXPECT_EQ(openForReading(name), -1);
    EXPECT_EQ(openPrivateLog(name, false), -1);
    EXPECT_EQ(openPrivateLog(name, true), -1);
    // The timeout is the passing result: none of the three attempts reached the server.
    EXPECT_EQ(WaitForSingleObject(connect.hEvent, 200), static_cast<DWORD>(WAIT_TIMEOUT));

    // The pending connect still refers to the OVERLAPPED and its event, so it is cancelled before
    // either goes away.
    CancelIo(pipe);
    CloseHandle(connect.hEvent);
    CloseHandle(pipe);
}

// Descriptors handed out must not reach child processes.
TEST(SystemOpen, DescriptorsAreNotInherited)
{
    TempDir dir;
    const int fd = openForReading(dir.write("file.txt", "x"));
    ASSERT_GE(fd, 0);
    // The handle still belongs to fd, so it is not closed separately.
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD flags = 0;
    ASSERT_TRUE(GetHandleInformation(handle, &flags));
    EXPECT_EQ(flags & HANDLE_FLAG_INHERIT, 0u);
    closeFile(fd);
}

// Absolute paths, with a drive or a UNC share, come back unchanged. A relative one gives an empty
// string, and so does "C:relative", which depends on the current directory of that drive.
TEST(SystemCache, UserCacheDirectoryIsLocalAppData)
{
    struct Case {
        const char* localAppData;
        const char* cache;
    };
    const Case cases[] = {
        { "C:\\Users\\me\\AppData\\Local", "C:\\Users\\me\\AppData\\Local" },
        { "d:/local", "d:/local" },
        { "\\\\server\\share\\me", "\\\\server\\share\\me" },
        { "relative\\local", "" },
        { "C:relative", "" },
        { nullptr, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.localAppData ? c.localAppData : "(unset)");
        const ScopedEnv local("LOCALAPPDATA", c.localAppData);
        EXPECT_EQ(userCacheDirectory(), c.cache);
    }
}

TEST(SystemCache, PrivateDirectories)
{
    TempDir dir;
    EXPECT_TRUE(makePrivateDirectory(dir.file("new")));
    EXPECT_TRUE(pathExists(dir.file("new")));
    // An existing directory counts as success, while a file of that name fails and keeps its
    // content. A missing parent is not created.
    EXPECT_TRUE(makePrivateDirectory(dir.file("new")));
    dir.write("file", "x");
    EXPECT_FALSE(makePrivateDirectory(dir.file("file")));
    EXPECT_EQ(readFileBytes(dir.file("file")), "x");
    EXPECT_FALSE(makePrivateDirectory(dir.file("missing/below")));
}

TEST(SystemLog, PrivateLogOpensOnlyARegularFileOfItsOwn)
{
    struct Case {
        const char* label;
        void (*setUp)(const TempDir&, const std::string& log);
        bool replace;
        bool opens;
        const char* logAfterWrite;  // the log's content after writing "new"
    };
    const auto nothing = [](const TempDir&, const std::string&) {};
    // Uses the literal name, which must stay the same as that of the log in the loop below.
    const auto existing = [](const TempDir& dir, const std::string&) { dir.write("rar.log", "old\r\n"); };
    // The log and the victim become two names of one file, so truncating or appending to the log
    // would show up in the victim.
    const auto hardLink = [](const TempDir& dir, const std::string& log) {
        ASSERT_TRUE(CreateHardLinkA(log.c_str(), dir.file("victim").c_str(), nullptr));
    };
    const Case cases[] = {
        { "new, to replace", nothing, true, true, "new\n" },
        { "new, to append", nothing, false, true, "new\n" },
        { "old log, replaced", existing, true, true, "new\n" },
        { "old log, appended to", existing, false, true, "old\r\nnew\n" },
        { "hard link to another file, to replace", hardLink, true, false, nullptr },
        { "hard link to another file, to append", hardLink, false, false, nullptr },
        { "directory", [](const TempDir&, const std::string& log) { ASSERT_TRUE(CreateDirectoryA(log.c_str(), nullptr)); },
          true, false, nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        // Written before setUp runs, because the hard link cases need it to exist.
        const std::string victim = dir.write("victim", "someone's data\n");
        const std::string log = dir.file("rar.log");
        c.setUp(dir, log);
        const int fd = openPrivateLog(log, c.replace);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0) {
            // Written binary: the LF stays one byte.
            EXPECT_TRUE(writeFully(fd, "new\n", 4));
            closeFile(fd);
            EXPECT_EQ(readFileBytes(log), c.logAfterWrite);
        }
        EXPECT_EQ(readFileBytes(victim), "someone's data\n");
    }
    EXPECT_EQ(openPrivateLog("NUL", true), -1);
}

// A handle opened on the old log takes none of the new log's entries.
TEST(SystemLog, ReplacingMakesANewFile)
{
    TempDir dir;
    const std::string log = dir.write("rar.log", "old\r\n");
    // Held open across the replacement: had the old file been truncated and reused, this
    // descriptor would read "new\n" instead of the old text.
    const int held = openForReading(log);
    ASSERT_GE(held, 0);
    const int fd = openPrivateLog(log, true);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(writeFully(fd, "new\n", 4));
    closeFile(fd);
    EXPECT_EQ(readAll(held), "old\r\n");
    closeFile(held);
    EXPECT_EQ(readFileBytes(log), "new\n");
    // The listing shows that no temporary or renamed file is left behind. It comes after held is
    // closed, since a deleted file can stay listed while a handle to it is open.
    WIN32_FIND_DATAA found {};
    HANDLE search = FindFirstFileA(dir.file("*").c_str(), &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    std::vector<std::string> names;
    do {
        if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    EXPECT_EQ(names, std::vector<std::string>{"rar.log"});
}

TEST(SystemLog, SymbolicLinksAreNotFollowed)
{
    TempDir dir;
    const std::string victim = dir.write("victim", "someone's data\n");
    const std::string log = dir.file("rar.log");
    const bool made = CreateSymbolicLinkA(log.c_str(), victim.c_str(), 0);
    // GetFileAttributesA describes the link itself, not its target, so the reparse flag confirms
    // that a real link was made before anything is expected of it.
    const DWORD attributes = GetFileAttributesA(log.c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        GTEST_SKIP() << "Windows: no symbolic link could be made (that needs a privilege, and Wine makes none)";
    EXPECT_EQ(openPrivateLog(log, true), -1);
    EXPECT_EQ(openPrivateLog(log, false), -1);
    EXPECT_EQ(readFileBytes(victim), "someone's data\n");
}

TEST(SystemSecret, WipedBytesAreZero)
{
    char secret[] = "password";
    // sizeof takes in the terminating NUL, so all nine bytes are covered.
    wipeSecret(secret, sizeof secret);
    for (char c : secret)
        EXPECT_EQ(c, 0);
}

TEST(SystemClock, TicksCountMilliseconds)
{
    const uint64_t start = tickMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint64_t later = tickMilliseconds();
    // One millisecond of leeway allows for the sleep and the tick counter not agreeing exactly.
    // There is no upper bound because a sleep may last longer than asked.
    EXPECT_GE(later - start, 29u);
}

}  // namespace
