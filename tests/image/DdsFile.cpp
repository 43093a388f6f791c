/*
 * Builds complete DDS files in memory from plain field values, so that decoder tests can state
 * every header number themselves. The small functions take a DdsFields by value and return a
 * changed copy, which lets calls nest; ddsFile then turns the result into a 128-byte header
 * followed by the data. extendedDdsFile goes through ddsFile too, after replacing the legacy pixel
 * format and putting the DXGI header in front of the data. toExtended reads header bytes back at
 * fixed offsets, so it has to change together with the order in which ddsFile writes them.
 * decodeWithImageMagick supplies an independent decoding to compare with.
 */
#include "tests/image/DdsFile.h"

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
    // The first character goes into the lowest byte, so that little-endian writing puts the
    // characters in the file in reading order: "DXT1" becomes 0x31545844. Exactly four characters
    // are read, so a shorter string must not be passed.
    fields.fourCC = static_cast<uint32_t>(fourCC[0]) | static_cast<uint32_t>(fourCC[1]) << 8
                  | static_cast<uint32_t>(fourCC[2]) << 16 | static_cast<uint32_t>(fourCC[3]) << 24;
    return fields;
}

DdsFields d3dFormatFields(uint32_t format, uint32_t width, uint32_t height, uint32_t mipmaps)
{
    // "DXT1" only borrows the FourCC pixel flag 0x4 and the size fields; the next line overwrites
    // the code itself with the number.
    DdsFields fields = compressedFields("DXT1", width, height, mipmaps);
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
    DdsFields fields = uncompressedFields(bits, width, height, luminance, 0, 0, alpha);
    // Assigned rather than added, because uncompressedFields has set the RGB flag 0x40 and
    // luminance must replace it. Masks 0x0F and 0xF0 give 0x20001, and an alpha mask of 0 gives
    // 0x20000.
    fields.pixelFlags = 0x20000 | (alpha ? 0x1 : 0);
    return fields;
}

DdsFields cubeMapFields(DdsFields fields, uint32_t caps2Faces)
{
    // 0x1008 is the texture flag 0x1000 with the complex flag 0x8, and 0x200 marks the cube map.
    // The faces are the bits 0x400 (+X) to 0x8000 (-Z), so 0xFC00 names all six and caps2 becomes
    // 0xFE00.
    fields.caps1 = 0x1008;
    fields.caps2 = 0x200 | caps2Faces;
    return fields;
}

Bytes ddsFile(const DdsFields& f, const Bytes& data)
{
    Bytes b{'D', 'D', 'S', ' '};
    for (uint32_t value : {124u, f.flags, f.height, f.width, f.pitch, f.depth, f.mipmaps})
        appendLE32(b, value);
    // The signature and seven values take 32 bytes; these 44 reserved bytes bring the pixel format
    // to offset 76.
    b.resize(b.size() + 44, 0);
    // The leading 32 is the size of the pixel format. Its flags land at offset 80, the FourCC at
    // 84, the masks at 92 to 107 and the caps at 108 and 112. Thirteen values end the header at
    // byte 128.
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
    std::fill(fields.masks, fields.masks + 4, 0);
    Bytes header;
    // Twenty bytes in the order the format prescribes, so the pixel data of an extended file
    // starts at offset 148.
    for (uint32_t value : {dxgi.format, dxgi.dimension, dxgi.misc, dxgi.arraySize, 0u})
        appendLE32(header, value);
    return ddsFile(fields, header + data);
}

Bytes toExtended(const Bytes& legacyFile, const DxgiFields& dxgi)
{
    // The file must hold at least 128 bytes. Offsets count from the signature, and the pixel
    // format at 76 to 107 is not read because extendedDdsFile replaces it.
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
    // Neighbours differ by 97 modulo 256, so seed 1 starts 31, 128, 225, 66. Without the i >> 8
    // term the pattern would repeat every 256 bytes, and data shifted by that much would go
    // unnoticed.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<unsigned char>((i * 97 + seed * 31 + (i >> 8) * 13) & 0xFF);
    return bytes;
}

testing::AssertionResult decodeWithImageMagick(const std::string& path, size_t pixels,
                                               Bytes& rgba)
{
    // "[0]" keeps levels after the first out of the output, and a depth of 8 makes each pixel
    // exactly four bytes on standard output.
    const ProcessResult result =
        runProcess({"/usr/bin/convert", path + "[0]", "-depth", "8", "rgba:-"});
    if (result.exitStatus != 0)
        return testing::AssertionFailure() << "convert failed: " << result.err;
    // Callers index rgba by pixel number, so a wrong size has to fail here, before rgba is
    // touched.
    if (result.out.size() != pixels * 4)
        return testing::AssertionFailure() << "ImageMagick gave " << result.out.size()
                                           << " bytes for " << pixels << " pixels";
    rgba.assign(result.out.begin(), result.out.end());
    return testing::AssertionSuccess();
}

DdsFields withAlphaFlag(DdsFields fields)
{
    fields.pixelFlags |= 0x1;
    return fields;
}

DdsFields withSize(DdsFields fields, uint32_t width, uint32_t height)
{
    fields.width = width;
    fields.height = height;
    return fields;
}

DdsFields volumeOf(DdsFields fields, uint32_t depth)
{
    fields.flags |= 0x800000;
    fields.depth = depth;
    fields.caps2 |= 0x200000;
    return fields;
}

// The array size comes before misc here, the reverse of their order in DxgiFields and in the file.
DxgiFields dxgiShape(uint32_t format, uint32_t dimension, uint32_t arraySize, uint32_t misc)
{
    DxgiFields dxgi;
    dxgi.format = format;
    dxgi.dimension = dimension;
    dxgi.arraySize = arraySize;
    dxgi.misc = misc;
    return dxgi;
}

std::vector<DdsHostileFile> ddsHostileFiles()
{
    const DdsFields bgra = withAlphaFlag(
        uncompressedFields(32, 16000, 16000, 0xFF0000, 0xFF00, 0xFF, 0xFF000000));
    DdsFields volume3D = compressedFields("DX10", 256, 256, 1);
    volume3D.depth = 256;
    DdsFields bc7Volume = compressedFields("DX10", 16, 16, 1);
    bc7Volume.depth = 4;
    // Each message is a phrase to be found within the refusal, not the whole text. Empty data
    // makes the claimed size the point of a case: 16000 x 16000 x 4 is 1024000000 bytes. The last
    // case holds all its 2 x 6 x 128 bytes, so its refusal cannot come from a lack of data.
    return {
        {"32-bit 16000 x 16000 in 128 bytes", ddsFile(bgra, {}), DdsReading::image,
         "the header asks for 1024000000 bytes of data, the file holds 0"},
        {"32-bit 23000 x 23000", ddsFile(withSize(bgra, 23000, 23000), {}), DdsReading::image,
         "pass the decode limit"},
        {"DXT5 65536 x 16384 with its mipmap chain",
         ddsFile(compressedFields("DXT5", 65536, 16384, 17), {}), DdsReading::image,
         "pass the decode limit"},
        {"DXT5 16384 x 16384 with its mipmap chain",
         ddsFile(compressedFields("DXT5", 16384, 16384, 15), {}), DdsReading::image,
         "the file holds 0"},
        {"cube map of six 8192 x 8192 DXT1 faces",
         ddsFile(cubeMapFields(compressedFields("DXT1", 8192, 8192, 14), 0xFC00), {}),
         DdsReading::cubeMap, "the file holds 0"},
        {"24-bit cube map of six 4096 x 4096 faces",
         ddsFile(cubeMapFields(uncompressedFields(24, 4096, 4096, 0xFF0000, 0xFF00, 0xFF, 0),
                               0xFC00), {}),
         DdsReading::cubeMap, "the file holds 0"},
        {"24-bit volume of 512 x 512 x 512",
         ddsFile(volumeOf(uncompressedFields(24, 512, 512, 0xFF0000, 0xFF00, 0xFF, 0), 512), {}),
         DdsReading::volume, "the file holds 0"},
        {"RGBA16F volume of 256 x 256 x 256", extendedDdsFile(volume3D, dxgiShape(10, 4, 1, 0), {}),
         DdsReading::image, "the file holds 0"},
        {"A16B16G16R16F legacy volume of 256 x 256 x 256",
         ddsFile(volumeOf(d3dFormatFields(113, 256, 256, 1), 256), {}), DdsReading::image,
         "the file holds 0"},
        {"array of 4294967295 cube maps",
         extendedDdsFile(compressedFields("DX10", 4, 4, 1), dxgiShape(98, 3, 0xFFFFFFFF, 4), {}),
         DdsReading::image, "array of 4294967295 cube maps"},
        {"array of 2^31 - 1 BC7 layers",
         extendedDdsFile(compressedFields("DX10", 4, 4, 1), dxgiShape(98, 3, 0x7FFFFFFF, 0), {}),
         DdsReading::image, "pass the decode limit"},
        {"array of 1000 RGBA32F 64 x 64 layers",
         extendedDdsFile(compressedFields("DX10", 64, 64, 1), dxgiShape(2, 3, 1000, 0), {}),
         DdsReading::image, "the file holds 0"},
        {"DXGI format 97 (BC7 typeless)",
         extendedDdsFile(compressedFields("DX10", 4, 4, 1), dxgiShape(97, 3, 1, 0), {}),
         DdsReading::image, "DXGI format 97 is not a format read here"},
        {"FourCC DXT2", ddsFile(compressedFields("DXT2", 4, 4, 1), {}), DdsReading::image,
         "FourCC \"DXT2\" is not a format read here"},
        {"Direct3D format 117", ddsFile(d3dFormatFields(117, 4, 4, 1), {}), DdsReading::image,
         "Direct3D format 117 is not a format read here"},
        {"BC7 volume", extendedDdsFile(bc7Volume, dxgiShape(98, 4, 1, 0), {}), DdsReading::image,
         "block-compressed volumes are not read"},
        {"1D texture", extendedDdsFile(compressedFields("DX10", 4, 1, 1), dxgiShape(10, 2, 1, 0), {}),
         DdsReading::image, "1D textures are not read"},
        {"array size 0", extendedDdsFile(compressedFields("DX10", 4, 4, 1), dxgiShape(10, 3, 0, 0), {}),
         DdsReading::image, "array size 0"},
        {"array of cube maps read as faces",
         extendedDdsFile(compressedFields("DX10", 4, 4, 1), dxgiShape(10, 3, 2, 4),
                         patternBytes(2 * 6 * 128, 1)),
         DdsReading::cubeMap, "an array of 2 cube maps is read as one image"},
    };
}
