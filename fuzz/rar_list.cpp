// Arbitrary bytes as a RAR archive: list its entries. The list must hold
// as many nodes as the count says, each name cut to at most 259 bytes.

#include "fuzz/TempFile.h"
#include "rar/RarArchive.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzRarSetUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, size_t size)
{
    fuzzTempFileWrite(data, size);
    RarEntryNode* first = nullptr;
    const int count = rarListEntries(fuzzTempFilePath().c_str(), &first);
    int nodes = 0;
    for (const RarEntryNode* n = first; n; n = n->next, ++nodes)
        if (n->nameSize > 259 || n->name[n->nameSize] != 0)
            std::abort();
    if (nodes != count)
        std::abort();
    rarFreeEntryList(first);
    return 0;
}
