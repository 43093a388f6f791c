// Arbitrary bytes as a ZIP archive on disk: list it, then read every listed
// entry, both by its directory record and by name.

#include "files/ZipFileSystem.h"
#include "fuzz/TempFile.h"
#include "system/Message.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Each entry may legitimately unpack to far more than the input's size; a
// bound on how many are read keeps one input's work in proportion.
constexpr int entriesRead = 64;

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The source announces every archive it opens and says why each damaged
    // entry cannot be read: printing that for every input would be most of
    // the work.
    if (!std::freopen("/dev/null", "w", stdout))
        return 1;
    setMessageHandler([](MessageLevel, const char*, const char*) {});
    fuzzTempFileCreate("fuzz-zip");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    fuzzTempFileWrite(data, size);
    const ZipFileSystem zip(fuzzTempFilePath());
    int read = 0;
    for (const ZipEntry& entry : zip.getEntries()) {
        if (read++ == entriesRead)
            break;
        delete zip.readEntry(entry.header);
        FileData* byName = zip.getFile(entry.name);
        if (byName && byName->isOk() && byName->getLength() >= 0) {
            // Every block ends in a zero byte after its content.
            byName->seekAbs(byName->getLength());
            if (*byName->getCurPtr() != 0)
                std::abort();
        }
        delete byName;
    }
    return 0;
}
