/*
 * Keeps a decoded image in one malloc block and sends it to the bound GL texture object. The
 * constructors size and allocate the block, a caller fills it through setRow() or getData(), and
 * upload() picks an internal format and hands the block to GL or GLU. The compressed variant
 * shares the base class's fields and destructor, but walks a chain of block-coded levels instead
 * of sending one pixel array. A null block is how a constructor signals failure; upload() does not
 * test for it, so callers must.
 */
#include "texture/Texture.h"

#include "glext/EntryPoints.h"
#include "glext/Extensions.h"

#include <GL/glu.h>

#include <climits>
#include <cstdlib>
#include <cstring>

namespace {

// Image blocks are addressed with int offsets and lengths (GL takes int
// sizes too), so a block that a 32-bit signed length cannot describe is
// refused outright. A zero-sized image still gets a block, so that data is
// null only on failure.
unsigned char* allocateBlock(uint64_t size)
{
    if (size > static_cast<uint64_t>(INT_MAX))
        return nullptr;
    // This has to be malloc, because ~Texture() releases the block with free().
    return static_cast<unsigned char*>(malloc(size ? size : 1));
}

// Asked at every upload of an sRGB image rather than remembered: images may
// be sent to more than one context.
bool driverHasSrgb()
{
    return isExtensionSupported("GL_EXT_texture_sRGB");
}

// The sRGB twin of a linear S3TC format; RGTC has none.
GLenum srgbCompressedFormat(GLenum format)
{
    switch (format) {
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return GL_COMPRESSED_SRGB_S3TC_DXT1_EXT;
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: return GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT;
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT;
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT;
    default: return format;
    }
}

} // namespace

GLenum Texture::formatFor(int numComponents)
{
    switch (numComponents) {
    case 1: return GL_ALPHA;
    case 3: return GL_RGB;
    case 4: return GL_RGBA;
    // The cast turns -1 into the largest GLenum value, so a caller must compare with the same cast
    // rather than look for a negative number.
    default: return static_cast<GLenum>(-1);
    }
}

GLint Texture::internalFormatFor(int numComponents)
{
    return numComponents == 1 ? GL_ALPHA : numComponents;
}

Texture::Texture()
    : width(0), height(0), numComponents(0), format(0), data(nullptr), levels(0), compressed(false),
      srgb(false)
{
}

Texture::Texture(int width, int height, int numComponents)
    : width(width), height(height), numComponents(numComponents),
      format(formatFor(numComponents)), data(nullptr), levels(1), compressed(false), srgb(false)
{
    // Negative values must leave before the unsigned casts below: a width and a component count of
    // -1 each would otherwise multiply to a plausible 1.
    if (width < 0 || height < 0 || numComponents < 0)
        return;
    // A row must be describable on its own as well, even in an image without
    // rows, so that getBytesPerLine() never overflows.
    const uint64_t rowBytes = static_cast<uint64_t>(width) * static_cast<uint64_t>(numComponents);
    // Neither product can wrap in 64 bits, since both factors stay below 2^31. For example, 20000
    // x 30000 x 4 has rows of 80000 bytes, which pass here, but allocateBlock() refuses the total
    // of 2400000000.
    if (rowBytes <= static_cast<uint64_t>(INT_MAX))
        data = allocateBlock(rowBytes * static_cast<uint64_t>(height));
}

Texture::~Texture()
{
    free(data);
}

// The source is always 4 bytes per pixel, so pixels must hold 4 * width bytes even when the image
// keeps only one or three of them.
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
        // The pointers advance at different rates: two pixels R G B A R G B A become the six bytes
        // R G B R G B.
        for (int x = 0; x < width; ++x, dst += 3, pixels += 4) {
            dst[0] = pixels[0];
            dst[1] = pixels[1];
            dst[2] = pixels[2];
        }
        break;
    case 1:
        // The red byte is the one kept, although the result is uploaded as GL_ALPHA; a source's
        // own alpha is dropped.
        for (int x = 0; x < width; ++x, pixels += 4)
            dst[x] = pixels[0];
        break;
    default:
        break;
    }
}

bool Texture::upload(GLenum target, bool mipmap)
{
    GLint internalFormat = internalFormatFor(numComponents);
    if (srgb && (numComponents == 3 || numComponents == 4) && driverHasSrgb())
        internalFormat = numComponents == 3 ? GL_SRGB8_EXT : GL_SRGB8_ALPHA8_EXT;
    // A 1D target reads just the first width pixels of the block, so rows after the first are
    // ignored.
    if (target == GL_TEXTURE_1D) {
        if (mipmap)
            gluBuild1DMipmaps(target, internalFormat, width, format, GL_UNSIGNED_BYTE, data);
        else
            glTexImage1D(target, 0, internalFormat, width, 0, format, GL_UNSIGNED_BYTE, data);
    } else {
        if (mipmap)
            gluBuild2DMipmaps(target, internalFormat, width, height, format, GL_UNSIGNED_BYTE, data);
        else
            glTexImage2D(target, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, data);
    }
    return true;
}

CompressedTexture::CompressedTexture(int width, int height, int numComponents, GLenum format,
                                     int levels, uint64_t dataSize)
    : Texture()
{
    this->width = width;
    this->height = height;
    this->numComponents = numComponents;
    this->format = format;
    this->levels = levels;
    // The size comes from the caller, not from the dimensions, so dataSize must cover every level
    // that upload() will walk.
    data = allocateBlock(dataSize);
    compressed = true;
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

bool CompressedTexture::upload(GLenum target, bool mipmap)
{
    const GLenum internalFormat = srgb && driverHasSrgb() ? srgbCompressedFormat(format) : format;
    const int blockSize = CompressedTexture::blockSize(format);
    int count = 1;
    if (mipmap) {
        // GL derives the levels when the base level is specified, so this parameter has to be set
        // before the loop sends it.
        if (levels < 1)
            glTexParameteri(target, GL_GENERATE_MIPMAP, 1);
        else
            count = levels;
    }
    int w = width;
    int h = height;
    size_t offset = 0;
    for (int i = 0; i < count; ++i) {
        // Halving takes the shorter side to 0 first, while GL wants at least 1: 8 x 2 goes on as 4
        // x 1, 2 x 1, 1 x 1.
        if (w == 0)
            w = 1;
        if (h == 0)
            h = 1;
        // Partial blocks count as whole ones: a 5 x 5 level takes 2 x 2 blocks, which is 32 bytes
        // at 8 per block and 64 at 16.
        const int size = ((w + 3) / 4) * ((h + 3) / 4) * blockSize;
        glCompressedTexImage2DARB(target, i, internalFormat, w, h, 0, size, data + offset);
        offset += static_cast<size_t>(size);
        w /= 2;
        h /= 2;
    }
    return true;
}
