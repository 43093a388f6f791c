/*
 * Builds DDS files in memory so that tests control every header field. The field builders fill a
 * DdsFields for one kind of pixel format, ddsFile writes it as a 128-byte header with the data
 * behind it, and extendedDdsFile puts a DX10 header between the two by way of ddsFile. toExtended
 * reads a finished file back into fields and writes it again in the extended form. Two more
 * helpers give repeatable data and ImageMagick's decoding of a file.
 */
#include "tests/texture/DdsFile.h"

#include "system/Bytes.h"
#include "tests/support/Process.h"

#include <algorithm>

using namespace demokit::internal;

DdsFields compressedFields(const char* fourCC, uint32_t width, uint32_t height, uint32_t mipmaps)
{
    DdsFields fields;
    fields.width = width;
    fields.height = height;
    fields.mipmaps = mipmaps;
    fields.pixelFlags = 0x4;
    // The first character goes in the lowest byte, so appendLE32 writes the four in reading order:
    // "DXT1" becomes 0x31545844.
    fields.fourCC = static_cast<uint32_t>(fourCC[0]) | static_cast<uint32_t>(fourCC[1]) << 8
                  | static_cast<uint32_t>(fourCC[2]) << 16 | static_cast<uint32_t>(fourCC[3]) << 24;
    return fields;
}

DdsFields d3dFormatFields(uint32_t format, uint32_t width, uint32_t height, uint32_t mipmaps)
{
    DdsFields fields = compressedFields("DXT1", width, height, mipmaps);
    // The number takes the place of the characters; the sizes and the pixel flag stay.
    fields.fourCC = format;
    return fields;
}

DdsFields uncompressedFields(uint32_t bits, uint32_t width, uint32_t height, uint32_t red,
                             uint32_t green, uint32_t blue, uint32_t alpha)
{
    DdsFields fields;
    fields.width = width;
    fields.height = height;
    fields.pixelFlags = 0x40;
    fields.bits = bits;
    fields.masks[0] = red;
    fields.masks[1] = green;
    fields.masks[2] = blue;
    fields.masks[3] = alpha;
    return fields;
}

DdsFields luminanceFields(uint32_t bits, uint32_t width, uint32_t height, uint32_t luminance,
                          uint32_t alpha)
{
    // The luminance mask takes red's slot.
    DdsFields fields = uncompressedFields(bits, width, height, luminance, 0, 0, alpha);
    fields.pixelFlags = 0x20000 | (alpha ? 0x1 : 0);
    return fields;
}

DdsFields cubeMapFields(DdsFields fields, uint32_t caps2Faces)
{
    fields.caps1 = 0x1008;
    fields.caps2 = 0x200 | caps2Faces;
    return fields;
}

Bytes ddsFile(const DdsFields& f, const Bytes& data)
{
    Bytes b{'D', 'D', 'S', ' '};
    for (uint32_t value : {124u, f.flags, f.height, f.width, f.pitch, f.depth, f.mipmaps})
        appendLE32(b, value);
    // The values so far end at byte 32; these zeros put the next group at 76, and its thirteen
    // values end the header at 128.
    b.resize(b.size() + 44, 0);
    for (uint32_t value : {32u, f.pixelFlags, f.fourCC, f.bits, f.masks[0], f.masks[1],
                           f.masks[2], f.masks[3], f.caps1, f.caps2, 0u, 0u, 0u})
        appendLE32(b, value);
    return b + data;
}

Bytes extendedDdsFile(DdsFields fields, const DxgiFields& dxgi, const Bytes& data)
{
    fields.pixelFlags = 0x4;
    fields.fourCC = compressedFields("DX10", 1, 1, 0).fourCC;
    fields.bits = 0;
    // Bits and masks left from an uncompressed format would contradict the FourCC.
    std::fill(fields.masks, fields.masks + 4, 0);
    Bytes header;
    for (uint32_t value : {dxgi.format, dxgi.dimension, dxgi.misc, dxgi.arraySize, 0u})
        appendLE32(header, value);
    return ddsFile(fields, header + data);
}

Bytes toExtended(const Bytes& legacyFile, const DxgiFields& dxgi)
{
    // The file must have at least 128 bytes. Its pixel format is not read, since the DXGI one
    // replaces it.
    const Bytes header(legacyFile.begin(), legacyFile.begin() + 128);
    DdsFields fields;
    const auto field = [&](size_t offset) { return loadLE32(&header[offset]); };
    fields.flags = field(8);
    fields.height = field(12);
    fields.width = field(16);
    fields.pitch = field(20);
    fields.depth = field(24);
    fields.mipmaps = field(28);
    fields.caps1 = field(108);
    fields.caps2 = field(112);
    return extendedDdsFile(fields, dxgi, Bytes(legacyFile.begin() + 128, legacyFile.end()));
}

Bytes patternBytes(size_t count, unsigned seed)
{
    Bytes bytes(count);
    // The last term breaks the period of 256: with seed 3, byte 0 is 93 and byte 256 is 106.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>((i * 97 + seed * 31 + (i >> 8) * 13) & 0xFF);
    return bytes;
}

testing::AssertionResult decodeWithImageMagick(const std::string& path, size_t pixels,
                                               Bytes& rgba)
{
    const ProcessResult result =
        runProcess({"/usr/bin/convert", path + "[0]", "-depth", "8", "rgba:-"});
    if (result.exitStatus != 0)
        return testing::AssertionFailure() << "convert failed: " << result.err;
    if (result.out.size() != pixels * 4)
        return testing::AssertionFailure() << "ImageMagick gave " << result.out.size()
                                           << " bytes for " << pixels << " pixels";
    // Reached on success only; a failed run leaves rgba as it was.
    rgba.assign(result.out.begin(), result.out.end());
    return testing::AssertionSuccess();
}
