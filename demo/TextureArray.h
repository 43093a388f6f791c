#pragma once

// The demo's surface maps live in one 2D texture array (GL_EXT_texture_array)
// whose layers are images of the same size and pixel format.

#include <GL/gl.h>

// Loads the images named by names (a list ending with a null entry) and
// uploads them as the layers of a new 2D texture array, layer k from the k-th
// name, level 0 only, linear filtering, repeating in s and t. The texture is
// left bound to GL_TEXTURE_2D_ARRAY_EXT on the active unit.
// Returns the texture name, or 0 when the list is empty, its first name is
// empty, an image cannot be loaded or differs from the first in size or
// format; no GL texture exists then.
// Rows of any length upload as they are: the unpack alignment is 1 for the
// upload and back at the caller's value afterwards.
GLuint createTextureArray(const char* const* names);
