#pragma once

// DirectDraw Surface files, with the legacy header or the extended ("DX10")
// one that today's tools write.
//
// Blocks and the formats GL takes as stored become GPU-ready images
// (CompressedTexture with a GpuFormat, every stored level): DXT1, DXT3 and
// DXT5 (BC1 to BC3), BC4 ("ATI1", "BC4U", "BC4S"), BC5 ("ATI2", "BC5U",
// "BC5S") and ETC1 ("ETC ", read as the ETC2 RGB8 it is a part of) in the
// legacy header; Direct3D format numbers in the FourCC field
// for the half, float, 16-bit, signed and packed formats (36, 110 to 116,
// 23, 25, 26, 31, 34, 35, 60, 63, 64); and under the extended header BC1 to
// BC7 (sRGB ones marked isSrgb), the half, float, 16-bit, 10/10/10/2,
// 11/11/10 float, 9/9/9/5, 5/6/5, 5/5/5/1, 4/4/4/4, signed and integer
// formats. An array size above 1 (2D images or cube maps) gives an array
// image of layers, or of layers of six faces, reordered level-major; a DXGI
// volume, or a legacy volume of a GPU-ready format, gives a volume image.
// Rows of GPU-ready data are never padded.
//
// Everything else is refused with a message naming the file and what it
// refuses, `DDS file "name": reason` (system/Message.h)
// ("DXGI format 97", "FourCC \"DXT2\"", "1D textures", ...), as are headers
// whose data would pass the decode limit (system/DecodeLimit.h) or that the
// file could not fill: data missing beyond the bytes the file holds (plus
// 64 KiB) is refused rather than zero-filled.
//
// Other uncompressed data (the legacy masks, the 8-bit Direct3D numbers
// 20, 21, 22, 28, 32, 33, 50, 51, and the DXGI R8G8B8A8, B8G8R8A8,
// B8G8R8X8, R8G8 and R8 formats of one layer) becomes 1, 3 or 4 components
// of the top level only:
// - luminance (8 or 16 bits): grey in R, G and B, plus alpha when the
//   alpha flag is set and the format has an alpha mask;
// - 8 bits with one full mask: the byte in that colour channel of an RGB
//   image (the others 0), or an alpha-only image for the alpha mask;
// - 16, 24 and 32 bits: every channel placed by its mask and widened to 8
//   bits by rounding to nearest (image/PixelRows.h's maskChannel). Alpha
//   is kept (4 components) when the alpha flag is set and the format has an
//   alpha mask; 24 and 32-bit files without colour masks are
//   blue, green, red, and a 32-bit file with the alpha flag but no alpha
//   mask has its alpha in the fourth byte.
// Rows of legacy files are padded to a multiple of 4 bytes unless the pitch
// says they are not; rows under the extended header are never padded.
//
// Unlike the other decoders, row 0 of a DDS image is the first row stored in
// the file (the top of the picture). A file shorter than it declares, within
// the bound above, gives zero bytes where its data is missing, with a
// warning naming the file and the bytes it lacks.

#include "image/TextureLoader.h"

class DdsLoader : public TextureLoader {
public:
    // A 2D image (a CompressedTexture for GPU-ready data, a plain Texture
    // otherwise), an array image or a volume image. Of a cube map, and of a
    // legacy 8-bit volume, only the first face or slice is read.
    Texture* load(FileData* file) override;

    // Fills faces in the order +X, -X, +Y, -Y, +Z, -Z, with null for a face
    // the file lacks (the extended header always holds all six); the caller
    // owns the images, GPU-ready ones with their levels, and deletes each
    // with delete. False, with faces
    // left untouched, when the file is not a usable cube map (an array of
    // cube maps is read by load).
    static bool loadCubeMap(FileData* file, Texture* faces[6]);
    // loadCubeMap's faces, owned.
    static bool readCubeMap(FileData* file, std::unique_ptr<Texture> (&faces)[6]);

    // An uncompressed volume with the legacy header: a malloc block of
    // width x height x depth x numComponents bytes (1, 3 or 4 components),
    // slice after slice, rows in file order, which the caller releases with
    // free. Null, with the outputs unspecified, when the file is not such a
    // volume.
    static unsigned char* loadVolume(FileData* file, int& width, int& height, int& depth,
                                     int& numComponents);
};
