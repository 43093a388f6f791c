#include "image/Texture.h"

#include "image/GpuShape.h"
#include "system/DecodeLimit.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

using namespace demokit::internal;

namespace {

// Image blocks are addressed with int offsets and lengths (GL takes int
// sizes too), so a block that a 32-bit signed length cannot describe is
// refused outright. A zero-sized image still gets a block, so that data is
// null only on failure.
unsigned char* allocateBlock(uint64_t size)
{
    if (size > static_cast<uint64_t>(INT_MAX))
        return nullptr;
    return static_cast<unsigned char*>(malloc(size ? size : 1));
}

// Levels of a full chain down to 1 x 1 x 1.
int chainLength(int width, int height, int depth)
{
    int chain = 1;
    for (int size = std::max({width, height, depth}); size > 1; size /= 2)
        ++chain;
    return chain;
}

} // namespace

GLenum Texture::formatFor(int numComponents)
{
    switch (numComponents) {
    case 1: return GL_ALPHA;
    case 3: return GL_RGB;
    case 4: return GL_RGBA;
    default: return static_cast<GLenum>(-1);
    }
}

GLint Texture::internalFormatFor(int numComponents)
{
    return numComponents == 1 ? GL_ALPHA : numComponents;
}

Texture::Texture()
    : width(0), height(0), numComponents(0), format(0), data(nullptr), levels(0), compressed(false),
      srgb(false), gpuReady(false)
{
}

Texture::Texture(int width, int height, int numComponents)
    : width(width), height(height), numComponents(numComponents),
      format(formatFor(numComponents)), data(nullptr), levels(1), compressed(false), srgb(false),
      gpuReady(false)
{
    if (width < 0 || height < 0 || numComponents < 0)
        return;
    // A row must be describable on its own as well, even in an image without
    // rows, so that getBytesPerLine() never overflows.
    const uint64_t rowBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(numComponents);
    if (rowBytes <= static_cast<uint64_t>(INT_MAX))
        data = allocateBlock(rowBytes * static_cast<uint64_t>(height));
}

Texture::~Texture()
{
    free(data);
}

void Texture::setRow(int y, const unsigned char* pixels)
{
    if (y < 0 || y >= height || !data)
        return;
    unsigned char* dst = data + static_cast<size_t>(y) * static_cast<size_t>(getBytesPerLine());
    switch (numComponents) {
    case 4:
        memcpy(dst, pixels, static_cast<size_t>(width) * 4);
        break;
    case 3:
        for (int x = 0; x < width; ++x, dst += 3, pixels += 4) {
            dst[0] = pixels[0];
            dst[1] = pixels[1];
            dst[2] = pixels[2];
        }
        break;
    case 1:
        for (int x = 0; x < width; ++x, pixels += 4)
            dst[x] = pixels[0];
        break;
    default:
        break;
    }
}

CompressedTexture::CompressedTexture(int width, int height, int numComponents, GLenum format,
                                     int levels, uint64_t dataSize)
    : Texture(), dataSize(dataSize)
{
    this->width = width;
    this->height = height;
    this->numComponents = numComponents;
    this->format = format;
    this->levels = levels;
    // 4 x 4 blocks of the size blockSize gives, whatever the format.
    gpuFormat = describeCompressedFormat(format);
    gpuFormat.internalFormat = format;
    gpuFormat.blockWidth = 4;
    gpuFormat.blockHeight = 4;
    gpuFormat.bytesPerBlock = blockSize(format);
    data = allocateBlock(dataSize);
    if (!data)
        this->dataSize = 0;
    compressed = true;
    gpuReady = true;
}

CompressedTexture::CompressedTexture(const GpuFormat& gpuFormat, int width, int height, int depth,
                                     int layers, int faces, int levels)
    : Texture(), gpuFormat(gpuFormat), depth(depth), layers(layers), faces(faces)
{
    this->width = width;
    this->height = height;
    numComponents = gpuFormat.numComponents;
    format = gpuFormat.internalFormat;
    this->levels = levels;
    compressed = gpuFormat.isCompressed();
    gpuReady = true;
    if (!gpuFormat.isValid() || width < 1 || height < 1 || depth < 1 || layers < 1
        || (faces != 1 && faces != 6) || levels < 1 || levels > chainLength(width, height, depth))
        return;
    // layers x faces is below 2^34 and a level below 2^62 bytes when it
    // fits at all, so each step checks only its own product.
    const uint64_t images = static_cast<uint64_t>(layers) * static_cast<uint64_t>(faces);
    uint64_t total = 0;
    for (int level = 0; level < levels; ++level) {
        const uint64_t image = getImageSize(level);
        if (image == 0 || image > (UINT64_MAX - total) / images)
            return;
        total += image * images;
    }
    if (!withinDecodeLimit(total))
        return;
    data = allocateBlock(total);
    if (data)
        dataSize = total;
}

CompressedTexture::~CompressedTexture() = default;

int CompressedTexture::blockSize(GLenum format)
{
    switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_SRGB_S3TC_DXT1_EXT:
    case GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT:
    case GL_COMPRESSED_RED_RGTC1:
    case GL_COMPRESSED_SIGNED_RED_RGTC1:
        return 8;
    default:
        return 16;
    }
}

uint64_t CompressedTexture::getImageSize(int level) const
{
    return gpuImageSize(gpuFormat, levelSize(width, level), levelSize(height, level),
                        levelSize(depth, level));
}

uint64_t CompressedTexture::getImageOffset(int level, int layer, int face) const
{
    const uint64_t images = static_cast<uint64_t>(layers) * static_cast<uint64_t>(faces);
    uint64_t offset = 0;
    for (int l = 0; l < level; ++l)
        offset += getImageSize(l) * images;
    return offset
         + (static_cast<uint64_t>(layer) * static_cast<uint64_t>(faces) + static_cast<uint64_t>(face))
               * getImageSize(level);
}
