#pragma once

// Little-endian fields of file headers, read from a place the caller has
// already checked to hold enough bytes (a header copied out of a FileData,
// a block whose length is known).

#include <cstdint>

inline uint16_t loadLE16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t loadLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
         | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
