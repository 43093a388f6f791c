/*
 * Turns the size numbers of a container header into a checked shape, allocates the texture for it,
 * and searches raw container data for a named text value or for ASTC blocks with HDR content.
 * checkGpuShape has to come first: gpuLevelImageSize and makeGpuTexture narrow the shape's sizes
 * to int and rely on the bounds it enforces. The caller then hands makeGpuTexture the byte total
 * of the levels. Refusals worded here go through reportAbout, and the functions share no changing
 * state.
 */
#include "image/GpuShape.h"

#include "files/FileData.h"
#include "image/Texture.h"
#include "system/Bytes.h"
#include "system/DecodeLimit.h"
#include "system/Message.h"
#include "system/SystemFile.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace demokit::internal {

namespace {

// vsnprintf cuts a reason longer than 511 characters and still ends it with a zero. It also uses
// up args, so the list can be formatted only once per call.
void reportAbout(MessageLevel level, const char* kind, const FileData& file, const char* format, va_list args)
{
    char reason[512];
    vsnprintf(reason, sizeof reason, format, args);
    const std::string& name = file.getRequestedName();
    if (name.empty())
        reportMessage(level, "texture", "%s data read from memory: %s", kind, reason);
    else
        reportMessage(level, "texture", "%s file \"%s\": %s", kind, name.c_str(), reason);
}

} // namespace

// The constant null lets a loader refuse and return in one statement; checkGpuShape discards it
// with a comma and returns false instead.
Texture* refuseFile(const char* kind, const FileData& file, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    reportAbout(MessageLevel::error, kind, file, format, args);
    va_end(args);
    return nullptr;
}

void warnAboutFile(const char* kind, const FileData& file, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    reportAbout(MessageLevel::warning, kind, file, format, args);
    va_end(args);
}

// A height or depth of 0 passes, a width of 0 does not. The level count is checked last because it
// needs the filled-in dimensions, so a refusal there leaves shape partly written: read it only
// after true.
bool checkGpuShape(const char* kind, const FileData& file, uint32_t width, uint32_t height, uint32_t depth,
                   uint32_t layers, uint32_t faces, uint32_t levels, const char* layersName, GpuShape& shape)
{
    if (width < 1 || width > INT_MAX || height > INT_MAX || depth > INT_MAX)
        return refuseFile(kind, file, "size %u x %u x %u", width, height, depth), false;
    if (layers > INT_MAX)
        return refuseFile(kind, file, "%u %s", layers, layersName), false;
    if (height == 0 && depth != 0)
        return refuseFile(kind, file, "a volume without height"), false;
    if (faces != 1 && faces != 6)
        return refuseFile(kind, file, "%u faces (1 or 6)", faces), false;
    if (depth > 0 && (layers > 0 || faces == 6))
        return refuseFile(kind, file, "a volume cannot be an array or a cube"), false;
    if (faces == 6 && width != height)
        return refuseFile(kind, file, "cube faces of %u x %u pixels are not square", width, height), false;

    shape.width = width;
    shape.height = std::max<uint32_t>(height, 1);
    shape.depth = std::max<uint32_t>(depth, 1);
    // Counts the levels down to a single pixel along the longest side: 5 halves to 2, then 1,
    // which makes a chain of 3.
    int chain = 1;
    for (uint32_t size = std::max({shape.width, shape.height, shape.depth}); size > 1; size /= 2)
        ++chain;
    // Compared unsigned, before the cast to int, so that a huge count from the header cannot turn
    // negative and slip through.
    if (levels > static_cast<uint32_t>(chain))
        return refuseFile(kind, file, "%u mipmap levels for %u x %u x %u pixels", levels, shape.width, shape.height,
                          shape.depth),
               false;
    shape.levels = std::max<int>(static_cast<int>(levels), 1);
    shape.layers = std::max<int>(static_cast<int>(layers), 1);
    shape.faces = static_cast<int>(faces);
    // Multiplied in 64 bits, since six faces of a layer count near INT_MAX would overflow an int.
    shape.imagesPerLevel = static_cast<uint64_t>(shape.layers) * static_cast<uint64_t>(shape.faces);
    return true;
}

uint64_t gpuLevelImageSize(const GpuFormat& format, const GpuShape& shape, int level)
{
    return gpuImageSize(format, static_cast<int>(shape.widthAt(level)), static_cast<int>(shape.heightAt(level)),
                        static_cast<int>(shape.depthAt(level)));
}

// The texture gets its dimensions from shape while the limit check and the memory advice use
// total, so total must be the byte size of exactly this shape's levels. Ownership passes to the
// caller on success; on a refusal the unique_ptr frees the texture.
CompressedTexture* makeGpuTexture(const char* kind, const FileData& file, const GpuFormat& format,
                                  const GpuShape& shape, uint64_t total)
{
    if (!withinDecodeLimit(total, file.getRequestedName().c_str()))
        return nullptr;
    auto texture = std::make_unique<CompressedTexture>(format, static_cast<int>(shape.width),
                                                       static_cast<int>(shape.height), static_cast<int>(shape.depth),
                                                       shape.layers, shape.faces, shape.levels);
    if (!texture->getData())
        return refuseFile(kind, file, "no memory for %llu bytes", static_cast<unsigned long long>(total)), nullptr;
    // The levels are written whole once, by a copy or a decompressor.
    adviseLargeBlock(texture->getData(), static_cast<size_t>(total));
    texture->setTopRowFirst(true);
    return texture.release();
}

std::string keyValueText(const unsigned char* data, uint64_t size, bool swapped, const char* key)
{
    const size_t keyLength = strlen(key);
    uint64_t at = 0;
    // at never passes size, so size - at cannot wrap around. The later checks compare against this
    // remainder for the same reason.
    while (size - at >= 4) {
        const unsigned char* p = data + at;
        const uint32_t length = swapped ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                                        : loadLE32(p);
        at += 4;
        if (length > size - at)
            break;
        const char* entry = reinterpret_cast<const char*>(data + at);
        // The length test comes first because it keeps both the memcmp and the read of
        // entry[keyLength] inside the entry. The zero byte after the key stops a longer key that
        // merely begins with the same letters from matching.
        if (length > keyLength && memcmp(entry, key, keyLength) == 0 && entry[keyLength] == '\0') {
            const char* value = entry + keyLength + 1;
            // A value without a closing zero runs to the end of its entry, so the search never
            // reads into the next one.
            const char* end = static_cast<const char*>(memchr(value, 0, length - keyLength - 1));
            return std::string(value, end ? end : entry + length);
        }
        // Rounds up to whole groups of 4, so 5 bytes take 8. The 64-bit sum keeps a length close
        // to the 32-bit limit from wrapping to a small step.
        const uint64_t padded = (uint64_t(length) + 3) / 4 * 4;
        if (padded > size - at)
            break;
        at += padded;
    }
    return std::string();
}

namespace {

// count bits of the 128-bit block from bit start on, the lowest first.
uint32_t blockBits(const unsigned char* block, int start, int count)
{
    uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
        // Bit 11, for example, is bit 3 of byte 1; going bit by bit lets a field cross byte
        // borders.
        const int bit = start + i;
        value |= uint32_t((block[bit >> 3] >> (bit & 7)) & 1) << i;
    }
    return value;
}

// Bits that count weights of the block mode's range take in the integer
// sequence encoding: trits cost 8 bits for 5 values, quints 7 for 3.
int weightBits(int count, unsigned range, bool highPrecision)
{
    struct Encoding {
        int bits;
        bool trit;
        bool quint;
    };
    // By the range field 2 to 7, low then high precision.
    static const Encoding encodings[2][6] = {
        {{1, false, false}, {0, true, false}, {2, false, false}, {0, false, true}, {1, true, false}, {3, false, false}},
        {{1, false, true}, {2, true, false}, {4, false, false}, {2, false, true}, {3, true, false}, {5, false, false}},
    };
    // range must be 2 to 7, or the index leaves the table; astcBlockIsHdr turns lower values away
    // before it calls.
    const Encoding& e = encodings[highPrecision ? 1 : 0][range - 2];
    // Both divisions round up, as a partly filled group still takes its bits. 16 weights of one
    // bit and a trit need 16 + 132 / 5 = 42 bits.
    return count * e.bits + (e.trit ? (8 * count + 4) / 5 : 0) + (e.quint ? (7 * count + 2) / 3 : 0);
}

bool isHdrEndpointMode(uint32_t mode)
{
    return mode == 2 || mode == 3 || mode == 7 || mode == 11 || mode == 14 || mode == 15;
}

// Decodes just enough of the block to find its endpoint modes: the block mode gives the weight
// grid, the grid gives the weight bits, and these tell where the rest of the mode field lies. The
// void-extent test must precede the grid decoding, which would take that pattern for a reserved
// mode.
bool astcBlockIsHdr(const unsigned char* block)
{
    const uint32_t mode = blockBits(block, 0, 11);
    // A void-extent block says in bit 9 whether its constant colour is HDR.
    if ((mode & 0x1FF) == 0x1FC)
        return (mode >> 9) & 1;
    int width = 0;
    int height = 0;
    unsigned range = 0;
    bool highPrecision = (mode >> 9) & 1;
    bool dualPlane = (mode >> 10) & 1;
    const unsigned a = (mode >> 5) & 3;
    if (mode & 3) {
        // The range's bits are scattered: bit 4 is the lowest, then bit 0, then bit 1. Mode 0x53
        // gives range 7 and a 4 x 4 grid, so 16 weights of 3 bits, 48 in all.
        range = ((mode >> 4) & 1) | (mode & 1) << 1 | ((mode >> 1) & 1) << 2;
        const unsigned b = (mode >> 7) & 3;
        switch ((mode >> 2) & 3) {
        case 0: width = int(b) + 4; height = int(a) + 2; break;
        case 1: width = int(b) + 8; height = int(a) + 2; break;
        case 2: width = int(a) + 2; height = int(b) + 8; break;
        default:
            // Bit 8 picks the layout here, which leaves only the low bit of b for the size.
            if (mode & 0x100) {
                width = int(b & 1) + 2;
                height = int(a) + 2;
            } else {
                width = int(a) + 2;
                height = int(b & 1) + 6;
            }
        }
    } else {
        range = ((mode >> 4) & 1) | ((mode >> 2) & 1) << 1 | ((mode >> 3) & 1) << 2;
        switch ((mode >> 7) & 3) {
        case 0: width = 12; height = int(a) + 2; break;
        case 1: width = int(a) + 2; height = 12; break;
        case 2:
            width = int(a) + 6;
            height = int((mode >> 9) & 3) + 6;
            // This layout spends bits 9 and 10 on the height, so the two flags read from them
            // above do not apply.
            highPrecision = dualPlane = false;
            break;
        default:
            if (a > 1)
                return false; // reserved
            width = a == 0 ? 6 : 10;
            height = a == 0 ? 10 : 6;
        }
    }
    // Reserved modes and weight grids beyond the limits make error blocks,
    // which no profile decodes.
    const int partitions = int(blockBits(block, 11, 2)) + 1;
    const int weights = width * height * (dualPlane ? 2 : 1);
    if (range < 2 || weights > 64 || (partitions == 4 && dualPlane))
        return false;
    const int bits = weightBits(weights, range, highPrecision);
    if (bits < 24 || bits > 96)
        return false;
    if (partitions == 1)
        return isHdrEndpointMode(blockBits(block, 13, 4));
    // Several partitions share one mode when the low two bits of the field
    // are 0; otherwise the field starts 2 + 3 per partition bits (a class,
    // then one class step per partition, then two mode bits each), whose
    // rest lies just below the weights.
    uint32_t field = blockBits(block, 23, 6);
    if ((field & 3) == 0)
        return isHdrEndpointMode(field >> 2);
    // The whole field has 2 + 3 * partitions bits, 6 of which are already read. Two partitions
    // leave 2 bits, which with 48 weight bits start at bit 128 - 48 - 2 = 78.
    const int extra = 3 * partitions - 4;
    field |= blockBits(block, 128 - bits - extra, extra) << 6;
    // The stored class is one too high because 0 means a shared mode. Low bits of 3 give base 2;
    // with a step of 1 and mode bits of 2 the partition has mode 3 * 4 + 2 = 14, an HDR one.
    const uint32_t base = (field & 3) - 1;
    for (int p = 0; p < partitions; ++p) {
        const uint32_t step = (field >> (2 + p)) & 1;
        const uint32_t low = (field >> (2 + partitions + 2 * p)) & 3;
        if (isHdrEndpointMode((base + step) << 2 | low))
            return true;
    }
    return false;
}

} // namespace

// Stops at the first HDR block, so only data without one is read to the end. A tail shorter than
// 16 bytes is ignored, and empty data gives false.
bool holdsAstcHdrBlocks(const unsigned char* blocks, uint64_t size)
{
    for (uint64_t at = 0; at + 16 <= size; at += 16)
        if (astcBlockIsHdr(blocks + at))
            return true;
    return false;
}

} // namespace demokit::internal
