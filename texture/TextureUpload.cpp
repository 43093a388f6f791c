// Texture::upload and CompressedTexture::upload, declared with the images
// in image/Texture.h: the image library makes no GL call, so sending an
// image to GL is this library's part.

#include "image/GpuShape.h"
#include "image/Texture.h"

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "texture/UploadFormat.h"

#include <GL/glu.h>

using namespace demokit::internal;

namespace {

// Asked at every upload of an sRGB image rather than remembered: images may
// be sent to more than one context.
bool driverHasSrgb()
{
    return isExtensionSupported("GL_EXT_texture_sRGB");
}

bool isCubeFace(GLenum target)
{
    return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

} // namespace

bool Texture::upload(GLenum target, bool mipmap)
{
    if (auto* gpuReadyImage = dynamic_cast<CompressedTexture*>(this))
        return gpuReadyImage->upload(target, mipmap);
    if (!prepareGLCall("texture", "Texture::upload"))
        return false;
    GLint internalFormat = internalFormatFor(numComponents);
    if (srgb && (numComponents == 3 || numComponents == 4) && driverHasSrgb())
        internalFormat = numComponents == 3 ? GL_SRGB8_EXT : GL_SRGB8_ALPHA8_EXT;
    if (isCoreProfileContext()) {
        const UploadFormat upload = chooseUploadFormat(format, internalFormat);
        if (target == GL_TEXTURE_1D)
            glTexImage1D(target, 0, upload.internalFormat, width, 0, upload.format, GL_UNSIGNED_BYTE, data);
        else
            glTexImage2D(target, 0, upload.internalFormat, width, height, 0, upload.format, GL_UNSIGNED_BYTE,
                         data);
        applySwizzle(target, upload);
        // A cube map's levels are derived once its last face is there, by
        // whoever sends the faces.
        if (mipmap && !isCubeFace(target))
            glGenerateMipmap(target);
        return true;
    }
    if (target == GL_TEXTURE_1D) {
        if (mipmap)
            gluBuild1DMipmaps(target, internalFormat, width, format, GL_UNSIGNED_BYTE, data);
        else
            glTexImage1D(target, 0, internalFormat, width, 0, format, GL_UNSIGNED_BYTE, data);
    } else {
        if (mipmap)
            gluBuild2DMipmaps(target, internalFormat, width, height, format, GL_UNSIGNED_BYTE, data);
        else
            glTexImage2D(target, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, data);
    }
    return true;
}

bool CompressedTexture::upload(GLenum target, bool mipmap)
{
    if (!prepareGLCall("texture", "CompressedTexture::upload"))
        return false;
    const bool cube = target == GL_TEXTURE_CUBE_MAP || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    const bool array = target == GL_TEXTURE_2D_ARRAY || target == GL_TEXTURE_CUBE_MAP_ARRAY;
    if ((faces == 6) != cube || (layers > 1 && !array) || (depth > 1 && target != GL_TEXTURE_3D))
        return false;

    const GLenum internalFormat = srgb && driverHasSrgb()
                                    ? srgbInternalFormat(gpuFormat.internalFormat)
                                    : gpuFormat.internalFormat;
    int count = 1;
    const bool derived = mipmap && levels < 1;
    if (derived)
        beginDerivedMipmaps(target);
    else if (mipmap)
        count = levels;
    // Each call takes a whole level: every layer and face of it, as the
    // layout keeps them together.
    const uint64_t images = static_cast<uint64_t>(layers) * static_cast<uint64_t>(faces);
    uint64_t offset = 0;
    int sent = 0;
    for (; sent < count; ++sent) {
        const uint64_t image = getImageSize(sent);
        if (image * images > dataSize - offset)
            break;
        const int w = levelSize(width, sent);
        const int h = levelSize(height, sent);
        const int size = static_cast<int>(image);
        const unsigned char* bytes = data + offset;
        if (target == GL_TEXTURE_1D) {
            if (compressed)
                glCompressedTexImage1DARB(target, sent, internalFormat, w, 0, size, bytes);
            else
                glTexImage1D(target, sent, internalFormat, w, 0, gpuFormat.format, gpuFormat.type, bytes);
        } else if (target == GL_TEXTURE_CUBE_MAP) {
            for (int face = 0; face < 6; ++face, bytes += size) {
                const GLenum faceTarget = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
                if (compressed)
                    glCompressedTexImage2DARB(faceTarget, sent, internalFormat, w, h, 0, size, bytes);
                else
                    glTexImage2D(faceTarget, sent, internalFormat, w, h, 0, gpuFormat.format,
                                 gpuFormat.type, bytes);
            }
        } else if (array || target == GL_TEXTURE_3D) {
            const int d = array ? static_cast<int>(images) : levelSize(depth, sent);
            const int levelBytes = static_cast<int>(image * images);
            if (compressed)
                glCompressedTexImage3DARB(target, sent, internalFormat, w, h, d, 0, levelBytes, bytes);
            else
                glTexImage3DEXT(target, sent, internalFormat, w, h, d, 0, gpuFormat.format,
                                gpuFormat.type, bytes);
        } else if (compressed) {
            glCompressedTexImage2DARB(target, sent, internalFormat, w, h, 0, size, bytes);
        } else {
            glTexImage2D(target, sent, internalFormat, w, h, 0, gpuFormat.format, gpuFormat.type, bytes);
        }
        offset += image * images;
    }
    // Files often end their chain at the 4 x 4 block or above 1 x 1; GL
    // takes a texture whose chain stops short as incomplete and draws none,
    // unless its last level is named.
    if (mipmap && levels >= 1 && sent > 0)
        glTexParameteri(isCubeFace(target) ? GL_TEXTURE_CUBE_MAP : target, GL_TEXTURE_MAX_LEVEL,
                        sent - 1);
    // A core profile derives levels only from formats it can render to, so
    // blocks keep their one level there, named as the last.
    if (derived && sent > 0 && !isCubeFace(target)) {
        if (compressed && isCoreProfileContext())
            glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
        else
            endDerivedMipmaps(target);
    }
    return true;
}
