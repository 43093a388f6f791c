#pragma once

// For readers that take a path (the archive sources, FileData from disk):
// each input is written to one temporary file, made at start-up and removed
// at exit.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline std::string& fuzzTempFilePath()
{
    static std::string path;
    return path;
}

inline void fuzzTempFileRemove()
{
    unlink(fuzzTempFilePath().c_str());
}

inline void fuzzTempFileCreate(const char* prefix)
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + prefix + "-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        std::abort();
    close(fd);
    fuzzTempFilePath() = pattern;
    std::atexit(fuzzTempFileRemove);
}

inline void fuzzTempFileWrite(const unsigned char* data, size_t size)
{
    FILE* out = std::fopen(fuzzTempFilePath().c_str(), "wb");
    if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
        std::abort();
}

// The RAR module's debug log would grow by a few lines per input; with no
// cache directory to put it in, it stays off (its texts are still formatted).
inline void fuzzRarSetUp()
{
    setenv("XDG_CACHE_HOME", "", 1);
    setenv("HOME", "", 1);
    fuzzTempFileCreate("fuzz-rar");
}
