/*
 * Hides the difference between compatibility and core contexts when pixels are uploaded. A caller
 * picks formats with chooseUploadFormat(), sends the base level, then calls applySwizzle() on the
 * same bound texture; the derived-mipmap pair goes around the base level.
 */
#include "texture/UploadFormat.h"

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"

namespace demokit::internal {

UploadFormat chooseUploadFormat(GLenum format, GLint compatInternal)
{
    UploadFormat upload = { compatInternal, format, { GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA } };
    if (!isCoreProfileContext())
        return upload;
    switch (format) {
    // Sampling gives (0, 0, 0, a), as an alpha texture did, although the byte is stored in red.
    case GL_ALPHA: upload = { GL_R8, GL_RED, { GL_ZERO, GL_ZERO, GL_ZERO, GL_RED } }; break;
    case GL_LUMINANCE: upload = { GL_R8, GL_RED, { GL_RED, GL_RED, GL_RED, GL_ONE } }; break;
    case GL_LUMINANCE_ALPHA: upload = { GL_RG8, GL_RG, { GL_RED, GL_RED, GL_RED, GL_GREEN } }; break;
    default:
        // The bare counts of old: 1 luminance, 2 luminance and alpha.
        switch (compatInternal) {
        // A core profile rejects bare counts, so they become sized formats; anything else, such as
        // GL_SRGB8_EXT, passes through unchanged.
        case 1: upload.internalFormat = GL_R8; break;
        case 2: upload.internalFormat = GL_RG8; break;
        case 3: upload.internalFormat = GL_RGB8; break;
        case 4: upload.internalFormat = GL_RGBA8; break;
        default: break;
        }
        break;
    }
    return upload;
}

void applySwizzle(GLenum target, const UploadFormat& upload)
{
    const GLint identity[4] = { GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA };
    bool same = true;
    for (int i = 0; i < 4; ++i)
        same = same && upload.swizzle[i] == identity[i];
    // Skipping the identity also keeps compatibility contexts, which always get it, from touching
    // the swizzle parameter.
    if (!same)
        glTexParameteriv(textureTargetOf(target), GL_TEXTURE_SWIZZLE_RGBA, upload.swizzle);
}

void beginDerivedMipmaps(GLenum target)
{
    if (!isCoreProfileContext())
        glTexParameteri(textureTargetOf(target), GL_GENERATE_MIPMAP, 1);
}

void endDerivedMipmaps(GLenum target)
{
    if (isCoreProfileContext())
        glGenerateMipmap(textureTargetOf(target));
}

GLenum textureTargetOf(GLenum target)
{
    // The six face values are contiguous, so a range test is enough.
    if (target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z)
        return GL_TEXTURE_CUBE_MAP;
    return target;
}

} // namespace demokit::internal
