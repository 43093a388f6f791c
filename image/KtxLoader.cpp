#include "image/KtxLoader.h"

#include "files/FileData.h"
#include "system/Bytes.h"
#include "system/DecodeLimit.h"
#include "image/GpuFormat.h"
#include "image/GpuShape.h"
#include "image/Texture.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

using namespace demokit::internal;

namespace {

const unsigned char identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
const int headerSize = 64;
const uint32_t sameOrder = 0x04030201;
const uint32_t otherOrder = 0x01020304;

struct Header {
    bool swapped;
    uint32_t glType;
    uint32_t glTypeSize;
    uint32_t glFormat;
    uint32_t glInternalFormat;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t arrayElements;
    uint32_t faces;
    uint32_t levels;
    uint32_t keyValueBytes;
};

const char* const kind = "KTX";

uint32_t swap32(uint32_t value)
{
    return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
}

// The field as the writer's machine meant it.
uint32_t field(const unsigned char* p, bool swapped)
{
    const uint32_t value = loadLE32(p);
    return swapped ? swap32(value) : value;
}

// Pixels of a file written in the other byte order, each unit of typeSize
// bytes reversed in place.
void swapUnits(unsigned char* data, uint64_t size, uint32_t typeSize)
{
    if (typeSize == 2) {
        for (uint64_t i = 0; i + 1 < size; i += 2)
            std::swap(data[i], data[i + 1]);
    } else if (typeSize == 4) {
        for (uint64_t i = 0; i + 3 < size; i += 4) {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    }
}

// KTX names sRGB data by its internal format; the GPU-ready image keeps the
// linear format and a mark.
struct SrgbPair {
    GLenum srgb;
    GLenum linear;
};

const SrgbPair srgbPairs[] = {
    {GL_SRGB8, GL_RGB8},
    {GL_SRGB8_ALPHA8, GL_RGBA8},
    {GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, GL_COMPRESSED_RGB_S3TC_DXT1_EXT},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT},
    {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT},
    {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM, GL_COMPRESSED_RGBA_BPTC_UNORM},
    {GL_COMPRESSED_SRGB8_ETC2, GL_COMPRESSED_RGB8_ETC2},
    {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2},
    {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, GL_COMPRESSED_RGBA8_ETC2_EAC},
};

// The ASTC sRGB formats are numbered as their linear twins, 14 block sizes.
const GLenum astcSrgbFirst = GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR;
const GLenum astcSrgbLast = GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR;
const char* const astcHdr = "GL_KHR_texture_compression_astc_hdr";

bool isAstc(GLenum linear)
{
    return linear >= GL_COMPRESSED_RGBA_ASTC_4x4_KHR && linear <= GL_COMPRESSED_RGBA_ASTC_12x12_KHR;
}

// ETC1 data is ETC2 RGB8 data, decoded alike: ETC2 only gave a meaning to
// the colour overflows that ETC1 leaves undefined. Desktop drivers have
// ETC2 and rarely the ES extension of ETC1.
const GLenum etc1Rgb8 = 0x8D64; // GL_ETC1_RGB8_OES

GLenum linearFormat(GLenum internalFormat, bool& srgb)
{
    if (internalFormat == etc1Rgb8) {
        srgb = false;
        return GL_COMPRESSED_RGB8_ETC2;
    }
    srgb = true;
    if (internalFormat >= astcSrgbFirst && internalFormat <= astcSrgbLast)
        return internalFormat - astcSrgbFirst + GL_COMPRESSED_RGBA_ASTC_4x4_KHR;
    for (const SrgbPair& pair : srgbPairs)
        if (pair.srgb == internalFormat)
            return pair.linear;
    srgb = false;
    return internalFormat;
}

bool readHeader(FileData& file, Header& header)
{
    unsigned char bytes[headerSize];
    file.seekAbs(0);
    if (file.getBytes(bytes, headerSize) != headerSize)
        return refuseFile(kind, file, "shorter than its header"), false;
    if (memcmp(bytes, identifier, sizeof identifier) != 0)
        return refuseFile(kind, file, "no KTX 1.1 identifier"), false;
    const uint32_t order = loadLE32(bytes + 12);
    if (order != sameOrder && order != otherOrder)
        return refuseFile(kind, file, "endianness field 0x%08X is neither byte order", order), false;
    header.swapped = order == otherOrder;
    const bool swapped = header.swapped;
    header.glType = field(bytes + 16, swapped);
    header.glTypeSize = field(bytes + 20, swapped);
    header.glFormat = field(bytes + 24, swapped);
    header.glInternalFormat = field(bytes + 28, swapped);
    header.width = field(bytes + 36, swapped);
    header.height = field(bytes + 40, swapped);
    header.depth = field(bytes + 44, swapped);
    header.arrayElements = field(bytes + 48, swapped);
    header.faces = field(bytes + 52, swapped);
    header.levels = field(bytes + 56, swapped);
    header.keyValueBytes = field(bytes + 60, swapped);
    return true;
}

uint64_t padded4(uint64_t size)
{
    return (size + 3) / 4 * 4;
}

// KTXorientation names the direction each texture coordinate grows in,
// "S=r,T=d" for the common top row first; "T=u" puts the bottom row first.
bool topRowFirst(const FileData& file, const Header& header)
{
    if (uint64_t(headerSize) + header.keyValueBytes > static_cast<uint64_t>(file.getLength()))
        return true;
    const std::string orientation =
        keyValueText(file.getPtr(headerSize), header.keyValueBytes, header.swapped, "KTXorientation");
    return orientation.find("T=u") == std::string::npos;
}

} // namespace

Texture* KtxLoader::load(FileData* file)
{
    Header header;
    if (!readHeader(*file, header))
        return nullptr;

    bool srgb = false;
    const GLenum internalFormat = linearFormat(header.glInternalFormat, srgb);
    const bool compressed = header.glType == 0;
    GpuFormat format = compressed ? describeCompressedFormat(internalFormat)
                                  : describePixelFormat(internalFormat, header.glFormat, header.glType);
    if (!format.isValid() || compressed != format.isCompressed())
        return refuseFile(kind, *file, "unknown format (glInternalFormat 0x%04X, glFormat 0x%04X, glType 0x%04X)",
                          header.glInternalFormat, header.glFormat, header.glType);
    if (header.glTypeSize != 1 && header.glTypeSize != 2 && header.glTypeSize != 4)
        return refuseFile(kind, *file, "glTypeSize %u is not 1, 2 or 4", header.glTypeSize);

    GpuShape shape;
    if (!checkGpuShape(kind, *file, header.width, header.height, header.depth, header.arrayElements, header.faces,
                       header.levels, "array elements", shape))
        return nullptr;
    const int levels = shape.levels;
    const int layers = shape.layers;
    const int faces = shape.faces;
    const uint64_t imagesPerLevel = shape.imagesPerLevel;
    // A non-array cube stores its faces one by one, each with its own size
    // field's worth and padding; everything else stores a level at once.
    const bool facesApart = faces == 6 && header.arrayElements == 0;

    // Every level's place in the file, checked before anything is allocated.
    struct Level {
        uint64_t offset;   // of its first image in the file
        uint64_t fileImage; // bytes of one image in the file, row padding included
        uint64_t stride;    // from one image to the next in the file
    };
    Level placed[32];
    const uint64_t length = static_cast<uint64_t>(file->getLength());
    uint64_t offset = headerSize + uint64_t(header.keyValueBytes);
    uint64_t total = 0;
    for (int level = 0; level < levels; ++level) {
        const uint64_t image = gpuLevelImageSize(format, shape, level);
        uint64_t fileImage = image;
        if (!compressed)
            fileImage = padded4(uint64_t(shape.widthAt(level)) * static_cast<uint64_t>(format.bytesPerBlock))
                      * shape.heightAt(level) * shape.depthAt(level);
        if (image == 0 || fileImage > UINT64_MAX / 8 / imagesPerLevel)
            return refuseFile(kind, *file, "level %d does not fit 64 bits", level);
        if (offset + 4 > length)
            return refuseFile(kind, *file, "ends before the size of level %d", level);
        const uint32_t imageSize = field(file->getPtr(static_cast<int>(offset)), header.swapped);
        offset += 4;
        // Rows are padded to 4 bytes by the format's rule; some writers
        // (astcenc among them) store them tightly packed and say so in
        // imageSize, which then names the packed size.
        const uint64_t stated = facesApart ? fileImage : fileImage * imagesPerLevel;
        if (imageSize != stated) {
            if (imageSize != (facesApart ? image : image * imagesPerLevel))
                return refuseFile(kind, *file, "level %d: imageSize %u, but %llu bytes for its size and format", level,
                                  imageSize, static_cast<unsigned long long>(stated));
            fileImage = image;
        }
        const uint64_t stride = facesApart ? padded4(fileImage) : fileImage;
        const uint64_t bytes = facesApart ? stride * 6 : padded4(fileImage * imagesPerLevel);
        if (bytes > length - offset)
            return refuseFile(kind, *file, "level %d needs %llu bytes, the file holds %llu", level,
                              static_cast<unsigned long long>(bytes),
                              static_cast<unsigned long long>(length - offset));
        placed[level] = {offset, fileImage, stride};
        offset += bytes;
        total += image * imagesPerLevel;
    }
    // ASTC's HDR blocks share the LDR formats' numbers; a driver of the LDR
    // profile alone would draw them in the error colour.
    if (isAstc(internalFormat)) {
        for (int level = 0; level < levels; ++level)
            if (holdsAstcHdrBlocks(file->getPtr(0) + placed[level].offset, placed[level].fileImage * imagesPerLevel))
                format.extension = astcHdr;
    }
    std::unique_ptr<CompressedTexture> texture(makeGpuTexture(kind, *file, format, shape, total));
    if (!texture)
        return nullptr;
    texture->setSrgb(srgb);
    texture->setTopRowFirst(topRowFirst(*file, header));
    for (int level = 0; level < levels; ++level) {
        const Level& at = placed[level];
        const uint64_t image = texture->getImageSize(level);
        // Rows of uncompressed pixels are padded to 4 bytes in the file;
        // there are image / rowBytes of them (depth slices included).
        const uint64_t rowBytes =
            compressed ? image : uint64_t(shape.widthAt(level)) * format.bytesPerBlock;
        const uint64_t fileRow = at.fileImage == image ? rowBytes : padded4(rowBytes);
        for (int layer = 0; layer < layers; ++layer) {
            for (int face = 0; face < faces; ++face) {
                const uint64_t index = static_cast<uint64_t>(layer) * faces + face;
                const unsigned char* src = file->getPtr(0) + at.offset + index * at.stride;
                unsigned char* dst = texture->getData() + texture->getImageOffset(level, layer, face);
                if (fileRow == rowBytes) {
                    memcpy(dst, src, image);
                } else {
                    for (uint64_t row = 0; row < image / rowBytes; ++row)
                        memcpy(dst + row * rowBytes, src + row * fileRow, rowBytes);
                }
            }
        }
    }
    if (header.swapped && !compressed)
        swapUnits(texture->getData(), texture->getDataSize(), header.glTypeSize);
    return texture.release();
}
