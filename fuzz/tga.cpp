// The TGA decoder over arbitrary bytes.

#include "fuzz/DecoderFuzz.h"
#include "image/TgaLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    TgaLoader loader;
    fuzzDecoder(loader, bytes, size);
    return 0;
}
