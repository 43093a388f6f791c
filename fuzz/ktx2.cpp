// The KTX2 reader, Zstandard levels included, over arbitrary bytes.

#include "fuzz/DecoderFuzz.h"
#include "system/DecodeLimit.h"
#include "image/Ktx2Loader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    // A few bytes of Zstandard or run-length data may rightly ask for the
    // whole default limit; a smaller one keeps the fuzzer's memory limit
    // for what the decoder gets wrong.
    setDecodeLimit(uint64_t(64) << 20);
    Ktx2Loader loader;
    fuzzDecoder(loader, bytes, size);
    return 0;
}
