#pragma once

// Hashing for the libraries' open-addressing tables, whose keys (vertex and
// index numbers) are highly regular: keys are mixed fully before their low
// bits pick a slot.

#include <cstdint>

// Internal to the library (not installed).
namespace demokit::internal {

// splitmix64's finaliser.
inline uint64_t mixBits(uint64_t h)
{
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return h;
}

} // namespace demokit::internal
