#pragma once

// The one in-memory image of the texture library: every decoder produces a
// Texture, and the image sends itself to the bound GL texture object.
// Pixels are tightly packed rows of numComponents bytes per pixel in
// R, G, B, A order; which row is the top of the picture is the decoder's
// business: the TGA, BMP, JPEG and PNG decoders store the bottom row
// first, as GL expects; DDS keeps the file's order, top row first.

#include <GL/gl.h>
// Not every gl.h brings the extension constants (compressed formats,
// mipmap generation) along; Windows' does not.
#include <GL/glext.h>

#include <cstdint>

class Texture {
public:
    // An empty image: every field zero. Only the first step of building a
    // CompressedTexture.
    Texture();
    // Allocates width x height x numComponents bytes (not cleared). The data
    // stays null when the dimensions are negative, when the block would not
    // fit a 32-bit signed length, or when the allocation fails: decoders test
    // getData() and give no image then.
    Texture(int width, int height, int numComponents);
    virtual ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    // Sends the image to the texture object bound to target (a texture
    // target or one cube-map face). The caller sets the unpack alignment.
    // Always true: GL errors are the caller's to examine.
    virtual bool upload(GLenum target, bool mipmap);

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getNumComponents() const { return numComponents; }
    GLenum getFormat() const { return format; }
    // Mipmap levels held: 1 for a plain image, the stored count for
    // compressed data.
    int getLevels() const { return levels; }
    int getBytesPerLine() const { return width * numComponents; }
    unsigned char* getData() const { return data; }
    bool isCompressed() const { return compressed; }
    // Colour bytes (or blocks) encoded in sRGB rather than linearly. The
    // upload then asks for an sRGB internal format where the driver has
    // GL_EXT_texture_sRGB, so that sampling linearises them; without it
    // they are sent as linear data.
    bool isSrgb() const { return srgb; }
    void setSrgb(bool value) { srgb = value; }

    // Stores row y from width pixels given as 4-byte groups R, G, B, A,
    // keeping as many bytes of each group as the image has components.
    // Rows outside the image are ignored.
    void setRow(int y, const unsigned char* pixels);

    // The GL pixel format of tightly packed bytes with numComponents per
    // pixel: GL_ALPHA, GL_RGB, GL_RGBA, or -1 for any other count.
    static GLenum formatFor(int numComponents);
    // The internal format that keeps such bytes: the count itself, except
    // GL_ALPHA for one component. The bare count 1 would mean luminance, and
    // GL stores alpha-only pixels in a luminance texture as zero.
    static GLint internalFormatFor(int numComponents);

protected:
    int width;
    int height;
    int numComponents;
    GLenum format;
    unsigned char* data;
    int levels;
    bool compressed;
    bool srgb;
};

// Block-compressed data (S3TC DXT1/3/5, RGTC1/2) with all its mipmap levels
// back to back, largest first, each level exactly the size of its 4 x 4
// blocks. format is the linear form; sRGB-encoded blocks are marked by
// isSrgb and take the sRGB twin at upload.
class CompressedTexture : public Texture {
public:
    // Bytes of one 4 x 4 block: 8 for DXT1 and RGTC1 (one channel), 16 for
    // the rest.
    static int blockSize(GLenum format);

    // Allocates dataSize bytes for the caller to fill; data stays null under
    // the same conditions as for a plain image.
    CompressedTexture(int width, int height, int numComponents, GLenum format, int levels,
                      uint64_t dataSize);
    ~CompressedTexture() override;

    // Sends levels (or only the base level when mipmap is false) through
    // glCompressedTexImage2DARB. With mipmap and no stored levels, GL is
    // asked to derive them from the base level.
    bool upload(GLenum target, bool mipmap) override;
};
