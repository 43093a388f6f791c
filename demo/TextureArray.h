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
// format, or when no GL context is current (said once through the message
// sink); no GL texture exists then.
// Rows of any length upload as they are: the unpack alignment is 1 for the
// upload and back at the caller's value afterwards.
//
// One name may also be a file that holds the layers itself (a DDS array,
// or any loader's array image): its layers, level 0, in the file's format.
// Rows of uncompressed layers are turned bottom row first, as the single
// images are, so that the same maps give the same picture; blocks cannot
// be turned and keep the file's order, top row first. 0 as well when the
// driver lacks the format's extension.
GLuint createTextureArray(const char* const* names);
