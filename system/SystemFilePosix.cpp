#include "system/SystemFile.h"
#include "system/ProgramPath.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace demokit::internal {

namespace {

// A name is looked up before it is opened, and only a regular file (or a
// link to one, for reading) goes on: opening a device or a FIFO has effects
// of its own (a terminal becomes the controlling one, a FIFO's writer is
// released), whether or not it is refused afterwards. O_NONBLOCK keeps an
// open from waiting should the name change to a FIFO after the look-up, and
// fstat then refuses anything other than the file looked up (the same device
// and inode). A file that was not there is created only if it still is not
// (O_EXCL). The flag is cleared again afterwards so reads and writes block
// as usual.
int openChecked(const std::string& path, int flags, mode_t mode, struct stat& info)
{
    struct stat looked {};
    const bool follow = !(flags & O_NOFOLLOW);
    const bool exists = (follow ? stat(path.c_str(), &looked) : lstat(path.c_str(), &looked)) == 0;
    if (exists ? !S_ISREG(looked.st_mode) : !(flags & O_CREAT))
        return -1;
    int fd;
    do
        fd = open(path.c_str(), flags | (exists ? 0 : O_EXCL) | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    const int status = fcntl(fd, F_GETFL);
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)
        || (exists && (info.st_dev != looked.st_dev || info.st_ino != looked.st_ino)) || status < 0
        || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Group- or other-writable places can have their entries swapped by someone
// else, and a place that belongs to someone else is theirs to change.
bool ownedAndPrivate(const struct stat& info)
{
    return info.st_uid == geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}

std::string toSystemPath(const std::string& name)
{
    std::string converted = name;
    std::replace(converted.begin(), converted.end(), '\\', '/');
    return converted;
}

bool pathExists(const std::string& name)
{
    struct stat info {};
    return stat(toSystemPath(name).c_str(), &info) == 0;
}

int openForReading(const std::string& name)
{
    struct stat info {};
    return openChecked(toSystemPath(name), O_RDONLY, 0, info);
}

int64_t readFully(int fd, void* buffer, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t got = read(fd, out + done, count - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

int64_t fileSize(int fd)
{
    struct stat info {};
    return fstat(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

int64_t seekTo(int fd, int64_t offset)
{
    if (offset < 0)
        return -1;
    return lseek(fd, static_cast<off_t>(offset), SEEK_SET);
}

int64_t seekBy(int fd, int64_t delta)
{
    return lseek(fd, static_cast<off_t>(delta), SEEK_CUR);
}

int64_t filePosition(int fd)
{
    return lseek(fd, 0, SEEK_CUR);
}

void closeFile(int fd)
{
    if (fd >= 0)
        close(fd);
}

std::string userCacheDirectory()
{
    // A relative XDG_CACHE_HOME is to be ignored, and a relative HOME would
    // put the cache wherever the program happens to run.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.cache";
    return std::string();
}

bool makePrivateDirectory(const std::string& path)
{
    const std::string systemPath = toSystemPath(path);
    if (mkdir(systemPath.c_str(), 0700) == 0)
        return true;
    if (errno != EEXIST)
        return false;
    // A link is judged by the directory it leads to: a user may well keep
    // the cache elsewhere.
    struct stat info {};
    return stat(systemPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && ownedAndPrivate(info);
}

int openPrivateLog(const std::string& path, bool replace)
{
    const std::string systemPath = toSystemPath(path);
    // A log that is anything but the user's own private file with one link
    // is refused as it is, and nothing is changed in it: no O_TRUNC, so a
    // planted hard link to someone's file keeps that file whole.
    struct stat info {};
    if (lstat(systemPath.c_str(), &info) == 0
        && (!S_ISREG(info.st_mode) || info.st_nlink != 1 || info.st_uid != geteuid()
            || (!replace && (info.st_mode & (S_IRWXG | S_IRWXO)) != 0)))
        return -1;
    if (replace) {
        // A new file takes the name, so whoever opened the old one (while it
        // was readable, say) reads nothing of the new log through it.
        std::string fresh = systemPath + ".XXXXXX";
        const int fd = mkostemp(&fresh[0], O_APPEND | O_CLOEXEC);
        if (fd < 0)
            return -1;
        if (fchmod(fd, 0600) != 0 || rename(fresh.c_str(), systemPath.c_str()) != 0) {
            unlink(fresh.c_str());
            close(fd);
            return -1;
        }
        return fd;
    }
    const int fd = openChecked(systemPath, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, 0600, info);
    if (fd < 0)
        return -1;
    if (info.st_nlink != 1 || info.st_uid != geteuid() || (info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

bool writeFully(int fd, const void* buffer, size_t count)
{
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const ssize_t put = write(fd, in + done, count - done);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

void wipeSecret(void* buffer, size_t count)
{
    explicit_bzero(buffer, count);
}

void adviseLargeBlock(void* block, size_t size)
{
#ifdef MADV_HUGEPAGE
    // Below a few huge pages the gain is lost in the call.
    const uintptr_t hugePage = uintptr_t(2) << 20;
    if (!block || size < 4 * hugePage)
        return;
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + hugePage - 1) & ~(hugePage - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(hugePage - 1);
    // Only advice: a kernel without transparent huge pages refuses it, and
    // the block works the same.
    if (end > start)
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
#else
    (void)block;
    (void)size;
#endif
}

uint64_t tickMilliseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000u + static_cast<uint64_t>(now.tv_nsec) / 1000000u;
}

} // namespace demokit::internal

std::string getProgramPath()
{
    // readlink does not say when the name was cut, so a full buffer means a
    // larger one is needed.
    std::string name(256, '\0');
    for (;;) {
        const ssize_t length = readlink("/proc/self/exe", &name[0], name.size());
        if (length < 0)
            return std::string();
        if (static_cast<size_t>(length) < name.size()) {
            name.resize(static_cast<size_t>(length));
            return name;
        }
        if (name.size() >= 65536)
            return std::string();
        name.resize(name.size() * 2);
    }
}
