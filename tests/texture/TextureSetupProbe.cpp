// The texture library's GL calls in a program that never calls
// loadExtensions() (see tests/support/SetupProbe.h). With the window each
// entry prints what the driver then holds; without it, what the call gave.

#include "tests/support/SetupProbe.h"

#include "image/GpuFormat.h"
#include "image/Texture.h"
#include "texture/NormalMap.h"
#include "texture/TextureCreation.h"

#include <GL/glut.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

namespace {

// A DXT1 block of one colour: colour 0 (RGB 5:6:5) everywhere.
const unsigned char redBlock[8] = { 0x00, 0xF8, 0, 0, 0, 0, 0, 0 };
const unsigned char blueBlock[8] = { 0x1F, 0x00, 0, 0, 0, 0, 0, 0 };
// Two RGB pixels: the single row of a 2 x 1 image, or the two slices of a 1 x 1 x 2 volume.
const unsigned char redGreen[6] = { 255, 0, 0, 0, 255, 0 };

// Needs a current context. The texture stays bound when this returns, which is how the upload and
// the read-back after it reach it. Alignment 1 suits the tight rows used here: the second slice of
// redGreen starts at byte 3, where alignment 4 would look at byte 4.
GLuint boundTexture(GLenum target)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return name;
}

std::string uploaded(bool result, GLenum target, GLenum format, int components)
{
    // A refused upload returns before the read-back, so no GL query runs without a context.
    if (!result)
        return "false";
    return "true " + readTexImage(target, 0, format, components);
}

// The upload runs with and without a context; only making a texture to receive it depends on
// current. The other upload entries follow the same pattern.
std::string plainUpload(bool current, const std::vector<std::string>&)
{
    Texture image(2, 1, 3);
    std::memcpy(image.getData(), redGreen, sizeof redGreen);
    if (current)
        boundTexture(GL_TEXTURE_2D);
    return uploaded(image.upload(GL_TEXTURE_2D, false), GL_TEXTURE_2D, GL_RGB, 3);
}

std::string compressedUpload(bool current, const std::vector<std::string>&)
{
    CompressedTexture image(4, 4, 3, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 1, sizeof redBlock);
    std::memcpy(image.getData(), redBlock, sizeof redBlock);
    if (current)
        boundTexture(GL_TEXTURE_2D);
    // Asking for GL_RGB makes the driver decode the block, so the result is 16 texels and not 8
    // compressed bytes.
    return uploaded(image.upload(GL_TEXTURE_2D, false), GL_TEXTURE_2D, GL_RGB, 3);
}

std::string compressedArrayUpload(bool current, const std::vector<std::string>&)
{
    // Two layers of one block each, the second starting at byte 8. The 2 stands one place later
    // than in volumeUpload, where it is the depth.
    CompressedTexture image(describeCompressedFormat(GL_COMPRESSED_RGB_S3TC_DXT1_EXT), 4, 4, 1, 2, 1, 1);
    std::memcpy(image.getData(), redBlock, sizeof redBlock);
    std::memcpy(image.getData() + sizeof redBlock, blueBlock, sizeof blueBlock);
    if (current)
        boundTexture(GL_TEXTURE_2D_ARRAY);
    return uploaded(image.upload(GL_TEXTURE_2D_ARRAY, false), GL_TEXTURE_2D_ARRAY, GL_RGB, 3);
}

std::string volumeUpload(bool current, const std::vector<std::string>&)
{
    CompressedTexture image(describePixelFormat(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE), 1, 1, 2, 1, 1, 1);
    std::memcpy(image.getData(), redGreen, sizeof redGreen);
    if (current)
        boundTexture(GL_TEXTURE_3D);
    return uploaded(image.upload(GL_TEXTURE_3D, false), GL_TEXTURE_3D, GL_RGB, 3);
}

std::string created(GLuint name, GLenum target, GLenum format, int components)
{
    if (name == 0)
        return "0";
    // Binds the new texture itself, so the read-back does not rest on the binding the creating
    // call left behind.
    glBindTexture(target, name);
    return "texture " + readTexImage(target, 0, format, components);
}

std::string volumeTexture(bool, const std::vector<std::string>&)
{
    return created(create3DTexture(1, 1, 2, 3, redGreen, false), GL_TEXTURE_3D, GL_RGB, 3);
}

std::string fileTexture(bool, const std::vector<std::string>& args)
{
    // at() throws when the picture's path was not passed.
    return created(createTexture2D(false, args.at(0).c_str()), GL_TEXTURE_2D, GL_RGB, 3);
}

std::string normalizationCubeMap(bool, const std::vector<std::string>&)
{
    const GLuint name = createNormalizationCubeMap(1, false);
    if (name == 0)
        return "0";
    // Binding takes the whole cube map but reading takes one face, so created(), with its single
    // target, does not fit.
    glBindTexture(GL_TEXTURE_CUBE_MAP, name);
    return "texture " + readTexImage(GL_TEXTURE_CUBE_MAP_POSITIVE_X, 0, GL_RGB, 3);
}

std::string normalMapUpload(bool current, const std::vector<std::string>&)
{
    Texture image(1, 1, 4);
    const unsigned char up[4] = { 128, 128, 255, 255 };
    std::memcpy(image.getData(), up, sizeof up);
    if (current)
        boundTexture(GL_TEXTURE_2D);
    uploadNormalMap(GL_TEXTURE_2D, false, &image);
    // The call's outcome is seen only through the texture, so without a context there is nothing
    // to report but an empty string.
    return current ? readTexImage(GL_TEXTURE_2D, 0, GL_RGBA, 4) : "";
}

} // namespace

int main(int argc, char** argv)
{
    // The names are the same strings as the entries of setupCases in TextureSetupTest.cpp; change
    // both together.
    return runSetupProbe(argc, argv, {
        { "Texture::upload", plainUpload },
        { "CompressedTexture::upload", compressedUpload },
        { "CompressedTexture::upload array", compressedArrayUpload },
        { "CompressedTexture::upload volume", volumeUpload },
        { "create3DTexture", volumeTexture },
        { "createTexture2D", fileTexture },
        { "createNormalizationCubeMap", normalizationCubeMap },
        { "uploadNormalMap", normalMapUpload },
    });
}
