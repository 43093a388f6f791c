#pragma once

// How 8-bit images reach GL on either kind of context. A compatibility
// context takes them as the texture functions always sent them (alpha and
// luminance formats, the bare component count as internal format, mipmaps
// from GL_GENERATE_MIPMAP or GLU); a core profile has none of those, so
// there one- and two-channel images become GL_R8 and GL_RG8 with a texture
// swizzle that samples as the old format did, three and four channels
// GL_RGB8 and GL_RGBA8, and mipmaps come from glGenerateMipmap, which keeps
// sizes that are not powers of two. Internal to the texture library.

#include <GL/gl.h>

namespace demokit::internal {

struct UploadFormat {
    GLint internalFormat;
    GLenum format;
    // Where each of red, green, blue and alpha is read from; all four
    // GL_RED ... GL_ALPHA in order when no swizzle is needed.
    GLint swizzle[4];
};

// The formats for pixels of the GL format (GL_ALPHA, GL_LUMINANCE,
// GL_LUMINANCE_ALPHA, GL_RED, GL_RG, GL_RGB, GL_RGBA) that a compatibility
// context would take with compatInternal, on the current context.
UploadFormat chooseUploadFormat(GLenum format, GLint compatInternal);

// Sets the swizzle on the texture bound to target (a cube face's on its cube
// map), unless it is the identity.
void applySwizzle(GLenum target, const UploadFormat& upload);

// Mipmaps GL derives from the base level of the texture bound to target:
// call beginDerivedMipmaps before the base level is sent and
// endDerivedMipmaps once it (every face of a cube map) is there.
void beginDerivedMipmaps(GLenum target);
void endDerivedMipmaps(GLenum target);

// The texture target a cube face is part of; any other target as it is.
GLenum textureTargetOf(GLenum target);

} // namespace demokit::internal
