/*
 * Writes three kinds of picture file: the window's front buffer as a 24-bit Targa, the caller's
 * pixels as a PNG through libpng, and a volume as an uncompressed DDS. Each writer checks its
 * sizes before the file is created, so a refused call leaves an existing file alone. The Targa and
 * DDS headers are filled in by hand, and their pixels pass through swapRedBlue on the way out.
 */
#include "texture/ImageWriters.h"

#include "system/Bytes.h"
#include "system/SystemFile.h"

#include <GL/gl.h>
#include <GL/glut.h>
#include <png.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace demokit::internal;

namespace {

// Both files hold blue before red, the opposite of our pixels.
void swapRedBlue(unsigned char* pixels, size_t count, int components)
{
    for (size_t i = 0; i < count; ++i, pixels += components) {
        const unsigned char red = pixels[0];
        pixels[0] = pixels[2];
        pixels[2] = red;
    }
}

// Names follow the system's '\\' form; open wants this platform's.
FILE* createFile(const char* fileName)
{
    return fopen(toSystemPath(fileName).c_str(), "wb");
}

} // namespace

bool saveScreenshot(const char* fileName)
{
    const int width = glutGet(GLUT_WINDOW_WIDTH);
    const int height = glutGet(GLUT_WINDOW_HEIGHT);
    // The header has two bytes for each size, so 0xFFFF is the largest it can hold.
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF)
        return false;
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The extra byte keeps the request above zero for an empty window, where malloc(0) could
    // return null and look like a failure.
    auto* pixels = static_cast<unsigned char*>(malloc(pixelCount * 3 + 1));
    if (!pixels)
        return false;
    glReadBuffer(GL_FRONT);
    // GL pads rows to 4 bytes by default: a width of 5 would take 16 bytes a row instead of 15 and
    // overrun the buffer.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);

    FILE* out = createFile(fileName);
    if (!out) {
        free(pixels);
        return false;
    }
    // Type 2 is uncompressed true colour. Byte 17 stays zero, which puts the bottom row first, the
    // order glReadPixels delivers, so no rows are flipped.
    unsigned char header[18] = {};
    header[2] = 2;
    storeLE16(header + 12, static_cast<unsigned>(width));
    storeLE16(header + 14, static_cast<unsigned>(height));
    header[16] = 24;
    fwrite(header, 1, sizeof header, out);
    swapRedBlue(pixels, pixelCount, 3);
    fwrite(pixels, 1, pixelCount * 3, out);
    fclose(out);
    free(pixels);
    return true;
}

bool savePng(const char* fileName, int width, int height, int components, const unsigned char* pixels)
{
    // PNG's sizes are 31-bit, and a row's bytes must fit the stride's int.
    if ((components != 3 && components != 4) || pixels == nullptr || width < 1 || height < 1
        || width > INT_MAX / 4 || height > INT_MAX / 4)
        return false;
    FILE* out = createFile(fileName);
    if (!out)
        return false;
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = components == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
    // A negative stride: the first row in memory is the picture's bottom.
    const png_int_32 stride = -static_cast<png_int_32>(width * components);
    const bool written = png_image_write_to_stdio(&image, out, 0, pixels, stride, nullptr) != 0;
    png_image_free(&image);
    // Buffered bytes may reach the disk only here, so a failed close counts as a failed write.
    const bool closed = fclose(out) == 0;
    return written && closed;
}

bool saveDdsVolume(int width, int height, int depth, int components,
                   const unsigned char* voxels, const char* fileName)
{
    if ((components != 3 && components != 4) || width < 0 || height < 0 || depth < 0
        || width > INT_MAX / components)
        return false;
    const size_t rowSize = static_cast<size_t>(width) * static_cast<size_t>(components);
    // Rows are filled up to a multiple of 4: 5 pixels of 3 bytes give 15, so 1 is added. The outer
    // % 4 turns 4 into 0 for rows that already fit.
    const size_t padding = (4 - rowSize % 4) % 4;
    // Rows of no bytes write nothing, however many the header declares.
    const uint64_t rows = rowSize == 0 ? 0 : static_cast<uint64_t>(height) * static_cast<uint64_t>(depth);

    unsigned char header[124] = {};
    storeLE32(header + 0, 124);
    storeLE32(header + 4, 0x801007);
    storeLE32(header + 8, static_cast<uint32_t>(height));
    storeLE32(header + 12, static_cast<uint32_t>(width));
    storeLE32(header + 20, static_cast<uint32_t>(depth));
    storeLE32(header + 72, 32);
    storeLE32(header + 76, components == 4 ? 0x41 : 0x40);
    storeLE32(header + 84, static_cast<uint32_t>(8 * components));
    // The masks apply to a little-endian value, so red in bits 16 to 23 is the third byte and blue
    // the first.
    storeLE32(header + 88, 0xFF0000);
    storeLE32(header + 92, 0xFF00);
    storeLE32(header + 96, 0xFF);
    storeLE32(header + 100, components == 4 ? 0xFF000000 : 0);
    storeLE32(header + 104, 0x1008);
    storeLE32(header + 108, 0x200000);

    // One padded row at a time: the caller's voxels stay untouched.
    auto* row = static_cast<unsigned char*>(calloc(rowSize + padding + 1, 1));
    if (!row)
        return false;
    FILE* out = createFile(fileName);
    if (!out) {
        free(row);
        return false;
    }
    fwrite("DDS ", 1, 4, out);
    fwrite(header, 1, sizeof header, out);
    // The source advances by rowSize because the caller's rows have no padding. The copy never
    // reaches the padding bytes, which stay zero from calloc.
    for (uint64_t i = 0; i < rows; ++i, voxels += rowSize) {
        memcpy(row, voxels, rowSize);
        swapRedBlue(row, static_cast<size_t>(width), components);
        fwrite(row, 1, rowSize + padding, out);
    }
    fclose(out);
    free(row);
    return true;
}
