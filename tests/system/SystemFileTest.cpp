// The system calls behind the file layer and the RAR log, tried on real files
// of every kind: what opens, what is refused, and that a refusal changes
// nothing. A wait where none may happen shows as the test's time limit.

#include "system/SystemFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace demokit::internal;

namespace {

// A uid that owns nothing of ours; only root can give it a file.
const uid_t stranger = 65534;

struct Stat {
    bool exists = false;
    mode_t mode = 0;
    nlink_t links = 0;
    uid_t owner = 0;
};

// Uses lstat, which looks at a symbolic link itself and not at its target, so a link replaced by a
// file or directory shows as a changed mode. A failed lstat counts as a missing path.
Stat statOf(const std::string& path)
{
    struct stat info {};
    Stat s;
    if (lstat(path.c_str(), &info) == 0)
        s = Stat{true, info.st_mode, info.st_nlink, info.st_uid};
    return s;
}

// The names come in readdir's order, so a comparison with more than one name would have to sort
// them first. A folder that cannot be opened gives an empty list.
std::vector<std::string> listFolder(const std::string& path)
{
    std::vector<std::string> names;
    if (DIR* folder = opendir(path.c_str())) {
        while (const dirent* entry = readdir(folder))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(folder);
    }
    return names;
}

// Reads from the descriptor's current position. readFully's 0 at the end and its -1 on failure
// both stop the loop, so a failed read shows as a text that is too short.
std::string readAll(int fd)
{
    std::string text;
    char buffer[256];
    for (int64_t got; (got = readFully(fd, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<size_t>(got));
    return text;
}

TEST(SystemPath, BackslashesBecomeSlashes)
{
    EXPECT_EQ(toSystemPath("data\\x\\y.tga"), "data/x/y.tga");
    EXPECT_EQ(toSystemPath("a/b\\c"), "a/b/c");
    EXPECT_EQ(toSystemPath(""), "");
}

// Only a regular file opens; everything else is refused at once, also what
// would make an ordinary open wait (a FIFO without a writer).
TEST(SystemOpen, OnlyRegularFilesOpenForReading)
{
    TempDir dir;
    dir.write("sub/file.txt", "content");
    dir.write("empty.txt", "");
    ASSERT_EQ(mkdir(dir.file("folder").c_str(), 0700), 0);
    ASSERT_TRUE(makeFifo(dir.file("fifo")));
    ASSERT_EQ(symlink(dir.file("sub/file.txt").c_str(), dir.file("link-to-file").c_str()), 0);
    ASSERT_EQ(symlink(dir.file("folder").c_str(), dir.file("link-to-folder").c_str()), 0);
    // The cases use relative names, which resolve inside dir from here on. Being declared after
    // dir, this object goes first and leaves the folder before dir removes it.
    const ScopedCurrentDir here(dir.path());
    struct Case {
        const char* name;
        bool opens;
        const char* content;
    };
    const Case cases[] = {
        {"sub/file.txt", true, "content"},
        {"sub\\file.txt", true, "content"},
        {"empty.txt", true, ""},
        {"link-to-file", true, "content"},
        {"missing.txt", false, ""},
        {"folder", false, ""},
        {"link-to-folder", false, ""},
        {"fifo", false, ""},
        {"/dev/null", false, ""},
        {"/dev/./null", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = openForReading(c.name);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd < 0)
            continue;
        // Reads block as usual once the file is open, and a child process
        // does not inherit the descriptor.
        EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        EXPECT_EQ(readAll(fd), c.content);
        closeFile(fd);
    }
}

TEST(SystemOpen, SizeSeeksAndReads)
{
    TempDir dir;
    std::string content;
    // Letters repeat every 26 bytes, so a wrong offset shows in the text: position 90 holds 'm'
    // (90 % 26 = 12) and position 50 holds 'y' (50 % 26 = 24).
    for (int i = 0; i < 100; ++i)
        content += static_cast<char>('a' + i % 26);
    const int fd = openForReading(dir.write("data.bin", content));
    ASSERT_GE(fd, 0);
    EXPECT_EQ(fileSize(fd), 100);
    EXPECT_EQ(seekTo(fd, 90), 90);
    char buffer[20];
    // Asks for 20 bytes where 10 are left: the end of the file shows as a short count, and the
    // next read, at position 100, returns 0 and not an error.
    EXPECT_EQ(readFully(fd, buffer, sizeof buffer), 10);
    EXPECT_EQ(std::string(buffer, 10), content.substr(90));
    EXPECT_EQ(filePosition(fd), 100);
    EXPECT_EQ(readFully(fd, buffer, sizeof buffer), 0);
    // From 100 back to 50. The two seeks after it would end before the start (-1, and 50 - 51 =
    // -1); they fail and must leave the position at 50, where the next three letters are "yza".
    EXPECT_EQ(seekBy(fd, -50), 50);
    EXPECT_EQ(seekTo(fd, -1), -1);
    EXPECT_EQ(seekBy(fd, -51), -1);
    EXPECT_EQ(filePosition(fd), 50);
    EXPECT_EQ(readFully(fd, buffer, 3), 3);
    EXPECT_EQ(std::string(buffer, 3), content.substr(50, 3));
    closeFile(fd);
    // The number is no longer open, so both calls report -1. Nothing may open a file between
    // closeFile and these lines, or the number could be in use again.
    EXPECT_EQ(readFully(fd, buffer, 3), -1);
    EXPECT_EQ(fileSize(fd), -1);
}

TEST(SystemPath, ExistsForAnythingThere)
{
    TempDir dir;
    dir.write("sub/file.txt", "x");
    ASSERT_TRUE(makeFifo(dir.file("fifo")));
    const ScopedCurrentDir here(dir.path());
    EXPECT_TRUE(pathExists("sub/file.txt"));
    EXPECT_TRUE(pathExists("sub\\file.txt"));
    EXPECT_TRUE(pathExists("sub"));
    EXPECT_TRUE(pathExists("fifo"));
    EXPECT_FALSE(pathExists("sub/missing"));
    EXPECT_FALSE(pathExists(""));
}

// Sets or clears an environment variable for the object's lifetime.
class ScopedEnv {
public:
    // A null value removes the variable, while an empty string sets it to nothing. The old value
    // is copied before the change, because setenv may invalidate what getenv returned. The name is
    // kept as a pointer and has to outlive the object, as a string literal does.
    ScopedEnv(const char* name, const char* value) : name(name)
    {
        const char* old = std::getenv(name);
        hadOld = old != nullptr;
        if (old)
            previous = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (hadOld)
            setenv(name, previous.c_str(), 1);
        else
            unsetenv(name);
    }

private:
    const char* name;
    bool hadOld;
    std::string previous;
};

// An absolute XDG_CACHE_HOME is used as it is; a relative, empty or unset one gives way to HOME
// with /.cache added, and without an absolute HOME either the result is empty.
TEST(SystemCache, UserCacheDirectoryFromTheEnvironment)
{
    struct Case {
        const char* xdg;
        const char* home;
        const char* cache;
    };
    const Case cases[] = {
        {"/x/cache", "/h", "/x/cache"},
        {"relative/cache", "/h", "/h/.cache"},
        {"", "/h", "/h/.cache"},
        {nullptr, "/h", "/h/.cache"},
        {nullptr, "relative", ""},
        {"", "", ""},
        {nullptr, nullptr, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)"));
        const ScopedEnv xdg("XDG_CACHE_HOME", c.xdg);
        const ScopedEnv home("HOME", c.home);
        EXPECT_EQ(userCacheDirectory(), c.cache);
    }
}

// An existing directory is taken only when nobody but the user can change
// what is in it; a new one is made private. Nothing found is changed.
TEST(SystemCache, PrivateDirectories)
{
    struct Case {
        const char* label;
        std::function<void(const std::string&)> setUp;
        bool accepted;
    };
    // Returns a set-up step that makes a directory with exactly this mode. chmod has to follow,
    // since mkdir's mode is cut by the umask: under 022, 0770 would become 0750 and lose the group
    // write bit the case is about.
    const auto directory = [](mode_t mode) {
        return [mode](const std::string& path) {
            ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
            ASSERT_EQ(chmod(path.c_str(), mode), 0);
        };
    };
    // The link's target lies beside it with "-target" added and carries the mode, so the verdict
    // has to come from the directory the link leads to.
    const auto linkTo = [](mode_t mode) {
        return [mode](const std::string& path) {
            ASSERT_EQ(mkdir((path + "-target").c_str(), 0700), 0);
            ASSERT_EQ(chmod((path + "-target").c_str(), mode), 0);
            ASSERT_EQ(symlink((path + "-target").c_str(), path.c_str()), 0);
        };
    };
    // What decides is write access for group or others: 0755 passes, while 0770 and 0703 (3 is
    // write and search) fail. The sticky bit of 01777 does not help, since others could still add
    // files.
    const Case cases[] = {
        {"missing, made", [](const std::string&) {}, true},
        {"private", directory(0700), true},
        {"readable by all", directory(0755), true},
        {"group-writable", directory(0770), false},
        {"writable by others", directory(0703), false},
        {"sticky, writable by all", directory(01777), false},
        {"link to a private directory", linkTo(0700), true},
        {"link to a group-writable directory", linkTo(0770), false},
        {"regular file",
         [](const std::string& path) {
             const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
             ASSERT_GE(fd, 0);
             close(fd);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string path = dir.file("cache");
        c.setUp(path);
        const Stat before = statOf(path);
        EXPECT_EQ(makePrivateDirectory(path), c.accepted);
        const Stat after = statOf(path);
        if (before.exists)
            EXPECT_EQ(after.mode, before.mode);
        else
            EXPECT_EQ(after.mode, static_cast<mode_t>(S_IFDIR | 0700));
    }
    // One directory is made and no parents: with "no" missing the call fails, and "no" is still
    // missing afterwards.
    TempDir dir;
    EXPECT_FALSE(makePrivateDirectory(dir.file("no/parent")));
    EXPECT_FALSE(statOf(dir.file("no")).exists);
}

TEST(SystemCache, AnotherUsersDirectoryIsRefused)
{
    TempDir dir;
    const std::string path = dir.file("cache");
    ASSERT_EQ(mkdir(path.c_str(), 0700), 0);
    if (chown(path.c_str(), stranger, stranger) != 0)
        GTEST_SKIP() << "only root can give a directory away";
    EXPECT_FALSE(makePrivateDirectory(path));
    EXPECT_FALSE(makePrivateDirectory(path + "\\"));
}

int writeText(int fd, const std::string& text)
{
    return writeFully(fd, text.data(), text.size()) ? 1 : 0;
}

// The log is opened without truncating and checked before anything is done
// to it, so a name planted at its place leaves what it points at untouched.
TEST(SystemLog, PrivateLogOpensOnlyTheUsersOwnFile)
{
    struct Case {
        const char* label;
        std::function<void(const TempDir&, const std::string& log)> setUp;
        bool replace;
        bool opens;
        const char* logAfterWrite;  // the log's content after writing "new"
    };
    // Mode 0644 can be replaced but not appended to: a new file gets mode 0600, while appended
    // entries would stay readable by others.
    const auto existing = [](const TempDir& dir, const std::string&) {
        ASSERT_EQ(chmod(dir.write("rar.log", "old\n").c_str(), 0644), 0);
    };
    const auto existingPrivate = [](const TempDir& dir, const std::string&) {
        ASSERT_EQ(chmod(dir.write("rar.log", "old\n").c_str(), 0600), 0);
    };
    // A hard link is the victim's own file under a second name, so writing or truncating through
    // the log's name would change the victim.
    const auto hardLink = [](const TempDir& dir, const std::string& log) {
        ASSERT_EQ(link(dir.file("victim").c_str(), log.c_str()), 0);
    };
    const auto symbolicLink = [](const TempDir& dir, const std::string& log) {
        ASSERT_EQ(symlink(dir.file("victim").c_str(), log.c_str()), 0);
    };
    const Case cases[] = {
        {"new, to replace", [](const TempDir&, const std::string&) {}, true, true, "new"},
        {"new, to append", [](const TempDir&, const std::string&) {}, false, true, "new"},
        {"old log readable by others, replaced", existing, true, true, "new"},
        {"old log readable by others, not appended to", existing, false, false, nullptr},
        {"old private log, replaced", existingPrivate, true, true, "new"},
        {"old private log, appended to", existingPrivate, false, true, "old\nnew"},
        {"hard link to another file, to replace", hardLink, true, false, nullptr},
        {"hard link to another file, to append", hardLink, false, false, nullptr},
        {"symbolic link, to replace", symbolicLink, true, false, nullptr},
        {"symbolic link, to append", symbolicLink, false, false, nullptr},
        {"dangling symbolic link",
         [](const TempDir& dir, const std::string& log) {
             ASSERT_EQ(symlink(dir.file("nowhere").c_str(), log.c_str()), 0);
         },
         true, false, nullptr},
        {"FIFO", [](const TempDir&, const std::string& log) { ASSERT_TRUE(makeFifo(log)); }, true, false, nullptr},
        {"directory", [](const TempDir&, const std::string& log) { ASSERT_EQ(mkdir(log.c_str(), 0700), 0); }, true,
         false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string victim = dir.write("victim", "someone's data\n");
        ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
        const std::string log = dir.file("rar.log");
        c.setUp(dir, log);
        const Stat before = statOf(log);
        const int fd = openPrivateLog(log, c.replace);
        EXPECT_EQ(fd >= 0, c.opens);
        if (fd >= 0) {
            EXPECT_EQ(writeText(fd, "new"), 1);
            closeFile(fd);
            EXPECT_EQ(readFileBytes(log), c.logAfterWrite);
            const Stat after = statOf(log);
            // A replaced or newly made log ends up at 0600, also where the old one had 0644; an
            // appended one keeps the mode it had.
            EXPECT_EQ(after.mode, c.replace || !before.exists ? static_cast<mode_t>(S_IFREG | 0600) : before.mode);
            EXPECT_EQ(after.links, 1u);
        } else {
            // The mode includes the file type, so equal modes also show that a link is still a
            // link and a FIFO still a FIFO.
            const Stat after = statOf(log);
            EXPECT_EQ(after.exists, before.exists);
            EXPECT_EQ(after.mode, before.mode);
        }
        EXPECT_EQ(readFileBytes(victim), "someone's data\n");
        EXPECT_EQ(statOf(victim).mode, static_cast<mode_t>(S_IFREG | 0644));
        // Opening with O_CREAT through the dangling link would have made this file.
        EXPECT_FALSE(statOf(dir.file("nowhere")).exists);
    }
}

// Whoever opened the old log (while it could be read, or before a mode
// change) keeps a descriptor of the old file, which takes none of the new
// log's entries; nothing else is left beside the log.
TEST(SystemLog, ReplacingMakesANewFile)
{
    for (const mode_t mode : {0644, 0600}) {
        SCOPED_TRACE(mode);
        TempDir dir;
        const std::string log = dir.write("rar.log", "old\n");
        ASSERT_EQ(chmod(log.c_str(), mode), 0);
        // Opened before the replacement and not read until after it, so its position is still at
        // the start when readAll looks.
        const int held = open(log.c_str(), O_RDONLY);
        ASSERT_GE(held, 0);
        const int fd = openPrivateLog(log, true);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(writeText(fd, "new entry\n"), 1);
        closeFile(fd);
        const int appended = openPrivateLog(log, false);
        ASSERT_GE(appended, 0);
        EXPECT_EQ(writeText(appended, "next entry\n"), 1);
        closeFile(appended);

        // The old file lives on as long as held is open, even though its name now leads to another
        // file. Truncating and rewriting it in place would show the new entries here.
        EXPECT_EQ(readAll(held), "old\n");
        close(held);
        EXPECT_EQ(readFileBytes(log), "new entry\nnext entry\n");
        EXPECT_EQ(statOf(log).mode, static_cast<mode_t>(S_IFREG | 0600));
        EXPECT_EQ(statOf(log).links, 1u);
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"rar.log"});
    }
}

// A FIFO planted where a file is opened is refused before any open: the
// side of it that another process waits on never sees a partner arrive.
// (Opening and then refusing it would release that process.)
TEST(SystemOpen, FifosAreRefusedWithoutBeingOpened)
{
    struct Case {
        const char* label;
        std::function<int(const std::string&)> open;
        int waiterFlags;  // the other side, opened by someone who waits
        int releaseFlags;
    };
    // The waiter takes the side opposite to the one the call under test would open: a writer waits
    // when the call reads, a reader when it writes.
    const Case cases[] = {
        {"for reading", [](const std::string& name) { return openForReading(name); }, O_WRONLY,
         O_RDONLY | O_NONBLOCK},
        {"as a log to append to", [](const std::string& name) { return openPrivateLog(name, false); }, O_RDONLY,
         O_WRONLY | O_NONBLOCK},
        {"as a log to replace", [](const std::string& name) { return openPrivateLog(name, true); }, O_RDONLY,
         O_WRONLY | O_NONBLOCK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        const std::string fifo = dir.file("fifo");
        ASSERT_TRUE(makeFifo(fifo));
        std::atomic<bool> partnerArrived{false};
        // Written by the waiter and read here after join, so it needs no atomic; partnerArrived is
        // read while the thread runs, and does.
        int waiterFd = -1;
        std::thread waiter([&] {
            waiterFd = open(fifo.c_str(), c.waiterFlags);
            partnerArrived = true;
        });
        // Long enough for the waiter to be inside its open.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(c.open(fifo), -1);
        // Time for the waiter to wake and set the flag if the call did open the FIFO; without it
        // the check could pass too early.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(partnerArrived);
        // Has to come before join: the waiter's blocking open returns when the other side opens,
        // and without that join would wait for good.
        const int release = open(fifo.c_str(), c.releaseFlags);
        EXPECT_GE(release, 0);
        waiter.join();
        EXPECT_GE(waiterFd, 0);
        close(release);
        close(waiterFd);
    }
}

TEST(SystemLog, AnotherUsersLogIsRefused)
{
    TempDir dir;
    const std::string log = dir.write("rar.log", "theirs\n");
    ASSERT_EQ(chmod(log.c_str(), 0666), 0);
    if (chown(log.c_str(), stranger, stranger) != 0)
        GTEST_SKIP() << "only root can give a file away";
    // Mode bits do not stop root, and a run that gets here could chown, so the refusal has to come
    // from openPrivateLog itself and not from the kernel.
    EXPECT_EQ(openPrivateLog(log, true), -1);
    EXPECT_EQ(openPrivateLog(log, false), -1);
    EXPECT_EQ(readFileBytes(log), "theirs\n");
    EXPECT_EQ(statOf(log).mode, static_cast<mode_t>(S_IFREG | 0666));
}

TEST(SystemClock, TicksCountMilliseconds)
{
    const uint64_t start = tickMilliseconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const uint64_t later = tickMilliseconds();
    EXPECT_GE(later - start, 29u);
}

// The advice leaves every block as usable as before, small, unaligned or
// null; where the kernel has transparent huge pages, the 2 MB-aligned part
// of a large block is marked for them ("hg" among its mapping's flags).
TEST(SystemMemory, LargeBlockAdviceKeepsBlocksUsable)
{
    adviseLargeBlock(nullptr, 64u << 20);
    for (size_t size : {size_t(0), size_t(100), size_t(8u << 20) - 1, size_t(24u << 20) + 123}) {
        SCOPED_TRACE(size);
        // The extra byte leaves room for block + 1, an odd address, since malloc aligns its
        // blocks; it also keeps the request above zero for size 0.
        unsigned char* block = static_cast<unsigned char*>(std::malloc(size + 1));
        ASSERT_NE(block, nullptr);
        adviseLargeBlock(block + 1, size);
        // i * 7 alone repeats every 256 bytes, so pages of 4096 bytes would look alike; i >> 12
        // adds the page number, so that byte 0 is 0 but byte 4096 is 1.
        for (size_t i = 0; i < size; ++i)
            block[1 + i] = static_cast<unsigned char>(i * 7 + (i >> 12));
        bool same = true;
        for (size_t i = 0; i < size; ++i)
            same = same && block[1 + i] == static_cast<unsigned char>(i * 7 + (i >> 12));
        EXPECT_TRUE(same);
        if (size > (16u << 20) && readFileBytes("/sys/kernel/mm/transparent_hugepage/enabled").size() > 0) {
            // The mapping that holds the block's middle.
            const uintptr_t middle = reinterpret_cast<uintptr_t>(block) + size / 2;
            // Read while the block is still allocated. Advice on part of a mapping splits it, so
            // the block can cover several entries; its middle, about 12 MB from either end, lies
            // well within the 2 MB-aligned part.
            const std::string maps = readFileBytes("/proc/self/smaps");
            bool inside = false;
            std::string flags;
            // An address line such as "1000-3000 rw-p" opens an entry and sets inside for the
            // lines after it, until the next address line sets it anew. The VmFlags line of the
            // entry that holds the middle is kept.
            for (size_t at = 0; at < maps.size();) {
                const size_t end = maps.find('\n', at);
                const std::string line = maps.substr(at, end - at);
                at = end == std::string::npos ? maps.size() : end + 1;
                unsigned long from = 0, to = 0;
                if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2)
                    inside = middle >= from && middle < to;
                else if (inside && line.rfind("VmFlags:", 0) == 0)
                    flags = line;
            }
            // If no entry held the middle, flags is empty and this fails too. The space before hg
            // keeps it from matching the end of a longer word.
            EXPECT_NE(flags.find(" hg"), std::string::npos) << flags;
        }
        std::free(block);
    }
}

}  // namespace
