#pragma once

// Turning an image upside down in memory, so that a picture stored top row
// first (DDS, KTX, KTX2, HDR) can be sampled with the texture coordinates
// of one stored bottom row first (PNG, JPEG, TGA, BMP), and back.

class Texture;

// Whether flipRowOrder can turn this image over: 8-bit images, GPU-ready
// images of uncompressed pixels, and BC1 to BC5 blocks (S3TC and RGTC)
// whose every level is a whole number of block rows high (or lies within
// one block row). The other block formats (BC6H, BC7, ETC2, EAC, ASTC)
// cannot be turned over without decoding them.
bool canFlipRowOrder(const Texture& image);

// Reverses the order of the rows of every level, layer, face and depth
// slice in place and toggles isTopRowFirst. False, with nothing changed,
// when canFlipRowOrder is false.
bool flipRowOrder(Texture& image);
