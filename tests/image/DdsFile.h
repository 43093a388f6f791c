#pragma once

// DDS files built by hand for what ImageMagick cannot write (DXT3, BC4 and
// BC5, cube maps, volumes, luminance, masked 8 and 16-bit data, the extended
// "DX10" header), and ImageMagick's own decoding of a DDS file as the peer.

#include "tests/image/ImagePeer.h"

#include <string>
#include <vector>

struct DdsFields {
    uint32_t flags = 0x1007;    // caps, height, width, pixel format
    uint32_t width = 1;
    uint32_t height = 1;
    uint32_t pitch = 0;         // or linear size
    uint32_t depth = 0;
    uint32_t mipmaps = 0;
    uint32_t pixelFlags = 0;
    uint32_t fourCC = 0;
    uint32_t bits = 0;
    uint32_t masks[4] = {};     // red, green, blue, alpha
    uint32_t caps1 = 0x1000;
    uint32_t caps2 = 0;
};

// Compressed data with the four-character code fourCC ("DXT1"...).
DdsFields compressedFields(const char* fourCC, uint32_t width, uint32_t height, uint32_t mipmaps);
// A Direct3D format number (36, 113, ...) in the FourCC field, as writers
// name the formats the legacy masks cannot describe.
DdsFields d3dFormatFields(uint32_t format, uint32_t width, uint32_t height, uint32_t mipmaps);
// Uncompressed data of bits per pixel with the given masks.
DdsFields uncompressedFields(uint32_t bits, uint32_t width, uint32_t height, uint32_t red,
                             uint32_t green, uint32_t blue, uint32_t alpha);
// Luminance of bits per pixel (the luminance mask in the red mask's place),
// with the alpha flag when alpha is not 0.
DdsFields luminanceFields(uint32_t bits, uint32_t width, uint32_t height, uint32_t luminance,
                          uint32_t alpha);
// The same fields marked as a cube map holding the faces of caps2Faces.
DdsFields cubeMapFields(DdsFields fields, uint32_t caps2Faces);

// "DDS ", the 124-byte header, then data.
Bytes ddsFile(const DdsFields& fields, const Bytes& data);

// The DXGI header that follows the FourCC "DX10".
struct DxgiFields {
    uint32_t format = 0;    // a DXGI_FORMAT number
    uint32_t dimension = 3; // 2D
    uint32_t misc = 0;      // 0x4: a cube map
    uint32_t arraySize = 1;
};

// The fields' sizes, levels and pitch under the extended header: FourCC
// "DX10" and no legacy pixel format, then the DXGI header and data.
Bytes extendedDdsFile(DdsFields fields, const DxgiFields& dxgi, const Bytes& data);

DdsFields withAlphaFlag(DdsFields fields);
DdsFields withSize(DdsFields fields, uint32_t width, uint32_t height);
// The legacy depth flag and volume caps with depth slices.
DdsFields volumeOf(DdsFields fields, uint32_t depth);
DxgiFields dxgiShape(uint32_t format, uint32_t dimension, uint32_t arraySize, uint32_t misc);

// What a DDS file is read as: the 2D decoder, the cube-map or the volume
// reading.
enum class DdsReading { image, cubeMap, volume };

// Headers that claim far more than their files hold, and formats and shapes
// the decoder refuses, each with how it is read and the words of its
// refusal. The decoder's tests check the words; the hostile-input test
// reads each in a child and holds its memory.
struct DdsHostileFile {
    const char* name;
    Bytes file;
    DdsReading reading;
    const char* message;
};
std::vector<DdsHostileFile> ddsHostileFiles();
// A legacy file rewritten with the extended header: the same header fields
// and the same data after it.
Bytes toExtended(const Bytes& legacyFile, const DxgiFields& dxgi);

// count bytes that differ from their neighbours, so misplaced bytes show.
Bytes patternBytes(size_t count, unsigned seed);

// The file's first image as ImageMagick decodes it: R, G, B, A groups, rows
// top first (the order of DDS images).
testing::AssertionResult decodeWithImageMagick(const std::string& path, size_t pixels,
                                               Bytes& rgba);
