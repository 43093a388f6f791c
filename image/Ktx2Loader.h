#pragma once

// Khronos KTX2 files ("«KTX 20»"), uncompressed or with Zstandard
// supercompression.
//
// vkFormat names the data; it maps to the GL formats of the GPU-ready image
// (CompressedTexture): BC1 to BC7, ETC2 (RGB8, RGB8A1, RGBA8) and EAC (R11,
// RG11), ASTC LDR in every block size, and the uncompressed 8, 16 and
// 32-bit, half and float, packed 5/6/5, 5/5/5/1 and 1/5/5/5, 4/4/4/4 (R
// first and A4R4G4B4), 10/10/10/2,
// 11/11/10 float and 9/9/9/5 shared-exponent formats. _SRGB formats, and
// formats with an sRGB twin whose data format descriptor names the sRGB
// transfer function, are marked sRGB on their linear format. Every level,
// layer, face and depth slice lands in the image's level-major layout
// whatever order the file stores the levels in (smallest first, as
// written); a Zstandard level is decompressed straight into its place and
// must come out at exactly the size the level index states. Rows keep the
// file's order (the first row stored is row 0), which is the top of the
// picture (isTopRowFirst) unless the key/value data's KTXorientation says
// "ru" (its second letter 'u').
//
// Refused, with a message on standard error naming what: BasisLZ and UASTC
// data (they need transcoding), zlib and unknown supercompression, vkFormats
// outside the list, a 3D array or cube, non-square cube faces, more levels
// than the size has, level lengths that disagree with format and size, and
// levels or descriptors that lie outside the file.

#include "image/TextureLoader.h"

class Ktx2Loader : public TextureLoader {
public:
    // A CompressedTexture, or null.
    Texture* load(FileData* file) override;
};
