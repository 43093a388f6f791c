#include "system/DecodeLimit.h"

#include <atomic>

namespace {

std::atomic<uint64_t> decodeLimit{defaultDecodeLimit};

} // namespace

uint64_t getDecodeLimit()
{
    return decodeLimit.load(std::memory_order_relaxed);
}

void setDecodeLimit(uint64_t bytes)
{
    decodeLimit.store(bytes ? bytes : defaultDecodeLimit, std::memory_order_relaxed);
}

bool withinDecodeLimit(uint64_t bytes)
{
    return bytes <= getDecodeLimit();
}
