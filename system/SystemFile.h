#pragma once

// The operating-system calls of the file layer and the RAR module, behind one
// narrow set of plain functions. This header is the whole interface: each
// system has one implementation file (SystemFilePosix.cpp,
// SystemFileWindows.cpp), and nothing above this folder talks to the
// system's file calls directly. Every file is read and written as binary.
//
// Names handed in are the system's own: parts separated by '\\' or '/'.
// Every function that takes a name converts it with toSystemPath itself.
//
// Descriptors are small non-negative ints, -1 meaning none; positions and
// sizes are 64-bit so that large archives are measured correctly.

#include <cstddef>
#include <cstdint>
#include <string>

// Internal to the library: not installed, and kept out of the global
// namespace, where a program's own readFully or closeFile would clash.
namespace demokit::internal {

// name in the form the system's calls want it: on POSIX every '\\' becomes
// '/'; Windows takes both as they are. The only place that knows that form.
std::string toSystemPath(const std::string& name);

// Whether anything (a file, a directory, ...) exists under name.
bool pathExists(const std::string& name);

// Opens name read-only. Only a regular file (or a link to one) is opened: the
// name is looked up first, and a directory, FIFO, device or socket gives -1
// without being opened at all. The open itself never waits and never makes a
// terminal the controlling one. The descriptor is not inherited by child
// processes.
int openForReading(const std::string& name);

// Reads count bytes, retrying short reads and interruptions. Returns the
// number read (less than count only at the end of the file), or -1 on error.
int64_t readFully(int fd, void* buffer, size_t count);

// The size of the open file in bytes, or -1.
int64_t fileSize(int fd);

// Move the read position to offset from the start, or by delta from where it
// is; both answer the new position, or -1 (the position is then unchanged).
int64_t seekTo(int fd, int64_t offset);
int64_t seekBy(int fd, int64_t delta);

// The current read position, or -1.
int64_t filePosition(int fd);

void closeFile(int fd);

// Where the user's own cache files belong (on POSIX $XDG_CACHE_HOME when it
// is absolute, otherwise $HOME/.cache when HOME is absolute; on Windows
// %LOCALAPPDATA% when it is absolute); empty when there is no such place.
std::string userCacheDirectory();

// Makes sure path is a directory only its owner may change: creates it with
// access for the user alone, or accepts an existing one (or the directory a
// link there leads to) only when it belongs to the user and neither the
// group nor others may write to it (on Windows, which guards folders by the
// access lists of the user's profile: a real folder, not a link or
// junction). False otherwise.
bool makePrivateDirectory(const std::string& path);

// Opens path for writing a private log, readable and writable by the user
// alone. What is at path already must be the user's own regular file with
// one link, not a link; anything else is refused (-1) and left as it is.
// When replace is true a new file takes the name (made beside it, then
// renamed over it), so that a descriptor opened on the old one sees nothing
// of the new log; otherwise the log is created, or an existing one appended
// to, which is refused when its mode lets the group or others in. Writes go
// to its end. Never opens a planted FIFO or device.
int openPrivateLog(const std::string& path, bool replace);

// Writes count bytes whole; false on an error.
bool writeFully(int fd, const void* buffer, size_t count);

// Overwrites count bytes with zeros in a way the compiler may not drop as a
// dead store (for passwords and key material about to go out of use).
void wipeSecret(void* buffer, size_t count);

// Says that a freshly allocated block of size bytes is about to be written
// whole and then read whole, as an entry unpacked from an archive is. On
// Linux the 2 MB-aligned part of a block of several megabytes is given
// transparent huge pages (madvise), so that writing it takes a page fault
// per 2 MB instead of per 4 KB and reading it misses the TLB less; elsewhere,
// and for smaller blocks, it does nothing. The block is still released with
// free.
void adviseLargeBlock(void* block, size_t size);

// A millisecond tick count that only ever grows; its zero is arbitrary.
uint64_t tickMilliseconds();

} // namespace demokit::internal
