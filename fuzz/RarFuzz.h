#pragma once

// Arbitrary bytes as a RAR archive on disk, for the RAR module's targets:
// the module reads archives by path only.

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

inline std::string& rarFuzzArchive()
{
    static std::string path;
    return path;
}

inline void rarFuzzRemoveArchive()
{
    unlink(rarFuzzArchive().c_str());
}

// A fresh temporary file for the inputs. The module's debug log would grow
// by a few lines per input; with no cache directory to put it in, it stays
// off (its texts are still formatted).
inline void rarFuzzSetUp()
{
    setenv("XDG_CACHE_HOME", "", 1);
    setenv("HOME", "", 1);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-rar-XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        std::abort();
    close(fd);
    rarFuzzArchive() = pattern;
    std::atexit(rarFuzzRemoveArchive);
}

inline void rarFuzzWrite(const unsigned char* data, size_t size)
{
    FILE* out = std::fopen(rarFuzzArchive().c_str(), "wb");
    if (!out || std::fwrite(data, 1, size, out) != size || std::fclose(out) != 0)
        std::abort();
}
