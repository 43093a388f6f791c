#include "demo/TextureArray.h"

#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "image/Texture.h"
#include "image/TextureLoader.h"
#include "texture/UploadFormat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

using demokit::internal::UploadFormat;
using demokit::internal::applySwizzle;
using demokit::internal::chooseUploadFormat;

namespace {

// What every layer must share with the first image.
struct LayerFormat {
    int width;
    int height;
    int components;
    GLenum format;
};

bool sameFormat(const Texture& image, const LayerFormat& reference)
{
    return image.getWidth() == reference.width && image.getHeight() == reference.height &&
           image.getNumComponents() == reference.components && image.getFormat() == reference.format;
}

// Layer k's rows of level 0 in reverse order.
void turnRows(CompressedTexture& image)
{
    // Only uncompressed images come here, where a block is one pixel, so this is a row's length in
    // bytes.
    const size_t row = static_cast<size_t>(image.getWidth()) * image.getGpuFormat().bytesPerBlock;
    const int height = image.getHeight();
    std::vector<unsigned char> swap(row);
    for (int layer = 0; layer < image.getLayers(); ++layer) {
        unsigned char* rows = image.getData() + image.getImageOffset(0, layer, 0);
        // Row y trades places with its mirror: at height 5, rows 0 and 4 swap, then 1 and 3, and
        // the middle row stays.
        for (int y = 0; y < height / 2; ++y) {
            unsigned char* top = rows + static_cast<size_t>(y) * row;
            unsigned char* bottom = rows + static_cast<size_t>(height - 1 - y) * row;
            std::swap_ranges(top, top + row, bottom);
        }
    }
}

// The layers of one array image, level 0, linear filtering, repeating.
GLuint uploadArrayImage(CompressedTexture& image)
{
    const char* extension = image.getGpuFormat().extension;
    // Cube faces and depth slices have no place in a 2D array. A null extension means there is
    // none to check for.
    if (image.getFaces() != 1 || image.getDepth() != 1
        || (extension && !isExtensionSupported(extension)))
        return 0;
    if (!image.isCompressed())
        turnRows(image);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, texture);
    GLint callerAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &callerAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    image.upload(GL_TEXTURE_2D_ARRAY_EXT, false);
    glPixelStorei(GL_UNPACK_ALIGNMENT, callerAlignment);
    glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_WRAP_T, GL_REPEAT);
    return texture;
}

} // namespace

GLuint createTextureArray(const char* const* names)
{
    if (!prepareGLCall("demo", "createTextureArray"))
        return 0;
    if (!names[0] || !names[0][0])
        return 0;
    Texture* image = loadImage(names[0]);
    if (!image)
        return 0;
    if (!names[1] && image->isGpuReady()) {
        auto* layers = dynamic_cast<CompressedTexture*>(image);
        const GLuint texture = layers && layers->getData() ? uploadArrayImage(*layers) : 0;
        delete image;
        return texture;
    }
    if (image->isGpuReady()) {
        delete image;
        return 0;
    }

    int layers = 0;
    while (names[layers])
        ++layers;
    const LayerFormat reference = {image->getWidth(), image->getHeight(), image->getNumComponents(),
                                   image->getFormat()};
    const size_t layerSize = size_t(image->getBytesPerLine()) * size_t(reference.height);

    // An image without pixels (its block could not be had) gives nothing to
    // copy, and neither does a block that cannot be had.
    unsigned char* block = image->getData() ? static_cast<unsigned char*>(std::malloc(layerSize * layers)) : nullptr;
    if (!block) {
        delete image;
        return 0;
    }
    std::memcpy(block, image->getData(), layerSize);
    delete image;

    for (int k = 1; k < layers; ++k) {
        image = loadImage(names[k]);
        const bool fits = image && !image->isGpuReady() && sameFormat(*image, reference) && image->getData();
        if (fits)
            std::memcpy(block + size_t(k) * layerSize, image->getData(), layerSize);
        delete image;
        if (!fits) {
            std::free(block);
            return 0;
        }
    }

    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, texture);
    // The block's rows are tightly packed; under the caller's alignment GL
    // would read rows whose length is no multiple of it padded, garbling the
    // layers and reading past the block's end.
    GLint callerAlignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &callerAlignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // A core profile takes sized formats only (one channel as GL_R8 that
    // samples as the alpha it was).
    const UploadFormat upload = chooseUploadFormat(reference.format, Texture::internalFormatFor(reference.components));
    glTexImage3DEXT(GL_TEXTURE_2D_ARRAY_EXT, 0, upload.internalFormat, reference.width, reference.height, layers, 0,
                    upload.format, GL_UNSIGNED_BYTE, block);
    applySwizzle(GL_TEXTURE_2D_ARRAY_EXT, upload);
    glPixelStorei(GL_UNPACK_ALIGNMENT, callerAlignment);
    glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_WRAP_T, GL_REPEAT);
    std::free(block);
    return texture;
}
