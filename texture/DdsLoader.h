#pragma once

// DirectDraw Surface files. DXT1, DXT3 and DXT5 data stays compressed, with
// every stored mipmap level; uncompressed data (an 8-bit colour channel or
// alpha, 16 bits through colour masks, 24 and 32-bit blue-green-red) becomes
// 1, 3 or 4 components of the top level only. Unlike the other decoders,
// row 0 of a DDS image is the first row stored in the file (the top of the
// picture). A file shorter than it declares gives zero bytes where its data
// is missing.

#include "texture/TextureLoader.h"

class DdsLoader : public TextureLoader {
public:
    // A 2D image: a CompressedTexture for DXT data, a plain Texture
    // otherwise. Of a file that is also marked as a volume, only the first
    // slice is read.
    Texture* load(FileData* file) override;

    // Fills faces in the order +X, -X, +Y, -Y, +Z, -Z, with null for a face
    // the file lacks; the caller owns the images. False, with faces left
    // untouched, when the file is not a usable cube map.
    static bool loadCubeMap(FileData* file, Texture* faces[6]);

    // An uncompressed volume: a malloc block of width x height x depth x
    // numComponents bytes (1, 3 or 4 components), slice after slice, rows in
    // file order, which the caller releases with free. Null, with the
    // outputs unspecified, when the file is not such a volume.
    static unsigned char* loadVolume(FileData* file, int& width, int& height, int& depth,
                                     int& numComponents);
};
