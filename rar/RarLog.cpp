#include "rar/RarLog.h"

#include "system/SystemFile.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace demokit::internal {

namespace {

// Plain storage with no constructor, so it is ready even for a call made from
// another file's static initializer.
struct RarLogState {
    char path[4096];
    uint64_t startMs;
    bool enabled;
    bool started;
};

RarLogState rarLogState;

// The log's directories are created on the way; each must be private to the
// user, or someone else could swap the log for a link between two opens.
bool rarLogPath(char* path, size_t size)
{
    const std::string cache = userCacheDirectory();
    if (cache.empty() || !makePrivateDirectory(cache) || !makePrivateDirectory(cache + "/demokit"))
        return false;
    const int n = snprintf(path, size, "%s/demokit/rar.log", cache.c_str());
    return n > 0 && static_cast<size_t>(n) < size;
}

void rarWriteText(int fd, const char* text)
{
    writeFully(fd, text, strlen(text));
}

} // namespace

void rarLogStart()
{
    RarLogState& log = rarLogState;
    if (log.started)
        return;
    log.started = true;
    log.startMs = tickMilliseconds();
    if (!rarLogPath(log.path, sizeof log.path))
        return;
    const int fd = openPrivateLog(log.path, true);
    if (fd < 0)
        return;
    log.enabled = true;
    rarWriteText(fd, "demokit RAR 2.x extraction module, debug log\n");
    char built[128];
    snprintf(built, sizeof built, "(executable compiled on %s at %s)\n\n", __DATE__, __TIME__);
    rarWriteText(fd, built);
    closeFile(fd);
}

void rarLog(const char* message, const char* sourceFile, unsigned line)
{
    const RarLogState& log = rarLogState;
    if (!log.enabled)
        return;
    const int fd = openPrivateLog(log.path, false);
    if (fd < 0)
        return;
    const char* slash = strrchr(sourceFile, '/');
    const char* file = slash ? slash + 1 : sourceFile;
    const unsigned elapsed = static_cast<unsigned>(tickMilliseconds() - log.startMs);
    char place[4200];
    snprintf(place, sizeof place, " %8u ms (line %u in %s):\n              - ", elapsed, line, file);
    rarWriteText(fd, place);
    rarWriteText(fd, message);
    rarWriteText(fd, "\n");
    closeFile(fd);
}

} // namespace demokit::internal
