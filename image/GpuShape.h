#pragma once

// What the GPU-ready containers (KTX, KTX2) check alike before they
// allocate: the image's shape as their headers give it (a height of 0 for a
// row, a depth of 0 for a flat image, 0 layers for no array, 0 levels for
// one without a chain), each level's image size and the one allocation.
// Their refusals, and those of the Radiance and DDS readers, share one
// message form.

#include "system/Message.h"
#include "image/GpuFormat.h"

#include <algorithm>
#include <cstdint>
#include <string>

class FileData;
class Texture;
class CompressedTexture;

// Internal to the library (not installed).
namespace demokit::internal {

// Reports the error `<kind> file "<name>": <reason>`, the file named as the
// program asked for it (`<kind> data read from memory: <reason>` for a
// block nobody named); null, for the loader to return.
Texture* refuseFile(const char* kind, const FileData& file, const char* format, ...) DEMOKIT_PRINTF_FORMAT(3, 4);

// The same words as a warning: the image is still made.
void warnAboutFile(const char* kind, const FileData& file, const char* format, ...) DEMOKIT_PRINTF_FORMAT(3, 4);

// Size of a dimension at level: halved per level, at least 1.
inline int levelSize(int size, int level)
{
    return std::max(level < 31 ? size >> level : 0, 1);
}

struct GpuShape {
    uint32_t width = 0, height = 0, depth = 0; // each at least 1
    int layers = 0, faces = 0, levels = 0;     // each at least 1
    uint64_t imagesPerLevel = 0;               // layers x faces

    uint32_t widthAt(int level) const { return at(width, level); }
    uint32_t heightAt(int level) const { return at(height, level); }
    uint32_t depthAt(int level) const { return at(depth, level); }
    static uint32_t at(uint32_t size, int level) { return (size >> level) > 0 ? size >> level : 1; }
};

// The header's numbers as a shape, or false after refusing them (kind as
// for refuseFile; layersName is what the container calls its layers).
bool checkGpuShape(const char* kind, const FileData& file, uint32_t width, uint32_t height, uint32_t depth,
                   uint32_t layers, uint32_t faces, uint32_t levels, const char* layersName, GpuShape& shape);

// Bytes of one image (one layer, one face) of the level; 0 when it would
// not fit 64 bits.
uint64_t gpuLevelImageSize(const GpuFormat& format, const GpuShape& shape, int level);

// The image for total bytes of levels, or null after refusing them when
// they pass the decode limit or there is no memory for them.
CompressedTexture* makeGpuTexture(const char* kind, const FileData& file, const GpuFormat& format,
                                  const GpuShape& shape, uint64_t total);

// The value of key in KTX key/value data (size bytes of entries, each a
// 32-bit byte count in the file's byte order, swapped or not, then the key,
// a zero byte and the value, padded to 4 bytes), up to its first zero byte;
// empty when the data has no such key or ends inside an entry first.
std::string keyValueText(const unsigned char* data, uint64_t size, bool swapped, const char* key);

// Whether any of the ASTC blocks (16 bytes each, size bytes) holds HDR
// data: an HDR void-extent block, or an endpoint mode of the HDR profile.
// Drivers of the LDR profile alone draw such blocks in the error colour.
bool holdsAstcHdrBlocks(const unsigned char* blocks, uint64_t size);

} // namespace demokit::internal
