/*
 * Turns height bytes into normals and sends normal maps to GL as repeating 2D textures. A file's
 * image is either used as normals directly or reduced to one height byte per pixel and passed to a
 * function that builds the normals. Both paths end in normalMapTexture, which uploads the image
 * and deletes it. Mip levels come from downsampleNormalMap, each made from the level before,
 * except for the form with heights in alpha, where GL derives them. The create functions check for
 * a usable GL before they load anything.
 */
#include "texture/NormalMap.h"

#include "glext/EntryPoints.h"

#include "image/Texture.h"
#include "texture/TextureCreation.h"
#include "image/TextureLoader.h"
#include "texture/UploadFormat.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace demokit::internal;

namespace {

const float heightUnit = 1.0f / 255.0f;
// With this unit byte 0 decodes to -1, 127 to 0 and 254 to 1.
const float normalUnit = 1.0f / 127.0f;

// A new image of the size, or null (also when its pixels are missing).
Texture* newImage(int width, int height, int components)
{
    auto* image = new Texture(width, height, components);
    if (!image->getData()) {
        delete image;
        return nullptr;
    }
    return image;
}

// The normal is (dy, -dx, 1) brought to unit length, so flat ground gives (0, 0, 1) and a larger
// scale tilts slopes further. With scale 5 and a right neighbour 51 higher, dx is -0.2 * 5 = -1
// and dy is 0; the length is sqrt(2) and the normal about (0, 0.71, 0.71).
Texture* heightsToNormals(const unsigned char* heights, int width, int height, float scale,
                          bool keepHeight)
{
    if (width < 1 || height < 1)
        return nullptr;
    Texture* image = newImage(width, height, 4);
    if (!image)
        return nullptr;
    unsigned char* texel = image->getData();
    for (int i = 0; i < height; ++i) {
        const unsigned char* row = heights + static_cast<size_t>(i) * width;
        // The last row takes row 0 as its upper neighbour, so the map tiles without a seam. With a
        // single row the neighbour is the row itself and dy is 0.
        const unsigned char* above = heights + static_cast<size_t>((i + 1) % height) * width;
        for (int j = 0; j < width; ++j, texel += 4) {
            const float h = row[j] * heightUnit;
            const float dx = (h - row[(j + 1) % width] * heightUnit) * scale;
            const float dy = (h - above[j] * heightUnit) * scale;
            const float len = std::sqrt(dx * dx + dy * dy + 1.0f);
            texel[0] = encodeNormalComponent(dy / len);
            texel[1] = encodeNormalComponent(-dx / len);
            texel[2] = encodeNormalComponent(1.0f / len);
            texel[3] = keepHeight ? row[j] : 255;
        }
    }
    return image;
}

// The texels as four components: no alpha becomes alpha 255, a single byte
// becomes (0, 0, 0, byte) as GL expands a GL_ALPHA upload. Null for another
// component count or when the copy cannot be allocated.
Texture* expandToRgba(const Texture& image)
{
    // Four components are refused too: createNormalMap calls this only for images that have
    // another count.
    const int components = image.getNumComponents();
    if (components != 1 && components != 3)
        return nullptr;
    Texture* copy = newImage(image.getWidth(), image.getHeight(), 4);
    if (!copy)
        return nullptr;
    const size_t count = static_cast<size_t>(image.getWidth()) * image.getHeight();
    const unsigned char* src = image.getData();
    unsigned char* dst = copy->getData();
    for (size_t i = 0; i < count; ++i, src += components, dst += 4) {
        if (components == 3) {
            memcpy(dst, src, 3);
            dst[3] = 255;
        } else {
            memset(dst, 0, 3);
            dst[3] = src[0];
        }
    }
    return copy;
}

// One height byte per pixel of the image (w x h bytes, malloc'd), or null.
unsigned char* heightField(const Texture& image)
{
    const int components = image.getNumComponents();
    if (components != 1 && components != 3 && components != 4)
        return nullptr;
    const size_t count = static_cast<size_t>(image.getWidth()) * image.getHeight();
    // One byte more than needed, so that an image without pixels still gets a non-null pointer and
    // null means failure.
    auto* field = static_cast<unsigned char*>(malloc(count + 1));
    if (!field)
        return nullptr;
    const unsigned char* src = image.getData();
    if (components == 1) {
        memcpy(field, src, count);
        return field;
    }
    // The sum is formed in int, so it cannot wrap at 255, and the division drops the fraction: 10,
    // 20 and 31 give 20.
    for (size_t i = 0; i < count; ++i, src += components)
        field[i] = static_cast<unsigned char>((src[0] + src[1] + src[2]) / 3);
    return field;
}

// The normal map that make builds from the height image of fileName, or
// null; the image and its height field are released here.
Texture* normalsFromHeightImage(const char* fileName, float scale,
                                Texture* (*make)(const unsigned char*, int, int, float))
{
    Texture* image = loadImage(fileName);
    if (!image)
        return nullptr;
    // A GPU-ready image is turned away here, before heightField would read its data as plain
    // pixels. The size is copied next because the image is deleted before make runs.
    unsigned char* field = image->isGpuReady() ? nullptr : heightField(*image);
    const int width = image->getWidth();
    const int height = image->getHeight();
    delete image;
    if (!field)
        return nullptr;
    // make must not keep the pointer to field, which is freed straight after the call.
    Texture* normals = make(field, width, height, scale);
    free(field);
    return normals;
}

// The normal-and-height form lets GL derive its levels: summing normals
// would not keep the heights in alpha.
enum class MipLevels { summedNormals, derivedByGl };

// A new repeating 2D texture holding normals, which are released here.
GLuint normalMapTexture(bool mipmap, Texture* normals, MipLevels levels)
{
    // Takes ownership of normals, which must not be null. The texture made here stays bound
    // through the upload and the filter setting, which both act on the binding.
    const GLuint name = beginTexture(GL_TEXTURE_2D);
    setWrap(GL_TEXTURE_2D, GL_REPEAT, false);
    if (levels == MipLevels::summedNormals) {
        uploadNormalMap(GL_TEXTURE_2D, mipmap, normals);
    } else {
        if (mipmap)
            beginDerivedMipmaps(GL_TEXTURE_2D);
        // GL_RGBA can be fixed here because this branch only receives images from
        // heightsToNormals, which have four components.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, normals->getWidth(), normals->getHeight(), 0,
                     GL_RGBA, GL_UNSIGNED_BYTE, normals->getData());
        if (mipmap)
            endDerivedMipmaps(GL_TEXTURE_2D);
    }
    setLinearFilters(GL_TEXTURE_2D, mipmap);
    // glTexImage2D has taken its copy of the pixels by the time it returns, so the image can go.
    delete normals;
    return name;
}

} // namespace

// Fixing the last argument gives this function and the next the signature that
// normalsFromHeightImage expects of make.
Texture* heightMapToNormalMap(const unsigned char* heights, int width, int height, float scale)
{
    return heightsToNormals(heights, width, height, scale, false);
}

Texture* heightMapToNormalHeightMap(const unsigned char* heights, int width, int height, float scale)
{
    return heightsToNormals(heights, width, height, scale, true);
}

Texture* downsampleNormalMap(const Texture* source, int newWidth, int newHeight)
{
    if (source->isGpuReady() || source->getNumComponents() != 4 || !source->getData())
        return nullptr;
    Texture* target = newImage(newWidth, newHeight, 4);
    if (!target)
        return nullptr;
    unsigned char* out = target->getData();
    memset(out, 0, static_cast<size_t>(newWidth) * newHeight * 4);

    const int width = source->getWidth();
    const int height = source->getHeight();
    const unsigned char* in = source->getData();
    const auto texel = [&](int row, int column) {
        return in + (static_cast<size_t>(row) * width + column) * 4;
    };
    // Both limits matter: with 5 source rows and newHeight 2, the blocks at q = 0 and 2 are
    // written and q = 4 stops the loop, as it would land in target row 2.
    for (int q = 0; q < height && q / 2 < newHeight; q += 2) {
        // An odd last row pairs with row 0. A source one row high pairs with itself, which doubles
        // the sum but leaves its direction alone.
        const int q1 = (q + 1) % height;
        for (int r = 0; r < width && r / 2 < newWidth; r += 2) {
            const int r1 = (r + 1) % width;
            const unsigned char* a = texel(q, r);
            const unsigned char* b = texel(q, r1);
            const unsigned char* c = texel(q1, r);
            const unsigned char* d = texel(q1, r1);
            // Each byte decodes as b / 127 - 1, so the sum of four is S / 127 - 4.
            float n[3];
            // Four bytes of 254 add up to 1016, and 1016 / 127 - 4 = 4, the sum of four components
            // of 1.
            for (int k = 0; k < 3; ++k)
                n[k] = (a[k] + b[k] + c[k] + d[k]) * normalUnit - 4.0f;
            float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
            // Opposed normals can cancel to almost nothing, and dividing by that length would give
            // noise or NaN. The straight-up normal stands in, while len keeps its small value for
            // the alpha below.
            if (len < 0.0001f) {
                n[0] = 0;
                n[1] = 0;
                n[2] = 1;
            } else {
                for (float& v : n)
                    v /= len;
            }
            unsigned char* dst = out + (static_cast<size_t>(q / 2) * newWidth + r / 2) * 4;
            for (int k = 0; k < 3; ++k)
                dst[k] = encodeNormalComponent(n[k]);
            // Only two results are possible: 255 once len exceeds about 0.0157, and otherwise 0,
            // since a value below 1 is truncated.
            const float alpha = len * 63.75f;
            dst[3] = alpha > 0.9999f ? 255 : static_cast<unsigned char>(alpha);
        }
    }
    return target;
}

void uploadNormalMap(GLenum target, bool mipmap, const Texture* image)
{
    if (!prepareGLCall("texture", "uploadNormalMap"))
        return;
    int w = image->getWidth();
    int h = image->getHeight();
    glTexImage2D(target, 0, GL_RGBA8, w, h, 0, image->getFormat(), GL_UNSIGNED_BYTE,
                 image->getData());
    if (!mipmap)
        return;
    const Texture* previous = image;
    // Each side halves until it reaches 1 and then stays there: 8 x 2 is followed by 4 x 1, 2 x 1
    // and 1 x 1 as levels 1 to 3.
    for (int level = 1; w > 1 || h > 1; ++level) {
        if (w > 1)
            w >>= 1;
        if (h > 1)
            h >>= 1;
        const Texture* next = downsampleNormalMap(previous, w, h);
        if (!next)
            break;
        glTexImage2D(target, level, GL_RGBA8, w, h, 0, next->getFormat(), GL_UNSIGNED_BYTE,
                     next->getData());
        // The level before is no longer needed once next exists. The caller's image is spared, as
        // it is only borrowed.
        if (previous != image)
            delete previous;
        previous = next;
    }
    // Frees the last level made, whether the loop ran to 1 x 1 or broke off early.
    if (previous != image)
        delete previous;
}

GLuint createNormalMap(bool mipmap, const char* fileName)
{
    if (!prepareGLCall("texture", "createNormalMap"))
        return 0;
    Texture* image = loadImage(fileName);
    if (!image)
        return 0;
    if (image->isGpuReady()) {
        delete image;
        return 0;
    }
    // Mip levels are made from four components, so an image with fewer gets
    // them first.
    if (mipmap && image->getNumComponents() != 4) {
        // The copy takes the image's place and goes on to normalMapTexture. A 2-component image
        // gets no copy, so it yields 0 when mipmaps are asked for.
        Texture* expanded = expandToRgba(*image);
        delete image;
        if (!expanded)
            return 0;
        image = expanded;
    }
    return normalMapTexture(mipmap, image, MipLevels::summedNormals);
}

GLuint createNormalMapFromHeightMap(bool mipmap, const char* fileName, float scale)
{
    if (!prepareGLCall("texture", "createNormalMapFromHeightMap"))
        return 0;
    Texture* normals = normalsFromHeightImage(fileName, scale, heightMapToNormalMap);
    // Without normals no texture name is created, so there is nothing to undo.
    return normals ? normalMapTexture(mipmap, normals, MipLevels::summedNormals) : 0;
}

GLuint createNormalHeightMapFromHeightMap(bool mipmap, const char* fileName, float scale)
{
    if (!prepareGLCall("texture", "createNormalHeightMapFromHeightMap"))
        return 0;
    Texture* normals = normalsFromHeightImage(fileName, scale, heightMapToNormalHeightMap);
    return normals ? normalMapTexture(mipmap, normals, MipLevels::derivedByGl) : 0;
}
