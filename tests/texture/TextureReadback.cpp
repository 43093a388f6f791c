/*
 * Makes small pictures with ImageMagick and reads back, through GL queries, what the driver holds
 * for the texture bound to a target. The readers take a target and not a texture name, so the
 * caller has to bind the texture first; ReadbackTexture does that for a scope and puts the earlier
 * state back. texImage works out its buffer from the level's own size, while readBackLevel takes
 * the size from its caller.
 */
#include "tests/texture/TextureReadback.h"

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "image/Texture.h"
#include "image/TextureLoader.h"

#include <memory>

std::string writePicture(const TempDir& dir, const std::string& name, int width, int height,
                     int components, const Bytes& pixels)
{
    const char* raw = components == 1 ? "gray" : components == 3 ? "rgb" : "rgba";
    const char* type = components == 1 ? "Grayscale" : components == 3 ? "TrueColor" : "TrueColorAlpha";
    // A raw file has no header, so convert has to be told the size and depth, and told them before
    // the input they describe. The -type before the output keeps the channel count: without it a
    // colour picture with only grey pixels could be stored as a grey one.
    const std::string source = dir.write(name + ".raw", pixels);
    const std::string path = dir.file(name);
    // EXPECT_TRUE records a failure but goes on, so the path is returned even when no picture was
    // written.
    EXPECT_TRUE(runConvert({"-size", std::to_string(width) + "x" + std::to_string(height), "-depth",
                            "8", std::string(raw) + ":" + source, "-type", type, path}));
    return path;
}

std::string writeUniformPicture(const TempDir& dir, const std::string& name, int width, int height,
                            const Bytes& pixel)
{
    Bytes pixels;
    for (int i = 0; i < width * height; ++i)
        pixels.insert(pixels.end(), pixel.begin(), pixel.end());
    // The component count is the length of the one pixel: {200, 100, 50} gives an rgb picture.
    return writePicture(dir, name, width, height, static_cast<int>(pixel.size()), pixels);
}

Bytes decodedPixels(const std::string& path)
{
    const std::unique_ptr<Texture> image(loadImage(path.c_str()));
    if (!image)
        return {};
    const unsigned char* data = image->getData();
    return Bytes(data, data + static_cast<size_t>(image->getBytesPerLine()) * image->getHeight());
}

GLint texParameter(GLenum target, GLenum name)
{
    // GL writes nothing when it rejects a query, so -1 tells a failed query from a real 0.
    GLint value = -1;
    glGetTexParameteriv(target, name, &value);
    return value;
}

GLint levelParameter(GLenum target, int level, GLenum name)
{
    GLint value = -1;
    glGetTexLevelParameteriv(target, level, name, &value);
    return value;
}

GLenum readFormatFor(int components)
{
    const bool core = isCoreProfileContext();
    switch (components) {
    case 1: return core ? GL_RED : GL_ALPHA;
    case 2: return core ? GL_RG : GL_LUMINANCE_ALPHA;
    case 3: return GL_RGB;
    default: return GL_RGBA;
    }
}

int levelCount(GLenum target)
{
    // A level that was never given an image has width 0 and a rejected query leaves -1; both end
    // the count. A full chain from 8 x 4 has widths 8, 4, 2, 1 and gives 4. The limit of 32 ends
    // the loop whatever the driver answers.
    int levels = 0;
    while (levels < 32 && levelParameter(target, levels, GL_TEXTURE_WIDTH) > 0)
        ++levels;
    return levels;
}

Bytes texImage(GLenum target, int level, GLenum format, int components)
{
    const size_t texels = static_cast<size_t>(levelParameter(target, level, GL_TEXTURE_WIDTH))
                        * static_cast<size_t>(levelParameter(target, level, GL_TEXTURE_HEIGHT))
                        * static_cast<size_t>(levelParameter(target, level, GL_TEXTURE_DEPTH));
    Bytes bytes(texels * static_cast<size_t>(components));
    // The buffer has no room for row padding: at alignment 4 a row of one RGB texel would take 4
    // bytes and not 3. The setting stays at 1 after the call.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, bytes.data());
    return bytes;
}

namespace {

// The binding query (GL_TEXTURE_BINDING_...) of a texture target.
GLenum textureBindingOf(GLenum target)
{
    switch (target) {
    case GL_TEXTURE_1D: return GL_TEXTURE_BINDING_1D;
    case GL_TEXTURE_3D: return GL_TEXTURE_BINDING_3D;
    case GL_TEXTURE_CUBE_MAP: return GL_TEXTURE_BINDING_CUBE_MAP;
    case GL_TEXTURE_2D_ARRAY: return GL_TEXTURE_BINDING_2D_ARRAY;
    case GL_TEXTURE_CUBE_MAP_ARRAY: return GL_TEXTURE_BINDING_CUBE_MAP_ARRAY;
    default: return GL_TEXTURE_BINDING_2D;
    }
}

} // namespace

ReadbackTexture::ReadbackTexture(GLenum target) : target(target)
{
    // The old binding and alignments have to be read before the lines below replace them.
    glGetIntegerv(textureBindingOf(target), &previous);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &unpackAlignment);
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
}

ReadbackTexture::~ReadbackTexture()
{
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment);
    // Bindings belong to the active texture unit, so the same unit and context have to be current
    // here as in the constructor.
    glBindTexture(target, static_cast<GLuint>(previous));
    glDeleteTextures(1, &name);
}

Bytes readBackLevel(GLenum target, int level, const GpuFormat& format, size_t size)
{
    Bytes bytes(size);
    if (format.isCompressed()) {
        // The driver writes as many bytes as it holds, not as many as the buffer takes, so the
        // sizes have to agree before the read.
        if (levelParameter(target, level, GL_TEXTURE_COMPRESSED_IMAGE_SIZE_ARB) != GLint(size))
            return {};
        glGetCompressedTexImageARB(target, level, bytes.data());
    } else {
        glGetTexImage(target, level, format.format, format.type, bytes.data());
    }
    return bytes;
}
