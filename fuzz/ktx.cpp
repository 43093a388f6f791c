// The KTX 1 reader over arbitrary bytes.

#include "fuzz/GpuReadyFuzz.h"
#include "texture/KtxLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    KtxLoader loader;
    fuzzGpuReadyDecoder(loader, bytes, size);
    return 0;
}
