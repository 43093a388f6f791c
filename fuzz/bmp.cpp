// The BMP decoder over arbitrary bytes.

#include "fuzz/DecoderFuzz.h"
#include "system/Bytes.h"
#include "image/BmpLoader.h"

#include <cstdint>

using namespace demokit::internal;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    // A run-length bitmap may rightly describe a picture of up to 2 GB in a
    // few bytes (the codes can skip any number of pixels); such headers are
    // sound but would only measure the fuzzer's memory limit.
    if (size >= 34 && (loadLE32(bytes + 30) == 1 || loadLE32(bytes + 30) == 2)) {
        const int64_t pixels = static_cast<int64_t>(static_cast<int32_t>(loadLE32(bytes + 18)))
                               * static_cast<int32_t>(loadLE32(bytes + 22));
        if (pixels > (int64_t(1) << 20))
            return 0;
    }
    BmpLoader loader;
    fuzzDecoder(loader, bytes, size);
    return 0;
}
