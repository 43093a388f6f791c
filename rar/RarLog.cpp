#include "rar/RarLog.h"

#include "system/SystemFile.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace demokit::internal {

namespace {

// Plain storage with no constructor, so it is ready even for a call made from
// another file's static initializer. Written once, under the once flag (whose
// constant constructor needs no initializer either), and only read after:
// every thread that logs has passed rarLogStart first.
struct RarLogState {
    char path[4096];
    uint64_t startMs;
    bool enabled;
};

RarLogState rarLogState;
std::once_flag rarLogOnce;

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

void rarCreateLog()
{
    RarLogState& log = rarLogState;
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

} // namespace

void rarLogStart()
{
    std::call_once(rarLogOnce, rarCreateLog);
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
    // One write per entry: the log is opened for appending, so entries of
    // calls on other threads go before or after it, never into it.
    // The room holds the fixed text with the widest numbers.
    std::string entry(64 + strlen(file) + strlen(message), '\0');
    const int length = snprintf(&entry[0], entry.size(), " %8u ms (line %u in %s):\n              - %s\n", elapsed,
                                line, file, message);
    if (length > 0 && static_cast<size_t>(length) < entry.size())
        writeFully(fd, entry.data(), static_cast<size_t>(length));
    closeFile(fd);
}

} // namespace demokit::internal
