#pragma once

// Khronos KTX files of version 1 ("«KTX 11»"), written in either byte
// order: data of the other order is swapped by the glTypeSize field.
//
// The file names its GL format directly: glType 0 marks blocks of the
// compressed glInternalFormat (S3TC, RGTC, BPTC, ETC2/EAC, ASTC LDR), any
// other glType uncompressed pixels of glInternalFormat, glFormat and glType
// as describePixelFormat knows them. sRGB internal formats are kept as
// their linear twin marked sRGB; ETC1 (GL_ETC1_RGB8_OES) becomes the ETC2
// RGB8 it is a part of. ASTC data holding blocks of the HDR profile keeps
// its format, whose GpuFormat::extension then names
// GL_KHR_texture_compression_astc_hdr, so that the texture-creation
// functions refuse it on a driver of the LDR profile alone (which would
// draw it in the error colour, magenta). Every stored mipmap level, array element,
// cube face (6 faces) and depth slice becomes one GPU-ready image
// (CompressedTexture) in its level-major layout; the 4-byte row padding of
// uncompressed rows is dropped (rows stored without it, as astcenc writes
// them, are read as such when imageSize gives the unpadded size). Rows keep
// the file's order (the first row stored is row 0), which is the top of
// the picture (isTopRowFirst) unless the key/value data's KTXorientation
// says "T=u"; the rest of the key/value data is skipped.
//
// Refused, with a message on standard error naming what: an unknown format,
// a 3D array or 3D cube, a cube whose faces are not square, more levels than
// the size has, an imageSize that disagrees with format and size, and data
// that the file does not hold.

#include "image/TextureLoader.h"

class KtxLoader : public TextureLoader {
public:
    // A CompressedTexture, or null.
    Texture* load(FileData* file) override;
};
