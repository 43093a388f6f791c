#pragma once

// For readers that take a path (the archive sources, FileData from disk):
// each input is written to one file in a scratch folder of the support
// library's (tests/support/TempDir.h), made at start-up and removed at exit.

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <memory>
#include <string>

inline std::unique_ptr<TempDir>& fuzzTempFolder()
{
    static std::unique_ptr<TempDir> folder;
    return folder;
}

inline std::string& fuzzTempFilePath()
{
    static std::string path;
    return path;
}

inline void fuzzTempFileCreate(const char* prefix)
{
    fuzzTempFolder() = std::make_unique<TempDir>(prefix);
    fuzzTempFilePath() = fuzzTempFolder()->write("input", "");
}

inline void fuzzTempFileWrite(const unsigned char* data, size_t size)
{
    fuzzTempFolder()->write("input", data, size);
}

// The RAR module's debug log would grow by a few lines per input; with no
// cache directory to put it in, it stays off (its texts are still formatted).
inline void fuzzRarSetUp()
{
    setEnvironment("XDG_CACHE_HOME", "");
    setEnvironment("HOME", "");
    fuzzTempFileCreate("fuzz-rar");
}
