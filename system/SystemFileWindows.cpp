// The Windows implementation of system/SystemFile.h. Files are opened through
// CreateFile, which can refuse what is not a regular file before a single
// byte is read, and handed to the C run time as binary descriptors: a text
// mode descriptor would turn CR LF into LF and stop at a Ctrl-Z.

#include "system/SystemFile.h"
#include "system/ProgramPath.h"

#include <windows.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace demokit::internal {

namespace {

// Only a file on a disk is a regular file: devices (NUL, CON, COM1), pipes
// and directories are refused, as are links when links are not followed.
bool isRegularFile(HANDLE file, bool allowLink)
{
    if (GetFileType(file) != FILE_TYPE_DISK)
        return false;
    BY_HANDLE_FILE_INFORMATION info {};
    if (!GetFileInformationByHandle(file, &info))
        return false;
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return false;
    return allowLink || !(info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// The C run time's reads and writes take an unsigned int count and answer
// an int, so large transfers go in parts.
unsigned int partOf(size_t left)
{
    return static_cast<unsigned int>(left < INT_MAX ? left : INT_MAX);
}

// The handle as a C run time descriptor, which then owns it; -1 on failure.
int toDescriptor(HANDLE file, int flags)
{
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), flags | _O_BINARY);
    if (fd < 0)
        CloseHandle(file);
    return fd;
}

// Absolute Windows names: a drive letter with a separator after its colon,
// or a UNC name.
bool isAbsolute(const char* name)
{
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    return (std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':' && separator(name[2]))
        || (separator(name[0]) && separator(name[1]));
}

} // namespace

// Windows takes '\\' and '/' alike, so names pass unchanged.
std::string toSystemPath(const std::string& name)
{
    return name;
}

bool pathExists(const std::string& name)
{
    struct _stat64 info {};
    return _stat64(toSystemPath(name).c_str(), &info) == 0;
}

int openForReading(const std::string& name)
{
    // A handle made without inheritable security attributes is not handed
    // to child processes. Opening a device or a pipe this way does not wait.
    HANDLE file = CreateFileA(toSystemPath(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    if (!isRegularFile(file, true)) {
        CloseHandle(file);
        return -1;
    }
    return toDescriptor(file, _O_RDONLY);
}

int64_t readFully(int fd, void* buffer, size_t count)
{
    unsigned char* out = static_cast<unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const int got = _read(fd, out + done, partOf(count - done));
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += static_cast<size_t>(got);
    }
    return static_cast<int64_t>(done);
}

int64_t fileSize(int fd)
{
    struct _stat64 info {};
    return _fstat64(fd, &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

int64_t seekTo(int fd, int64_t offset)
{
    if (offset < 0)
        return -1;
    return _lseeki64(fd, offset, SEEK_SET);
}

int64_t seekBy(int fd, int64_t delta)
{
    return _lseeki64(fd, delta, SEEK_CUR);
}

int64_t filePosition(int fd)
{
    return _lseeki64(fd, 0, SEEK_CUR);
}

void closeFile(int fd)
{
    if (fd >= 0)
        _close(fd);
}

// The user's local application data folder, which the user's profile keeps
// to the user; a relative value would put the log wherever the program runs.
std::string userCacheDirectory()
{
    const char* local = std::getenv("LOCALAPPDATA");
    if (local && isAbsolute(local))
        return local;
    return std::string();
}

// Windows guards the folder through the access lists it inherits from the
// user's profile rather than through mode bits, so an existing folder is
// accepted when it is a real folder and not a link or junction to elsewhere.
bool makePrivateDirectory(const std::string& path)
{
    const std::string systemPath = toSystemPath(path);
    if (CreateDirectoryA(systemPath.c_str(), nullptr))
        return true;
    if (GetLastError() != ERROR_ALREADY_EXISTS)
        return false;
    const DWORD attributes = GetFileAttributesA(systemPath.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
        && !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

int openPrivateLog(const std::string& path, bool replace)
{
    // FILE_FLAG_OPEN_REPARSE_POINT opens a planted link itself rather than
    // what it leads to, and the checks below refuse it, as they refuse a
    // hard link to another file, before anything in the file is changed.
    HANDLE file = CreateFileA(toSystemPath(path).c_str(), FILE_APPEND_DATA | GENERIC_WRITE, FILE_SHARE_READ,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    BY_HANDLE_FILE_INFORMATION info {};
    if (!isRegularFile(file, false) || !GetFileInformationByHandle(file, &info) || info.nNumberOfLinks != 1) {
        CloseHandle(file);
        return -1;
    }
    if (replace) {
        LARGE_INTEGER start {};
        if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
            CloseHandle(file);
            return -1;
        }
    }
    return toDescriptor(file, _O_WRONLY | _O_APPEND);
}

bool writeFully(int fd, const void* buffer, size_t count)
{
    const unsigned char* in = static_cast<const unsigned char*>(buffer);
    size_t done = 0;
    while (done < count) {
        const int put = _write(fd, in + done, partOf(count - done));
        if (put <= 0)
            return false;
        done += static_cast<size_t>(put);
    }
    return true;
}

void wipeSecret(void* buffer, size_t count)
{
    SecureZeroMemory(buffer, count);
}

uint64_t tickMilliseconds()
{
    return GetTickCount64();
}

} // namespace demokit::internal

std::string getProgramPath()
{
    // GetModuleFileName cuts the name to the buffer without failing, so a
    // full buffer means a larger one is needed.
    std::string name(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, &name[0], static_cast<DWORD>(name.size()));
        if (length == 0)
            return std::string();
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        if (name.size() >= 65536)
            return std::string();
        name.resize(name.size() * 2);
    }
}
