/*
 * Turns the size fields of a texture file into a bounded GpuShape and allocates the texture that
 * fits it, reporting each refusal with the file's name. checkGpuShape comes first, since
 * gpuLevelImageSize and makeGpuTexture narrow the shape's sizes to int and rely on its limits.
 * keyValueText stands apart from that path and searches a block of length-prefixed key and value
 * entries held in memory.
 */
#include "texture/GpuShape.h"

#include "files/FileData.h"
#include "system/Bytes.h"
#include "system/DecodeLimit.h"
#include "system/Message.h"
#include "texture/Texture.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace demokit::internal {

namespace {

// Formats the reason first, cut to 511 characters, then wraps it in the file's name. The caller
// starts and ends args.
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

// The null result lets a caller report and return in one statement; those that return another type
// put their own value after a comma.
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

// A height, depth, layer or level count of 0 means the file has none. The checks need that
// difference, so depth 1 with 1 layer is refused as a volume array, though both 0 and 1 are stored
// as 1.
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
    int chain = 1;
    for (uint32_t size = std::max({shape.width, shape.height, shape.depth}); size > 1; size /= 2)
        ++chain;
    // Compared unsigned, before the cast to int below. A 300 x 20 image halves 8 times from 300 to
    // 1, so it may have at most 9 levels. By this point shape already holds the sizes, even on
    // refusal.
    if (levels > static_cast<uint32_t>(chain))
        return refuseFile(kind, file, "%u mipmap levels for %u x %u x %u pixels", levels, shape.width, shape.height,
                          shape.depth),
               false;
    shape.levels = std::max<int>(static_cast<int>(levels), 1);
    shape.layers = std::max<int>(static_cast<int>(layers), 1);
    shape.faces = static_cast<int>(faces);
    shape.imagesPerLevel = static_cast<uint64_t>(shape.layers) * static_cast<uint64_t>(shape.faces);
    return true;
}

uint64_t gpuLevelImageSize(const GpuFormat& format, const GpuShape& shape, int level)
{
    return gpuImageSize(format, static_cast<int>(shape.widthAt(level)), static_cast<int>(shape.heightAt(level)),
                        static_cast<int>(shape.depthAt(level)));
}

CompressedTexture* makeGpuTexture(const char* kind, const FileData& file, const GpuFormat& format,
                                  const GpuShape& shape, uint64_t total)
{
    // The limit is tested before anything is allocated. The total comes from the caller and serves
    // only this test and the message; the constructor works from the shape.
    if (!withinDecodeLimit(total, file.getRequestedName().c_str()))
        return nullptr;
    auto texture = std::make_unique<CompressedTexture>(format, static_cast<int>(shape.width),
                                                       static_cast<int>(shape.height), static_cast<int>(shape.depth),
                                                       shape.layers, shape.faces, shape.levels);
    if (!texture->getData())
        return refuseFile(kind, file, "no memory for %llu bytes", static_cast<unsigned long long>(total)), nullptr;
    texture->setTopRowFirst(true);
    // Ownership passes to the caller.
    return texture.release();
}

std::string keyValueText(const unsigned char* data, uint64_t size, bool swapped, const char* key)
{
    const size_t keyLength = strlen(key);
    uint64_t at = 0;
    // Each step forward is checked against the bytes left, so at never passes size and this
    // subtraction cannot wrap.
    while (size - at >= 4) {
        const unsigned char* p = data + at;
        const uint32_t length = swapped ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                                        : loadLE32(p);
        at += 4;
        if (length > size - at)
            break;
        const char* entry = reinterpret_cast<const char*>(data + at);
        // The longer length guarantees that the byte after the key lies inside the entry; its zero
        // rules out keys that merely begin with the same text.
        if (length > keyLength && memcmp(entry, key, keyLength) == 0 && entry[keyLength] == '\0') {
            const char* value = entry + keyLength + 1;
            // A value without a closing zero ends with its entry.
            const char* end = static_cast<const char*>(memchr(value, 0, length - keyLength - 1));
            return std::string(value, end ? end : entry + length);
        }
        // Entries start on multiples of 4: length 13 advances by 16. The sum is 64-bit because a
        // length near the 32-bit maximum would wrap to 0.
        const uint64_t padded = (uint64_t(length) + 3) / 4 * 4;
        if (padded > size - at)
            break;
        at += padded;
    }
    return std::string();
}

} // namespace demokit::internal
