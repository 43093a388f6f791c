// The JPEG decoder over arbitrary bytes.

#include "fuzz/DecoderFuzz.h"
#include "image/JpegLoader.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    // A picture whose data ends early is decoded to its full declared size,
    // the missing part filled, so a few bytes may rightly cost a
    // 65500 x 65500 decode; such frame headers are skipped.
    for (size_t i = 0; i + 8 < size; ++i) {
        const unsigned char marker = bytes[i + 1];
        if (bytes[i] == 0xFF && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4
            && marker != 0xC8 && marker != 0xCC) {
            const uint64_t height = (bytes[i + 5] << 8) | bytes[i + 6];
            const uint64_t width = (bytes[i + 7] << 8) | bytes[i + 8];
            if (width * height > (uint64_t(1) << 22))
                return 0;
        }
    }
    JpegLoader loader;
    fuzzDecoder(loader, bytes, size);
    return 0;
}
