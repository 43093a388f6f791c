#pragma once

// DirectDraw Surface files, with the legacy header or the extended ("DX10")
// one that today's tools write.
//
// Block-compressed data stays compressed, with every stored mipmap level:
// DXT1, DXT3 and DXT5 (BC1 to BC3), BC4 ("ATI1", "BC4U", "BC4S") and BC5
// ("ATI2", "BC5U", "BC5S"), uploaded through the S3TC and RGTC formats. The
// extended header adds the DXGI formats BC1 to BC3 (linear and sRGB), BC4
// and BC5 (unsigned and signed), R8G8B8A8 and B8G8R8A8 (linear and sRGB),
// B8G8R8X8, R8 and R8G8, for 2D textures and cube maps of array size 1;
// any other DXGI format, volume or array is refused.
//
// Uncompressed data becomes 1, 3 or 4 components of the top level only:
// - luminance (8 or 16 bits): grey in R, G and B, plus alpha when the
//   alpha flag is set and the format has an alpha mask;
// - 8 bits with one full mask: the byte in that colour channel of an RGB
//   image (the others 0), or an alpha-only image for the alpha mask;
// - 16, 24 and 32 bits: every channel placed by its mask and scaled to 8
//   bits. Alpha is kept (4 components) when the alpha flag is set and the
//   format has an alpha mask; 24 and 32-bit files without colour masks are
//   blue, green, red, and a 32-bit file with the alpha flag but no alpha
//   mask has its alpha in the fourth byte.
// Rows of legacy files are padded to a multiple of 4 bytes unless the pitch
// says they are not; rows under the extended header are never padded.
//
// Unlike the other decoders, row 0 of a DDS image is the first row stored in
// the file (the top of the picture). A file shorter than it declares gives
// zero bytes where its data is missing.

#include "texture/TextureLoader.h"

class DdsLoader : public TextureLoader {
public:
    // A 2D image: a CompressedTexture for block data, a plain Texture
    // otherwise. Of a legacy file that is also marked as a volume, and of a
    // cube map, only the first slice or face is read.
    Texture* load(FileData* file) override;

    // Fills faces in the order +X, -X, +Y, -Y, +Z, -Z, with null for a face
    // the file lacks (the extended header always holds all six); the caller
    // owns the images. False, with faces left untouched, when the file is
    // not a usable cube map.
    static bool loadCubeMap(FileData* file, Texture* faces[6]);

    // An uncompressed volume with the legacy header: a malloc block of
    // width x height x depth x numComponents bytes (1, 3 or 4 components),
    // slice after slice, rows in file order, which the caller releases with
    // free. Null, with the outputs unspecified, when the file is not such a
    // volume.
    static unsigned char* loadVolume(FileData* file, int& width, int& height, int& depth,
                                     int& numComponents);
};
