#pragma once

// Normal-map textures for per-pixel lighting: from images that already hold
// normals, with mip levels made by summing and renormalising the normals
// rather than averaging colours, and from height maps, whose slopes become
// the normals. Normals are stored in the normal-map encoding of
// TextureCreation.h; the textures follow its conventions (the name or 0,
// left bound, unpack alignment 1, wrap GL_REPEAT, linear filters, and
// nothing but a message without a current context). The caller owns every
// Texture returned and releases it with delete.

#include <GL/gl.h>

class Texture;

// heights: height rows of width bytes, a byte v standing for v / 255. Each
// texel's normal comes from the slopes to its right and upper neighbours
// (wrapping round the edges), scaled by scale; image row i holds height row
// i. Alpha is 255, or the height byte itself for the normal-and-height form.
// Null for a size below 1 or when the image cannot be allocated.
Texture* heightMapToNormalMap(const unsigned char* heights, int width, int height, float scale);
Texture* heightMapToNormalHeightMap(const unsigned char* heights, int width, int height, float scale);

// The next mip level of a 4-component normal map: every 2 x 2 block of
// source texels (wrapping at odd edges) becomes the normalised sum of its
// normals, alpha 255 (0 where the normals cancel out). Blocks that fall
// outside newWidth x newHeight are skipped; texels no block reaches are
// zero. Null for a source that is not a plain 4-component image.
Texture* downsampleNormalMap(const Texture* source, int newWidth, int newHeight);

// Sends image as level 0 of the texture bound to target (internal format
// GL_RGBA8) and, with mipmaps, every smaller level down to 1 x 1 through
// downsampleNormalMap. The chain ends early if a level cannot be made (a
// source without four components makes none).
void uploadNormalMap(GLenum target, bool mipmap, const Texture* image);

// A 2D texture from an image holding a normal map. With mipmaps, an image
// without alpha is given alpha 255 and a 1-component image becomes
// (0, 0, 0, byte), what GL makes of it without mipmaps. 0 for a missing or
// compressed image.
GLuint createNormalMap(bool mipmap, const char* fileName);

// 2D textures from a height image: 1 component gives the heights directly,
// 3 or 4 the integer mean of red, green and blue. The normal-and-height form
// keeps the height in alpha and lets GL derive its mip levels. 0 for a
// missing, compressed or otherwise unsuitable image.
GLuint createNormalMapFromHeightMap(bool mipmap, const char* fileName, float scale);
GLuint createNormalHeightMapFromHeightMap(bool mipmap, const char* fileName, float scale);
