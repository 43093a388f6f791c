// Arbitrary bytes as a RAR archive: extract the listed entries (the first
// also with a password, which takes encrypted entries through the cipher)
// and a name that is not there. A success gives a block, a failure null and
// size 0.

#include "fuzz/TempFile.h"
#include "rar/RarArchive.h"

#include <cstdlib>

namespace {

// Each entry may unpack to far more than the input's size; a bound on how
// many are extracted keeps one input's work in proportion.
constexpr int entriesExtracted = 8;

void extractChecked(const char* name, const char* password)
{
    unsigned char* block = nullptr;
    uint32_t size = 1;
    const int ok = rarExtractToMemory(&block, &size, name, fuzzTempFilePath().c_str(), password);
    if (ok ? !block : (block || size != 0))
        std::abort();
    std::free(block);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzRarSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    fuzzTempFileWrite(data, size);
    RarEntryNode* first = nullptr;
    rarListEntries(fuzzTempFilePath().c_str(), &first);
    int extracted = 0;
    for (const RarEntryNode* n = first; n && extracted < entriesExtracted; n = n->next, ++extracted)
        extractChecked(n->name, nullptr);
    if (first)
        extractChecked(first->name, "password");
    extractChecked("not/in\\the_archive", nullptr);
    rarFreeEntryList(first);
    return 0;
}
