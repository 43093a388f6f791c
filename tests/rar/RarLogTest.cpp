// Where the debug log goes and how it is opened, each seen from a fresh
// process (the log is created once per process): the user's own cache
// directory, mode 0600, never through a planted link or a FIFO, never in a
// directory others can change, and never with the password in it or left in
// memory.

#include "tests/rar/RarTestSupport.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace rartest;

namespace {

struct Probe {
    ProcessResult run;
    std::string archive;
};

Probe runProbe(const TempDir& dir, const std::vector<std::string>& env, const std::vector<std::string>& extraArgs = {})
{
    Probe p;
    p.archive = save(dir, "probe.rar", archiveOf(storedEntry("probe.txt", textBytes("probe"))));
    std::vector<std::string> argv = {RAR_LOG_PROBE, p.archive, "probe.txt"};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    ProcessOptions options;
    options.extraEnv = env;
    options.workingDir = dir.path();
    options.timeoutSeconds = 20;
    p.run = runProcess(argv, options);
    return p;
}

#ifndef _WIN32
mode_t modeOf(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}
#endif

bool exists(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

const char* banner = "demokit RAR 2.x extraction module, debug log\n(executable compiled on ";

TEST(RarLog, GoesToTheCacheDirectoryReadableByTheUserOnly)
{
    TempDir dir;
    std::string cache = dir.file("cache");
    Probe p = runProbe(dir, {cacheEnvironment(cache), "HOME=" + dir.file("home")});
    EXPECT_NE(p.run.out.find("result 1 size 5"), std::string::npos) << p.run.out << p.run.err;
    std::string log = cache + "/demokit/rar.log";
#ifndef _WIN32
    // Windows keeps the folder to the user through the access lists of the
    // user's profile, not through mode bits.
    EXPECT_EQ(modeOf(log), static_cast<mode_t>(S_IFREG | 0600));
    EXPECT_EQ(modeOf(cache + "/demokit"), static_cast<mode_t>(S_IFDIR | 0700));
#endif
    // Written binary, so every line ends in LF alone on Windows too.
    std::string text = readFileBytes(log);
    EXPECT_EQ(text.find(banner), 0u) << text;
    EXPECT_NE(text.find("- Extracted 5 Bytes.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_FALSE(exists(dir.file("home")));
}

TEST(RarLog, WithoutAnAbsoluteXdgCacheHomeGoesUnderHome)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows: LOCALAPPDATA alone names the log's place, there is no HOME to fall back to";
#else
    for (const char* xdg : {"", "relative/cache"}) {
        TempDir dir;
        ASSERT_EQ(mkdir(dir.file("home").c_str(), 0700), 0);
        Probe p = runProbe(dir, {std::string("XDG_CACHE_HOME=") + xdg, "HOME=" + dir.file("home")});
        EXPECT_NE(p.run.out.find("result 1"), std::string::npos) << xdg;
        std::string text = readFileBytes(dir.file("home/.cache/demokit/rar.log"));
        EXPECT_EQ(text.find(banner), 0u) << xdg;
        EXPECT_EQ(modeOf(dir.file("relative")), 0u) << xdg;
    }
#endif
}

// With no usable cache directory the log goes nowhere: not into the
// current directory, not under the root, not where the parent's log is.
// The probe runs in an empty directory of its own, which must stay empty.
TEST(RarLog, NoCacheDirectoryMeansNoLog)
{
#ifdef _WIN32
    // LOCALAPPDATA alone names the place on Windows; the probe runs in a
    // directory that holds only its archive, and so it must stay.
    for (const char* entry : {"LOCALAPPDATA=", "LOCALAPPDATA=relative\\local", "LOCALAPPDATA=C:relative"}) {
        SCOPED_TRACE(entry);
        const std::string parentLog = readFileBytes(rarLogFile());
        TempDir dir;
        Probe p = runProbe(dir, {entry});
        EXPECT_NE(p.run.out.find("result 1 size 5"), std::string::npos) << p.run.out << p.run.err;
        std::vector<std::string> left;
        for (const auto& found : std::filesystem::recursive_directory_iterator(dir.path()))
            left.push_back(found.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"probe.rar"});
        EXPECT_EQ(readFileBytes(rarLogFile()), parentLog);
    }
#else
    TempDir archives;
    const std::string notADirectory = archives.write("plain-file", "");
    struct Case {
        const char* label;
        std::vector<std::string> unset;  // removed from the environment
        std::vector<std::string> env;    // set in it
    };
    const Case cases[] = {
        {"both unset", {"XDG_CACHE_HOME", "HOME"}, {}},
        {"both empty", {}, {"XDG_CACHE_HOME=", "HOME="}},
        {"both relative", {}, {"XDG_CACHE_HOME=cache", "HOME=home"}},
        {"under a plain file", {}, {"XDG_CACHE_HOME=" + notADirectory + "/cache", "HOME=" + notADirectory}},
    };
    const std::vector<std::string> underTheRoot = {"/.cache/demokit/rar.log", "/demokit/rar.log", "/rar.log"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<bool> thereBefore;
        for (const std::string& path : underTheRoot)
            thereBefore.push_back(modeOf(path) != 0);
        const std::string parentLog = readFileBytes(rarLogFile());
        TempDir work;
        std::vector<std::string> argv = {"env"};
        for (const std::string& name : c.unset) {
            argv.push_back("-u");
            argv.push_back(name);
        }
        const std::string archive = save(archives, "probe.rar", archiveOf(storedEntry("probe.txt", textBytes("probe"))));
        argv.insert(argv.end(), {RAR_LOG_PROBE, archive, "probe.txt"});
        ProcessOptions options;
        options.extraEnv = c.env;
        options.workingDir = work.path();
        options.timeoutSeconds = 20;
        const ProcessResult run = runProcess(argv, options);
        EXPECT_NE(run.out.find("result 1 size 5"), std::string::npos) << run.out << run.err;
        std::vector<std::string> left;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(work.path()))
            left.push_back(entry.path().string());
        EXPECT_EQ(left, std::vector<std::string>());
        for (size_t i = 0; i < underTheRoot.size(); ++i) {
            if (!thereBefore[i]) {
                EXPECT_EQ(modeOf(underTheRoot[i]), 0u) << underTheRoot[i];
            }
        }
        EXPECT_EQ(readFileBytes(rarLogFile()), parentLog);
        EXPECT_TRUE(S_ISREG(modeOf(notADirectory)));
        EXPECT_EQ(readFileBytes(notADirectory), "");
    }
#endif
}

// Whatever is planted at the log's place is left exactly as it was, and so
// is the file it leads to; the extraction itself still succeeds.
TEST(RarLog, NeverWritesThroughAPlantedName)
{
    struct Case {
        const char* label;
        int (*plant)(const char* victim, const char* log);
    };
#ifdef _WIN32
    // Windows has no FIFOs, and a symbolic link needs a privilege to make.
    const Case cases[] = {
        {"hard link", [](const char* victim, const char* log) { return CreateHardLinkA(log, victim, nullptr) ? 0 : -1; }},
    };
#else
    const Case cases[] = {
        {"symbolic link", [](const char* victim, const char* log) { return symlink(victim, log); }},
        {"hard link", [](const char* victim, const char* log) { return link(victim, log); }},
        {"FIFO", [](const char*, const char* log) { return makeFifo(log) ? 0 : -1; }},
    };
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::string cache = dir.file("cache");
        std::string victim = dir.write("victim.txt", "must stay as it is");
        std::filesystem::create_directories(cache + "/demokit");
        std::string log = cache + "/demokit/rar.log";
#ifndef _WIN32
        ASSERT_EQ(chmod(victim.c_str(), 0644), 0);
        ASSERT_EQ(chmod(cache.c_str(), 0700), 0);
        ASSERT_EQ(chmod((cache + "/demokit").c_str(), 0700), 0);
#endif
        ASSERT_EQ(c.plant(victim.c_str(), log.c_str()), 0);
#ifndef _WIN32
        const mode_t planted = modeOf(log);
#endif
        Probe p = runProbe(dir, {cacheEnvironment(cache)});
        EXPECT_NE(p.run.out.find("result 1 size 5"), std::string::npos) << p.run.out << p.run.err << p.run.signal;
        EXPECT_EQ(readFileBytes(victim), "must stay as it is");
#ifndef _WIN32
        EXPECT_EQ(modeOf(victim), static_cast<mode_t>(S_IFREG | 0644));
        EXPECT_EQ(modeOf(log), planted);
#endif
    }
}

// The log's directories must be the user's own and closed to others, or
// someone else could swap the log for a link between two of its opens.
TEST(RarLog, NoLogInACacheOthersCanChange)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows: folders are guarded by access lists, not by the mode bits and owners tried here";
#else
    struct Case {
        const char* label;
        mode_t cacheMode;
        mode_t demokitMode;  // 0: not made beforehand
        bool cacheToStranger;
    };
    const Case cases[] = {
        {"group-writable cache", 0770, 0, false},
        {"cache writable by all", 0777, 0, false},
        {"sticky cache writable by all", 01777, 0, false},
        {"group-writable demokit directory", 0700, 0770, false},
        {"demokit directory writable by others", 0700, 0703, false},
        {"cache of another user", 0755, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir dir;
        std::string cache = dir.file("cache");
        ASSERT_EQ(mkdir(cache.c_str(), 0700), 0);
        if (c.demokitMode) {
            ASSERT_EQ(mkdir((cache + "/demokit").c_str(), 0700), 0);
            ASSERT_EQ(chmod((cache + "/demokit").c_str(), c.demokitMode), 0);
        }
        ASSERT_EQ(chmod(cache.c_str(), c.cacheMode), 0);
        if (c.cacheToStranger && chown(cache.c_str(), 65534, 65534) != 0) {
            std::cout << "skipped: only root can give a directory away\n";
            continue;
        }
        Probe p = runProbe(dir, {"XDG_CACHE_HOME=" + cache});
        EXPECT_NE(p.run.out.find("result 1 size 5"), std::string::npos) << p.run.out << p.run.err;
        EXPECT_EQ(modeOf(cache + "/demokit/rar.log"), 0u);
        EXPECT_EQ(modeOf(cache), static_cast<mode_t>(S_IFDIR | c.cacheMode));
    }
#endif
}

TEST(RarLog, ReplacesAnOldLogAndNarrowsItsMode)
{
    TempDir dir;
    std::string cache = dir.file("cache");
    std::string log = dir.write("cache/demokit/rar.log", "an old log from an earlier run\n");
#ifndef _WIN32
    ASSERT_EQ(chmod(log.c_str(), 0644), 0);
    ASSERT_EQ(chmod(cache.c_str(), 0700), 0);
    ASSERT_EQ(chmod((cache + "/demokit").c_str(), 0700), 0);
#endif
    runProbe(dir, {cacheEnvironment(cache)});
#ifndef _WIN32
    EXPECT_EQ(modeOf(log), static_cast<mode_t>(S_IFREG | 0600));
#endif
    std::string text = readFileBytes(log);
    EXPECT_EQ(text.find(banner), 0u);
    EXPECT_EQ(text.find("an old log"), std::string::npos);
}

TEST(RarLog, PasswordIsNeitherLoggedNorLeftInMemory)
{
    TempDir dir;
    std::string cache = dir.file("cache");
    const std::string password = "s3cret-Pass-phrase";
    Probe p = runProbe(dir, {cacheEnvironment(cache)}, {password});
    EXPECT_NE(p.run.out.find("scan finds a copy: yes"), std::string::npos) << p.run.out;
    EXPECT_NE(p.run.out.find("result 1 size 5"), std::string::npos) << p.run.out;
    EXPECT_NE(p.run.out.find("password left in static storage: no"), std::string::npos) << p.run.out;
    std::string text = readFileBytes(cache + "/demokit/rar.log");
    EXPECT_NE(text.find("Extracted"), std::string::npos);
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
}

}  // namespace
