#pragma once

// Shared by the RAR tests: extraction through the module, the module's debug
// log, and Debian's unar and lsar as the independent peer.
//
// Linking this library points XDG_CACHE_HOME at a private temporary
// directory before main runs, so the module's log never lands in the real
// cache of whoever runs the tests.

#include "tests/rar/RarTestEncoder.h"
#include "tests/support/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

namespace rartest {

struct Extracted {
    int result = -1;
    bool blockNull = false;
    uint32_t size = 0xFFFFFFFF;
    Bytes bytes;
};

// rarExtractToMemory on archivePath; the block is copied and freed.
Extracted extract(const std::string& archivePath, const std::string& name, const char* password = nullptr);

// The entry names rarListEntries gives, in order, with its result.
struct Listed {
    int count = -1;
    std::vector<std::string> names;
};
Listed list(const std::string& archivePath);

// What the module appends to its debug log from construction on.
class LogWatch {
public:
    LogWatch();
    std::string text() const;

private:
    size_t start;
};

// The module's log file in the redirected cache.
std::string rarLogFile();

// The environment entry that puts the RAR log's cache directory at cache:
// XDG_CACHE_HOME, or on Windows LOCALAPPDATA (as an absolute name with its
// drive, as Windows gives it).
std::string cacheEnvironment(const std::string& cache);

// Writes bytes into dir as name and returns the path.
std::string save(const TempDir& dir, const std::string& name, const Bytes& bytes);

// Writes the archive and, in a scratch folder, checks that unar and lsar
// agree with what the writer says it holds: lsar lists the names (shown with
// '/' for '\\') and tests every entry, and unar unpacks each entry to exactly
// its content. Every archive the tests take from the writer comes this way,
// also those they go on to damage.
Written writeChecked(const Archive& archive);

// Our module must extract every entry of a written archive to its content.
void expectModuleExtracts(const std::string& archivePath, const Archive& archive, const Written& written);

}  // namespace rartest
