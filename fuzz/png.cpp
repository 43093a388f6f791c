// The PNG decoder over arbitrary bytes.

#include "fuzz/DecoderFuzz.h"
#include "image/PngLoader.h"

#include <cstdint>

namespace {

uint32_t loadBE32(const unsigned char* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    // The image is allocated from the header before its data is read; a
    // header asking for gigabytes only measures the fuzzer's memory limit.
    if (size >= 24 && uint64_t(loadBE32(bytes + 16)) * loadBE32(bytes + 20) > (uint64_t(1) << 22))
        return 0;
    PngLoader loader;
    fuzzDecoder(loader, bytes, size);
    return 0;
}
