#pragma once

// What the texture-creation tests share: small pictures made by ImageMagick
// from given pixels, and the driver's view of the texture bound to a target.
// The GPU-ready image tests also read back what the driver stores, in a
// scratch texture of their own.

#include "tests/support/TempDir.h"
#include "tests/image/ImagePeer.h"
#include "image/GpuFormat.h"

#include <GL/gl.h>

#include <string>

// A picture file of width x height pixels of components (1, 3 or 4) bytes
// each, given top row first (ImageMagick's raw input order), in the format
// of name's extension (a grey PNG keeps 1 component; TGA gives 3). Fails
// the test when ImageMagick cannot write it.
std::string writePicture(const TempDir& dir, const std::string& name, int width, int height,
                     int components, const Bytes& pixels);
// Every pixel the same.
std::string writeUniformPicture(const TempDir& dir, const std::string& name, int width, int height,
                            const Bytes& pixel);

// The pixel bytes loadImage decodes from path (empty when it gives none).
Bytes decodedPixels(const std::string& path);

GLint texParameter(GLenum target, GLenum name);
GLint levelParameter(GLenum target, int level, GLenum name);
// The format that reads an 8-bit image of components (1 to 4) back as it was
// sent: one and two channels are alpha and luminance-alpha on a
// compatibility context, red and red-green on a core profile.
GLenum readFormatFor(int components);
// Levels from 0 that have a size.
int levelCount(GLenum target);
// Level of the texture bound to target (or one cube-map face) in format,
// components bytes per texel, rows tightly packed.
Bytes texImage(GLenum target, int level, GLenum format, int components);

// A new texture of the target, bound for the test, with the tight rows of
// GPU-ready images unpacked and packed (alignment 1); the binding and the
// alignments before it are back when the object goes.
class ReadbackTexture {
public:
    explicit ReadbackTexture(GLenum target);
    ~ReadbackTexture();
    ReadbackTexture(const ReadbackTexture&) = delete;
    ReadbackTexture& operator=(const ReadbackTexture&) = delete;

private:
    GLenum target;
    GLuint name = 0;
    GLint previous = 0;
    GLint packAlignment = 4;
    GLint unpackAlignment = 4;
};

// Level of the bound target (or one cube-map face) as the driver stores
// it, size bytes in the format: its blocks, or its pixels in the format's
// own format and type. Empty when the driver holds another number of
// compressed bytes.
Bytes readBackLevel(GLenum target, int level, const GpuFormat& format, size_t size);
