#include "rar/RarLog.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct RarLogState {
    char path[4096];
    unsigned long long startMs;
    bool enabled;
    bool started;
};

RarLogState rarLogState;

unsigned long long rarTickMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000u
         + static_cast<unsigned long long>(now.tv_nsec) / 1000000u;
}

bool rarMakeDirectory(const char* path)
{
    return mkdir(path, 0700) == 0 || errno == EEXIST;
}

// Builds the log path in the user's cache directory and creates the two
// directories on the way. XDG says a relative XDG_CACHE_HOME is ignored.
bool rarLogPath(char* path, size_t size)
{
    char cache[4096];
    const char* xdg = getenv("XDG_CACHE_HOME");
    const char* home = getenv("HOME");
    int n;
    if (xdg && xdg[0] == '/')
        n = snprintf(cache, sizeof cache, "%s", xdg);
    else if (home && home[0] == '/')
        n = snprintf(cache, sizeof cache, "%s/.cache", home);
    else
        return false;
    if (n < 0 || static_cast<size_t>(n) >= sizeof cache || !rarMakeDirectory(cache))
        return false;
    n = snprintf(path, size, "%s/demokit", cache);
    if (n < 0 || static_cast<size_t>(n) >= size || !rarMakeDirectory(path))
        return false;
    n = snprintf(path, size, "%s/demokit/rar.log", cache);
    return n >= 0 && static_cast<size_t>(n) < size;
}

// O_NOFOLLOW refuses a planted link, O_NONBLOCK keeps a planted FIFO from
// blocking the open, and the regular-file test refuses everything else.
int rarOpenLog(int extraFlags)
{
    int fd = open(rarLogState.path, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extraFlags, 0600);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

void rarLogStart()
{
    if (rarLogState.started)
        return;
    rarLogState.started = true;
    rarLogState.startMs = rarTickMs();
    if (!rarLogPath(rarLogState.path, sizeof rarLogState.path))
        return;
    int fd = rarOpenLog(O_CREAT | O_TRUNC);
    if (fd < 0)
        return;
    // An old log may have been created with a wider mode.
    if (fchmod(fd, 0600) != 0) {
        close(fd);
        return;
    }
    rarLogState.enabled = true;
    dprintf(fd, "demokit RAR 2.x extraction module, debug log\n");
    dprintf(fd, "(executable compiled on %s at %s)\n\n", __DATE__, __TIME__);
    close(fd);
}

void rarLog(const char* message, const char* sourceFile, unsigned line)
{
    if (!rarLogState.enabled)
        return;
    int fd = rarOpenLog(O_APPEND);
    if (fd < 0)
        return;
    const char* slash = strrchr(sourceFile, '/');
    const char* file = slash ? slash + 1 : sourceFile;
    unsigned elapsed = static_cast<unsigned>(rarTickMs() - rarLogState.startMs);
    dprintf(fd, " %8u ms (line %u in %s):\n              - %s\n", elapsed, line, file, message);
    close(fd);
}
