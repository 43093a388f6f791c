#pragma once

// The one in-memory image: every decoder produces a Texture, and the image
// sends itself to the bound GL texture object (upload, below). Pixels are
// tightly packed rows of numComponents bytes per pixel in R, G, B, A order;
// which row is the top of the picture is the decoder's business, and
// isTopRowFirst says which it chose.
//
// The image library (demokit::image) makes no GL call and links no GL: GL
// names only its enum values. upload is declared here and defined by the
// texture library (demokit::texture, which links this one), so a program
// that uploads links that library, and one that only decodes needs no GL.

#include <GL/gl.h>
// Not every gl.h brings the extension constants (compressed formats,
// mipmap generation) along; Windows' does not.
#include <GL/glext.h>

#include "image/GpuFormat.h"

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
    // True unless no GL context is current (then nothing is sent and the
    // first such call says so through the message sink): GL errors are the
    // caller's to examine. Both forms look the GL entry points up
    // themselves. A CompressedTexture is sent as CompressedTexture::upload
    // sends it, also when it is held by a Texture pointer. Defined in
    // demokit::texture (texture/TextureUpload.cpp).
    bool upload(GLenum target, bool mipmap);

    int getWidth() const { return width; }
    int getHeight() const { return height; }
    int getNumComponents() const { return numComponents; }
    GLenum getFormat() const { return format; }
    // Mipmap levels held: 1 for a plain image, the stored count for
    // compressed data.
    int getLevels() const { return levels; }
    int getBytesPerLine() const { return width * numComponents; }
    unsigned char* getData() const { return data; }
    // Block data (S3TC, RGTC, BPTC, ETC2, EAC, ASTC).
    bool isCompressed() const { return compressed; }
    // Bytes that go to GL as stored (a CompressedTexture, compressed or not)
    // rather than the 8-bit rows described above: code that reads pixels
    // from getData() takes only images for which this is false.
    bool isGpuReady() const { return gpuReady; }
    // Colour bytes (or blocks) encoded in sRGB rather than linearly. The
    // upload then asks for an sRGB internal format where the driver has
    // GL_EXT_texture_sRGB, so that sampling linearises them; without it
    // they are sent as linear data.
    bool isSrgb() const { return srgb; }
    void setSrgb(bool value) { srgb = value; }
    // Whether row 0 of getData() is the top of the picture. The TGA, BMP,
    // JPEG and PNG decoders store the bottom row first (false), as GL's
    // texture coordinates expect; DDS, KTX, KTX2 and HDR images keep their
    // files' order, top row first (true), except KTX and KTX2 files whose
    // orientation metadata says their first row is the bottom.
    // image/RowOrder.h turns images over.
    bool isTopRowFirst() const { return topRowFirst; }
    void setTopRowFirst(bool value) { topRowFirst = value; }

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
    bool gpuReady;
    bool topRowFirst = false;
};

// A GPU-ready image: bytes that go to GL as they are stored, in any
// GpuFormat (blocks of any size, or uncompressed pixels such as half floats
// or packed formats). It holds levels x layers x faces images, level-major:
// level 0 of every layer (and of every face within a layer) first, then
// level 1, and so on, each image exactly gpuImageSize bytes; the layout
// glCompressedTexImage3D and glTexImage3D take for a whole level. depth is
// 1 except for volumes, whose slices make up each level's one image.
//
// The S3TC and RGTC images of the first constructor are the 2D case of
// this: one layer, one face, 4 x 4 blocks. format (getFormat) is the linear
// internal format; sRGB data is marked by isSrgb and takes the sRGB twin at
// upload.
class CompressedTexture : public Texture {
public:
    // Bytes of one 4 x 4 block: 8 for DXT1 and RGTC1 (one channel), 16 for
    // the rest.
    static int blockSize(GLenum format);

    // Allocates dataSize bytes for the caller to fill; data stays null under
    // the same conditions as for a plain image.
    CompressedTexture(int width, int height, int numComponents, GLenum format, int levels,
                      uint64_t dataSize);

    // An image of any GPU format: allocates the whole level-major block for
    // levels x layers x faces images (faces 1 or 6). Data stays null when a
    // count is below 1, faces is not 1 or 6, the size overflows or passes
    // the decode limit, levels pass the chain down to 1 x 1 x 1, or the
    // allocation fails. The image is compressed when gpuFormat is.
    CompressedTexture(const GpuFormat& gpuFormat, int width, int height, int depth, int layers,
                      int faces, int levels);
    ~CompressedTexture() override;

    // Sends every stored level, face and layer (or only level 0 when mipmap
    // is false) to the texture bound to target with one call per level:
    // GL_TEXTURE_2D, a cube-map face, GL_TEXTURE_CUBE_MAP (all six faces),
    // GL_TEXTURE_2D_ARRAY, GL_TEXTURE_CUBE_MAP_ARRAY, GL_TEXTURE_3D or
    // GL_TEXTURE_1D as the image's shape fits. With mipmap and no stored
    // levels, GL is asked to derive them from the base level. False, with
    // nothing sent, when the image's shape does not fit target (six faces
    // for the cube-map targets, one for the others; layers only for the
    // array targets, depth only for GL_TEXTURE_3D). Levels the data does not
    // hold in full are not sent. Defined in demokit::texture, as
    // Texture::upload is.
    bool upload(GLenum target, bool mipmap);

    const GpuFormat& getGpuFormat() const { return gpuFormat; }
    int getDepth() const { return depth; }
    int getLayers() const { return layers; }
    int getFaces() const { return faces; }
    // Size of the whole level-major block.
    uint64_t getDataSize() const { return dataSize; }
    // Bytes of one image of level (one face of one layer).
    uint64_t getImageSize(int level) const;
    // Where the image of (level, layer, face) starts in getData().
    uint64_t getImageOffset(int level, int layer, int face) const;

private:
    GpuFormat gpuFormat;
    int depth = 1;
    int layers = 1;
    int faces = 1;
    uint64_t dataSize = 0;
};
