#pragma once

// Which row of an image is the top of the picture, and turning an image
// over so that its first row is the bottom one, as GL's texture coordinates
// expect (t = 0 at the first row sent). Texture::isTopRowFirst tells the
// order an image has: the TGA, BMP, JPEG and PNG decoders give the bottom
// row first, DDS, KTX, KTX2 and HDR images the top row first (KTX and KTX2
// images bottom first when their orientation metadata says so).
//
// The flip is exact and costs one pass over the data, where the format
// allows it:
// - 8-bit images and GPU-ready images of uncompressed pixels (half, float,
//   packed ...), row by row;
// - BC1 to BC5 (S3TC, RGTC) blocks, by reordering the block rows and the
//   rows inside each block's colour indices and alpha data. That holds for
//   every level whose height is a multiple of 4 or below 4 (every level of
//   a power-of-two image); a level of another height has rows of two
//   blocks meeting inside one block once turned over, which no block can
//   hold.
// Every level, array layer, cube face and depth slice is flipped on its
// own (the order of layers, faces and slices stays). BC6H, BC7, ETC2, EAC
// and ASTC blocks cannot be reordered without decoding them: for those a
// program flips its texture coordinates instead (t' = 1 - t).
//
// A cube map's faces are sampled the right way up as DDS and KTX store
// them, top row first: they are not meant to be flipped.

class Texture;

// Whether flipRows can turn this image over (see above). False for an image
// without data.
bool canFlipRows(const Texture& image);

// Reverses the row order of every level, layer, face and slice and toggles
// isTopRowFirst. False, with the image unchanged, when canFlipRows is.
bool flipRows(Texture& image);

// Makes the image bottom row first: true when it already is or has been
// flipped, false (unchanged) when it is top row first and cannot be
// flipped.
bool flipToBottomRowFirst(Texture& image);
