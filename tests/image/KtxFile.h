#pragma once

// KTX 1 and KTX2 files built by the tests, from levels given as the
// GPU-ready image holds them: level-major, each level the images of every
// layer and face (and depth slice) tightly packed. The writers add what the
// containers add (KTX 1's row, face and level padding and either byte order;
// KTX2's level index with the levels stored smallest first, its data format
// descriptor and Zstandard levels through libzstd).

#include "tests/image/ImagePeer.h"

#include <cstdint>
#include <string>
#include <vector>

struct KtxFields {
    uint32_t glType = 0;        // 0: compressed
    uint32_t glTypeSize = 1;
    uint32_t glFormat = 0;
    uint32_t glInternalFormat = 0;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 0;
    uint32_t arrayElements = 0;
    uint32_t faces = 1;
    uint32_t levels = 1;
    // Bytes of one pixel of uncompressed data, for the row padding; 0 for
    // blocks.
    uint32_t pixelBytes = 0;
};

// The file with the fields and levels; big endian writes every field and
// every glTypeSize unit of the data in the other byte order. keyValue is
// stored as the key/value data (its length padded by the caller).
Bytes ktxFile(const KtxFields& fields, const std::vector<Bytes>& levels, bool bigEndian = false,
              const Bytes& keyValue = {});

struct Ktx2Fields {
    uint32_t vkFormat = 0;
    uint32_t typeSize = 1;
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t depth = 0;
    uint32_t layers = 0;
    uint32_t faces = 1;
    uint32_t levels = 1;
    uint32_t scheme = 0; // 2: Zstandard
    // Of the data format descriptor's basic block.
    uint8_t colorModel = 1;   // RGBSDA
    uint8_t transfer = 1;     // linear; 2 is sRGB
    // Stored as the key/value data, between the descriptor and the levels.
    Bytes keyValue;
};

// One key/value entry as both containers store it: its byte count (in the
// other byte order for a big-endian KTX 1 file), the key, a zero byte, the
// value and a zero byte, padded to 4 bytes.
Bytes ktxKeyValue(const std::string& key, const std::string& value, bool bigEndian = false);

// The file with the fields and levels (Zstandard-compressed at level 3
// when the scheme is 2).
Bytes ktx2File(const Ktx2Fields& fields, const std::vector<Bytes>& levels);

// Where level's entry of the KTX2 level index starts: byteOffset, then
// byteLength and uncompressedByteLength, 8 bytes each.
size_t ktx2LevelEntry(int level);

// The level split out of a GPU-ready image's block, for comparing.
Bytes levelBytes(const Texture& image, int level);

// Fields of uncompressed pixels (pixelBytes each) and of blocks.
KtxFields ktxPixelFields(uint32_t internalFormat, uint32_t format, uint32_t type, uint32_t typeSize,
                         uint32_t pixelBytes, uint32_t width, uint32_t height, uint32_t levels);
KtxFields ktxBlockFields(uint32_t internalFormat, uint32_t width, uint32_t height, uint32_t levels);
Ktx2Fields ktx2Fields(uint32_t vkFormat, uint32_t width, uint32_t height, uint32_t levels);

// The fields with one change made.
template <typename Fields, typename Change>
Fields with(Fields fields, Change change)
{
    change(fields);
    return fields;
}

// The fields of another size and level count.
template <typename Fields>
Fields sized(Fields fields, uint32_t width, uint32_t height, uint32_t levels)
{
    fields.width = width;
    fields.height = height;
    fields.levels = levels;
    return fields;
}

// Every level (one at least) of the fields' shape, every layer and face,
// as distinct bytes (patternBytes of seed + level), in blocks of
// blockWidth x blockHeight pixels of bytes each (1 x 1 for pixels).
std::vector<Bytes> patternLevels(const KtxFields& fields, int blockWidth, int blockHeight, size_t bytes,
                                 unsigned seed);
std::vector<Bytes> patternLevels(const Ktx2Fields& fields, int blockWidth, int blockHeight, size_t bytes,
                                 unsigned seed);

// A header's shape: width, height and depth, layers (0: no array), faces.
struct KtxShape {
    uint32_t width, height, depth, layers, faces;
};
KtxShape shapeOf(const KtxFields& fields);
KtxShape shapeOf(const Ktx2Fields& fields);

// The loaded image is GPU-ready in the internal format (the linear twin,
// marked, for sRGB), of the shape (a height or depth of 0 stands for 1),
// and holds the levels as given.
void expectGpuImage(const Texture& image, GLenum internalFormat, bool srgb, const KtxShape& shape,
                    const std::vector<Bytes>& levels);
