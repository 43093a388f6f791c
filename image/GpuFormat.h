#pragma once

// The GL formats that GPU-ready images keep as stored: block formats of any
// block size, and uncompressed pixels given by internal format, format and
// type. Containers (DDS, KTX, KTX2) map their own format numbers to these.

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

struct GpuFormat {
    // The sized internal format (a compressed one for blocks).
    GLenum internalFormat = 0;
    // Pixel format and type of uncompressed data; both 0 for blocks.
    GLenum format = 0;
    GLenum type = 0;
    // Block footprint in pixels: 4 x 4 for BC and ETC, 4 x 4 to 12 x 12 for
    // ASTC, 1 x 1 for uncompressed pixels.
    int blockWidth = 1;
    int blockHeight = 1;
    // Bytes of one block, or of one pixel.
    int bytesPerBlock = 0;
    // Channels a shader sees (1 to 4), for callers that report them.
    int numComponents = 0;
    // The GL extension the driver must name for the format (or for the
    // data: ASTC blocks of the HDR profile ask for
    // GL_KHR_texture_compression_astc_hdr), or null when every driver of
    // the framework's GL version has it.
    const char* extension = nullptr;

    bool isCompressed() const { return format == 0; }
    bool isValid() const { return internalFormat != 0 && bytesPerBlock > 0; }
};

// The description of a compressed internal format (S3TC, RGTC, BPTC, ETC2,
// EAC, ASTC LDR), or an invalid GpuFormat for any other value.
GpuFormat describeCompressedFormat(GLenum internalFormat);

// The description of uncompressed pixels stored with this internal format,
// format and type, or an invalid GpuFormat when the framework does not know
// the combination.
GpuFormat describePixelFormat(GLenum internalFormat, GLenum format, GLenum type);

// Bytes of one image (one face of one layer, one depth slice included per
// depth) of width x height x depth pixels in this format, counted in whole
// blocks; 0 when it would not fit 64 bits.
uint64_t gpuImageSize(const GpuFormat& format, int width, int height, int depth);

// The sRGB twin of a linear internal format, or the format itself when it
// has none.
GLenum srgbInternalFormat(GLenum internalFormat);
