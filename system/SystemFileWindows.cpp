// The Windows implementation of system/SystemFile.h. Files are opened through
// CreateFile, which can refuse what is not a regular file before a single
// byte is read, and handed to the C run time as binary descriptors: a text
// mode descriptor would turn CR LF into LF and stop at a Ctrl-Z.

#include "system/SystemFile.h"
#include "system/ProgramPath.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <string>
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

// Names that reach a device rather than a file: the device namespace
// (\\.\COM1, \\.\pipe\name) and the reserved device names, which mean
// the device in any folder and with any extension (CON, NUL.txt, dir\COM1).
// Even a look-up of their attributes could open them, so they are refused
// by name alone.
bool isDeviceName(const std::string& name)
{
    const auto separator = [](char c) { return c == '\\' || c == '/'; };
    if (name.size() >= 4 && separator(name[0]) && separator(name[1]) && name[2] == '.' && separator(name[3]))
        return true;
    // "COM1:" names the port as well.
    const size_t end = !name.empty() && name.back() == ':' ? name.size() - 1 : name.size();
    size_t start = name.find_last_of("\\/:", end - (end > 0));
    start = start == std::string::npos ? 0 : start + 1;
    std::string base = name.substr(start, std::min(name.find('.', start), end) - start);
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    for (char& c : base)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" || base == "CONOUT$")
        return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0)
        && base[3] >= '1' && base[3] <= '9';
}

// The attributes of what a name leads to, looked up without opening a
// device; INVALID_FILE_ATTRIBUTES when there is nothing or a device.
DWORD lookUp(const std::string& name)
{
    return isDeviceName(name) ? INVALID_FILE_ATTRIBUTES : GetFileAttributesA(name.c_str());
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
    // The name is looked up first: opening a device or a pipe has effects
    // of its own (a pipe's server sees a client arrive) even if it is
    // refused afterwards. A handle made without inheritable security
    // attributes is not handed to child processes.
    const DWORD attributes = lookUp(toSystemPath(name));
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)))
        return -1;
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
    const std::string systemPath = toSystemPath(path);
    if (isDeviceName(systemPath))
        return -1;
    // FILE_FLAG_OPEN_REPARSE_POINT opens a planted link itself rather than
    // what it leads to, and the checks below refuse it, as they refuse a
    // hard link to another file, before anything in the file is changed.
    const auto acceptable = [](HANDLE file) {
        BY_HANDLE_FILE_INFORMATION info {};
        return isRegularFile(file, false) && GetFileInformationByHandle(file, &info) && info.nNumberOfLinks == 1;
    };
    if (replace) {
        // What is there already is only looked at (no access to its data)...
        HANDLE old = CreateFileA(systemPath.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        const bool existed = old != INVALID_HANDLE_VALUE;
        if (existed) {
            const bool ok = acceptable(old);
            CloseHandle(old);
            if (!ok)
                return -1;
        } else if (GetLastError() != ERROR_FILE_NOT_FOUND) {
            return -1;
        }
        // ...and a new file takes its name, so that a handle opened on the
        // old one sees nothing of the new log. Windows renames nothing over
        // an open file, so the old one moves aside first and is deleted
        // (gone once its last handle closes); a handle that does not share
        // deletion keeps it in place, and the log is refused.
        const std::string process = std::to_string(GetCurrentProcessId());
        const std::string fresh = systemPath + ".new-" + process;
        const std::string aside = systemPath + ".old-" + process;
        HANDLE file = CreateFileA(fresh.c_str(), FILE_APPEND_DATA | GENERIC_WRITE | DELETE,
                                  FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return -1;
        const bool moved = existed && MoveFileExA(systemPath.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING);
        if ((existed && !moved) || !MoveFileExA(fresh.c_str(), systemPath.c_str(), 0)) {
            if (moved)
                MoveFileExA(aside.c_str(), systemPath.c_str(), 0);
            CloseHandle(file);
            DeleteFileA(fresh.c_str());
            return -1;
        }
        if (moved)
            DeleteFileA(aside.c_str());
        return toDescriptor(file, _O_WRONLY | _O_APPEND);
    }
    HANDLE file = CreateFileA(systemPath.c_str(), FILE_APPEND_DATA | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return -1;
    if (!acceptable(file)) {
        CloseHandle(file);
        return -1;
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

void adviseLargeBlock(void*, size_t)
{
    // Large pages on Windows need a privilege most users lack; the block
    // takes the system's usual pages.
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
