// The KTX2 reader, Zstandard levels included, over arbitrary bytes.

#include "fuzz/GpuReadyFuzz.h"
#include "texture/Ktx2Loader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    Ktx2Loader loader;
    fuzzGpuReadyDecoder(loader, bytes, size);
    return 0;
}
