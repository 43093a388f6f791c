#pragma once

// Little-endian fields of file headers, read from or written to a place the
// caller has already checked to hold enough bytes (a header copied out of a
// FileData, a block whose length is known), or appended to a byte vector.

#include <cstdint>
#include <vector>

// Internal to the library (not installed).
namespace demokit::internal {

inline uint16_t loadLE16(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

inline uint32_t loadLE32(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8)
         | (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

inline void storeLE16(unsigned char* p, uint32_t value)
{
    p[0] = static_cast<unsigned char>(value);
    p[1] = static_cast<unsigned char>(value >> 8);
}

inline void storeLE32(unsigned char* p, uint32_t value)
{
    storeLE16(p, value);
    storeLE16(p + 2, value >> 16);
}

inline void appendLE16(std::vector<unsigned char>& bytes, uint32_t value)
{
    unsigned char field[2];
    storeLE16(field, value);
    bytes.insert(bytes.end(), field, field + 2);
}

inline void appendLE32(std::vector<unsigned char>& bytes, uint32_t value)
{
    unsigned char field[4];
    storeLE32(field, value);
    bytes.insert(bytes.end(), field, field + 4);
}

} // namespace demokit::internal
