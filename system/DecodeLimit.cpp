/*
 * Holds the process-wide decode limit in one atomic, which the setter may change while other
 * threads check sizes against it.
 */
#include "system/DecodeLimit.h"

#include "system/Message.h"

#include <atomic>
#include <cstdio>

namespace {

// Relaxed order is enough for it, as no other data is published through this value.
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

bool withinDecodeLimit(uint64_t bytes, const char* what)
{
    // Read once, so that the message names the same limit the size was compared with, even if
    // another thread changes it meanwhile.
    const uint64_t limit = getDecodeLimit();
    if (bytes <= limit)
        return true;
    reportMessage(MessageLevel::error, "system", "%s: %llu bytes once decoded, more than the decode limit of %llu bytes (setDecodeLimit)",
            what && *what ? what : "data read from memory", static_cast<unsigned long long>(bytes),
            static_cast<unsigned long long>(limit));
    return false;
}
