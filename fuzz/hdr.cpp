// The Radiance HDR reader over arbitrary bytes.

#include "fuzz/GpuReadyFuzz.h"
#include "texture/HdrLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    HdrLoader loader;
    fuzzGpuReadyDecoder(loader, bytes, size);
    return 0;
}
