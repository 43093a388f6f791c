/*
 * Builds complete GL textures from image files, DDS containers or computed texels. A typical
 * creator checks the context, calls beginTexture() to generate and bind a name, sends the pixels,
 * sets wrap modes and filters, and returns the name still bound; 0 means failure. The functions
 * work on whatever is bound to the target, so nothing may rebind it between those steps. Mipmaps
 * come from the file, from GLU or from GL itself, depending on the image and on whether the
 * context is a core profile.
 */
#include "texture/TextureCreation.h"

#include "files/FileData.h"
#include "files/FileSystem.h"
#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "system/Message.h"
#include "image/DdsLoader.h"
#include "image/Texture.h"
#include "image/TextureLoader.h"
#include "texture/UploadFormat.h"

#include <GL/glu.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

using namespace demokit::internal;

namespace {

// Texturing is switched on by the shader on a core profile, which has no
// enables for texture targets.
void enableFixedFunctionTarget(GLenum target, bool enable)
{
    // On a core profile glEnable() with a texture target would only raise GL_INVALID_ENUM.
    if (isCoreProfileContext())
        return;
    if (enable)
        glEnable(target);
    else
        glDisable(target);
}

GLint minificationFilter(bool mipmap)
{
    // A mipmapped filter needs a complete level chain, or GL treats the texture as incomplete; an
    // image sent without mipmaps must therefore get plain GL_LINEAR.
    return mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
}

// A failed call leaves nothing behind: the name it generated goes again
// (which also unbinds it).
GLuint discard(GLuint name)
{
    // Returning 0 from here lets callers delete the name and report failure in one statement.
    glDeleteTextures(1, &name);
    return 0;
}

// A GPU-ready image's format may need an extension this driver lacks;
// sending it would only leave a GL error for the caller to find.
bool driverTakes(const Texture& image, const char* fileName)
{
    // A plain Texture makes the cast give null, and a format with a null extension needs none;
    // both pass without asking the driver.
    const auto* gpu = dynamic_cast<const CompressedTexture*>(&image);
    const char* extension = gpu ? gpu->getGpuFormat().extension : nullptr;
    if (extension && !isExtensionSupported(extension)) {
        reportMessage(MessageLevel::error, "texture", "%s: the driver lacks %s, which the image's format needs",
                      fileName, extension);
        return false;
    }
    return true;
}

bool requireExtension(const char* extension, const char* fileName)
{
    if (isExtensionSupported(extension))
        return true;
    reportMessage(MessageLevel::error, "texture", "%s: the driver lacks %s", fileName, extension);
    return false;
}

// The shared path of the 1D, 2D and rectangle creators. loadTexture() sets the minification filter
// itself, so only magnification is left to set here, and any failure in it deletes the new name.
GLuint createPlainTexture(GLenum target, GLint wrap, bool mipmap, GLint magnification,
                          const char* fileName)
{
    const GLuint name = beginTexture(target);
    setWrap(target, wrap, false);
    if (!loadTexture(target, mipmap, fileName))
        return discard(name);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magnification);
    return name;
}

} // namespace

unsigned char encodeNormalComponent(float v)
{
    // Maps -1..1 onto 1..255, truncating: -1 gives 1, 0 gives exactly 128 and 1 gives 255. Input
    // must stay within that range, since converting a float that does not fit the byte is
    // undefined.
    return static_cast<unsigned char>(v * 127.0f + 128.0f);
}

GLuint beginTexture(GLenum target)
{
    if (!prepareGLCall("texture", "beginTexture"))
        return 0;
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    // Images are tightly packed, while GL's default alignment of 4 would expect padded rows: a row
    // of 3 RGB pixels is 9 bytes, but GL would step 12. The setting stays in force after the call.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return name;
}

void setWrap(GLenum target, GLint mode, bool withR)
{
    glTexParameteri(target, GL_TEXTURE_WRAP_S, mode);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, mode);
    // R is the third texture coordinate, needed for cube maps and volumes but without effect on
    // flat images.
    if (withR)
        glTexParameteri(target, GL_TEXTURE_WRAP_R, mode);
}

void setLinearFilters(GLenum target, bool mipmap)
{
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minificationFilter(mipmap));
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// Fills the texture already bound to target, which may be a single cube face. It creates no name
// and deletes none, so a caller that generated one must clean up when this returns false. The
// decoded image is freed on every path by the unique_ptr.
bool loadTexture(GLenum target, bool mipmap, const char* fileName)
{
    if (!prepareGLCall("texture", "loadTexture"))
        return false;
    const std::unique_ptr<Texture> image(loadImage(fileName));
    if (!image || !driverTakes(*image, fileName))
        return false;
    if (!image->upload(target, mipmap)) {
        reportMessage(MessageLevel::error, "texture", "%s: the image's layers, faces or depth do not fit this texture target",
                fileName);
        return false;
    }
    // A cube face's filter is its cube map's: a face is no target for
    // glTexParameteri, which would only leave GL_INVALID_ENUM behind.
    glTexParameteri(textureTargetOf(target), GL_TEXTURE_MIN_FILTER, minificationFilter(mipmap));
    return true;
}

GLuint createTexture2D(bool mipmap, const char* fileName)
{
    if (!prepareGLCall("texture", "createTexture2D"))
        return 0;
    return createPlainTexture(GL_TEXTURE_2D, GL_REPEAT, mipmap, GL_LINEAR, fileName);
}

GLuint createTexture1D(bool mipmap, const char* fileName)
{
    if (!prepareGLCall("texture", "createTexture1D"))
        return 0;
    return createPlainTexture(GL_TEXTURE_1D, GL_REPEAT, mipmap, GL_LINEAR, fileName);
}

GLuint createRectTexture(const char* fileName)
{
    if (!prepareGLCall("texture", "createRectTexture"))
        return 0;
    // A core profile has no GL_CLAMP (which blends the border colour into
    // the edge texels); the edge texels are kept there instead.
    const GLint wrap = isCoreProfileContext() ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    // Rectangle textures have no mipmaps and do not accept GL_REPEAT, hence the fixed false and
    // the clamping modes.
    return createPlainTexture(GL_TEXTURE_RECTANGLE_ARB, wrap, false, GL_NEAREST, fileName);
}

GLuint createCubeMap(bool mipmap, const char* const fileNames[6])
{
    if (!prepareGLCall("texture", "createCubeMap"))
        return 0;
    const GLuint name = beginTexture(GL_TEXTURE_CUBE_MAP);
    setWrap(GL_TEXTURE_CUBE_MAP, GL_CLAMP_TO_EDGE, true);
    // The face targets are consecutive values, so fileNames must follow GL's order: +X, -X, +Y,
    // -Y, +Z, -Z. One face that fails to load discards the whole cube map.
    for (int i = 0; i < 6; ++i)
        if (!loadTexture(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, mipmap, fileNames[i]))
            return discard(name);
    // Deriving levels reads all six faces, so it waits until the loop is over. On a compatibility
    // context each loadTexture() call has already dealt with its own face.
    if (mipmap && isCoreProfileContext())
        glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    enableFixedFunctionTarget(GL_TEXTURE_CUBE_MAP, true);
    setLinearFilters(GL_TEXTURE_CUBE_MAP, mipmap);
    return name;
}

GLuint createCubeMapFromDds(bool mipmap, const char* fileName)
{
    if (!prepareGLCall("texture", "createCubeMapFromDds"))
        return 0;
    FileData* file = openFile(fileName);
    if (!file)
        return 0;
    // The faces are owned here once the read succeeds. Entries can stay null, which is why the
    // loops below test each one.
    Texture* faces[6] = {};
    const bool read = DdsLoader::loadCubeMap(file, faces);
    delete file;
    if (!read)
        return 0;
    // Every face is checked before a GL name exists, so a refusal only has to free the images;
    // deleting a null entry does nothing.
    for (Texture* face : faces) {
        if (face && !driverTakes(*face, fileName)) {
            for (Texture* each : faces)
                delete each;
            return 0;
        }
    }

    const GLuint name = beginTexture(GL_TEXTURE_CUBE_MAP);
    setWrap(GL_TEXTURE_CUBE_MAP, GL_CLAMP_TO_EDGE, true);
    // Must precede the uploads, because on a compatibility context GL derives levels as each base
    // level arrives.
    if (mipmap)
        beginDerivedMipmaps(GL_TEXTURE_CUBE_MAP);
    bool compressed = false;
    for (int i = 0; i < 6; ++i) {
        if (!faces[i])
            continue;
        // Noted before the face is deleted, since the choice of how to finish the mipmaps comes
        // after the loop.
        compressed = compressed || faces[i]->isCompressed();
        // Only the base level is sent, even when mipmaps are wanted; the rest of the chain is
        // settled once all faces are there.
        faces[i]->upload(GL_TEXTURE_CUBE_MAP_POSITIVE_X + i, false);
        delete faces[i];
    }
    // Blocks cannot be derived from on a core profile: their one level is
    // then the last.
    if (mipmap && compressed && isCoreProfileContext())
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, 0);
    else if (mipmap)
        endDerivedMipmaps(GL_TEXTURE_CUBE_MAP);
    enableFixedFunctionTarget(GL_TEXTURE_CUBE_MAP, true);
    setLinearFilters(GL_TEXTURE_CUBE_MAP, mipmap);
    return name;
}

GLuint createArrayTexture(bool mipmap, const char* fileName)
{
    if (!prepareGLCall("texture", "createArrayTexture"))
        return 0;
    const std::unique_ptr<Texture> image(loadImage(fileName));
    if (!image)
        return 0;
    const auto* gpu = dynamic_cast<const CompressedTexture*>(image.get());
    // At least two layers are required, so a single image is refused, as is a volume, whose slices
    // are depth rather than layers.
    if (!gpu || gpu->getLayers() < 2 || gpu->getDepth() > 1) {
        reportMessage(MessageLevel::error, "texture", "%s: not an array image", fileName);
        return 0;
    }
    const bool cube = gpu->getFaces() == 6;
    const GLenum target = cube ? GL_TEXTURE_CUBE_MAP_ARRAY : GL_TEXTURE_2D_ARRAY;
    // Two separate needs: the array target itself and the image's pixel format can each depend on
    // an extension. Both are settled before a name is generated.
    if (!requireExtension(cube ? "GL_ARB_texture_cube_map_array" : "GL_EXT_texture_array", fileName)
        || !driverTakes(*image, fileName))
        return 0;
    const GLuint name = beginTexture(target);
    image->upload(target, mipmap);
    // Wrapping in R is set for cube arrays alone; in a 2D array the third coordinate selects a
    // layer and does not wrap.
    setWrap(target, cube ? GL_CLAMP_TO_EDGE : GL_REPEAT, cube);
    setLinearFilters(target, mipmap);
    return name;
}

// Gives the unit direction that samples texel (x, y) of a face, with faces numbered in GL's order
// from +X to -Z. The signs follow GL's cube-map orientation. For face 0, size 2 and texel (0, 0),
// s and t are -0.5, so the vector is (1, 0.5, 0.5) before normalizing, about (0.816, 0.408, 0.408)
// after.
vec3 getCubeMapVector(int face, int size, int x, int y)
{
    // The added 0.5 aims at the texel's centre, so s and t stay strictly inside -1..1: with size 4
    // they are -0.75, -0.25, 0.25 and 0.75.
    const float s = 2.0f * ((x + 0.5f) / size) - 1.0f;
    const float t = 2.0f * ((y + 0.5f) / size) - 1.0f;
    vec3 v;
    switch (face) {
    case 0: v = vec3(1, -t, -s); break;
    case 1: v = vec3(-1, -t, s); break;
    case 2: v = vec3(s, 1, t); break;
    case 3: v = vec3(s, -1, -t); break;
    case 4: v = vec3(s, -t, 1); break;
    default: v = vec3(-s, -t, -1); break;
    }
    return v.normalize();
}

GLuint createNormalizationCubeMap(int size, bool mipmap)
{
    if (!prepareGLCall("texture", "createNormalizationCubeMap"))
        return 0;
    if (size < 1)
        return 0;
    // Computed in 64 bits, where even the largest int size cannot wrap. The limit admits sizes up
    // to 26754, whose face takes 2147329548 bytes.
    const uint64_t bytes = static_cast<uint64_t>(size) * static_cast<uint64_t>(size) * 3;
    if (bytes > static_cast<uint64_t>(INT_MAX))
        return 0;
    auto* texels = static_cast<unsigned char*>(malloc(bytes));
    if (!texels)
        return 0;

    GLuint name = 0;
    glGenTextures(1, &name);
    enableFixedFunctionTarget(GL_TEXTURE_CUBE_MAP, true);
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    setWrap(GL_TEXTURE_CUBE_MAP, GL_CLAMP_TO_EDGE, true);
    for (int face = 0; face < 6; ++face) {
        // One buffer serves all six faces, since GL and GLU have copied the texels by the time the
        // upload call returns.
        unsigned char* texel = texels;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x, texel += 3) {
                const vec3 v = getCubeMapVector(face, size, x, y);
                // Stored as bytes around 128, so a shader or combiner has to expand them back to
                // -1..1; the direction (0.816, 0.408, 0.408) becomes 231, 179, 179.
                texel[0] = encodeNormalComponent(v.x);
                texel[1] = encodeNormalComponent(v.y);
                texel[2] = encodeNormalComponent(v.z);
            }
        }
        const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
        // GLU builds the chain face by face. A core profile gets base levels here and derives the
        // others after the last face.
        if (mipmap && !isCoreProfileContext())
            gluBuild2DMipmaps(target, GL_RGB, size, size, GL_RGB, GL_UNSIGNED_BYTE, texels);
        else
            glTexImage2D(target, 0, GL_RGB8, size, size, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    }
    free(texels);
    if (mipmap && isCoreProfileContext())
        glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    setLinearFilters(GL_TEXTURE_CUBE_MAP, mipmap);
    // The target is left disabled, whatever its state was before the call, while the new texture
    // stays bound to it.
    enableFixedFunctionTarget(GL_TEXTURE_CUBE_MAP, false);
    return name;
}

GLuint load3DTexture(bool mipmap, const char* fileName)
{
    if (!prepareGLCall("texture", "load3DTexture"))
        return 0;
    FileData* file = openFile(fileName);
    if (!file)
        return 0;
    // The FileData* argument selects the overload below, which leaves the file open for this
    // function to delete.
    const GLuint name = load3DTexture(mipmap, file);
    delete file;
    return name;
}

// Tries plain voxels first and falls back to a GPU-ready image. The file remains the caller's on
// every path.
GLuint load3DTexture(bool mipmap, FileData* file)
{
    if (!prepareGLCall("texture", "load3DTexture"))
        return 0;
    int width = 0;
    int height = 0;
    int depth = 0;
    int components = 0;
    unsigned char* voxels = DdsLoader::loadVolume(file, width, height, depth, components);
    if (voxels) {
        const GLuint name = create3DTexture(width, height, depth, components, voxels, mipmap);
        // The voxels are a malloc block owned here, and create3DTexture() has handed them to GL by
        // now.
        free(voxels);
        return name;
    }
    // Volumes of the GPU-ready formats come whole from the 2D reading.
    DdsLoader loader;
    // The volume attempt may have moved the read position, and the second reading has to start at
    // the file's header.
    file->seekAbs(0);
    const std::unique_ptr<Texture> image(loader.load(file));
    const auto* gpu = dynamic_cast<const CompressedTexture*>(image.get());
    // A depth of 1 is a flat image, so it is refused here before any name is generated.
    if (!gpu || gpu->getDepth() < 2) {
        reportMessage(MessageLevel::error, "texture", "%s: not a volume", file->getRequestedName().c_str());
        return 0;
    }
    if (!driverTakes(*image, file->getRequestedName().c_str()))
        return 0;
    const GLuint name = beginTexture(GL_TEXTURE_3D);
    image->upload(GL_TEXTURE_3D, mipmap);
    setLinearFilters(GL_TEXTURE_3D, mipmap);
    setWrap(GL_TEXTURE_3D, GL_REPEAT, true);
    return name;
}

// The voxels stay the caller's and must be width * height * depth * components tightly packed
// bytes.
GLuint create3DTexture(int width, int height, int depth, int components,
                       const unsigned char* voxels, bool mipmap)
{
    if (!prepareGLCall("texture", "create3DTexture"))
        return 0;
    const GLuint name = beginTexture(GL_TEXTURE_3D);
    // The begin and end calls bracket the base level because each kind of context acts in only one
    // of them: the flag before it, or the explicit generation after it.
    if (mipmap)
        beginDerivedMipmaps(GL_TEXTURE_3D);
    const UploadFormat upload =
        chooseUploadFormat(Texture::formatFor(components), Texture::internalFormatFor(components));
    glTexImage3DEXT(GL_TEXTURE_3D, 0, upload.internalFormat, width, height, depth, 0, upload.format,
                    GL_UNSIGNED_BYTE, voxels);
    applySwizzle(GL_TEXTURE_3D, upload);
    if (mipmap)
        endDerivedMipmaps(GL_TEXTURE_3D);
    setLinearFilters(GL_TEXTURE_3D, mipmap);
    setWrap(GL_TEXTURE_3D, GL_REPEAT, true);
    return name;
}
