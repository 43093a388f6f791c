/*
 * Writes pixel arrays from memory to TGA, DDS and PNG files. Each writer checks its arguments
 * before createFile, so a call refused for them leaves an existing file as it was. The TGA and DDS
 * writers fill a header by hand, then copy each row to a scratch buffer, swap red and blue there
 * and write it. The PNG writer hands the caller's rows straight to libpng, last row first.
 */
#include "image/ImageWriters.h"

#include "system/Bytes.h"
#include "system/SystemFile.h"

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
    // components is only the step between pixels, so a fourth byte stays as it is.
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

bool saveTga(int width, int height, const unsigned char* pixels, const char* fileName)
{
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF || pixels == nullptr)
        return false;
    // Used both as the bytes written per row and as the step through pixels, so the caller's rows
    // must have no padding.
    const size_t rowSize = static_cast<size_t>(width) * 3;
    // One row at a time: the caller's pixels stay untouched.
    auto* row = static_cast<unsigned char*>(malloc(rowSize + 1));
    // The extra byte keeps the request above zero for a width of 0, where malloc may return null
    // and look like a lack of memory.
    if (!row)
        return false;
    FILE* out = createFile(fileName);
    if (!out) {
        free(row);
        return false;
    }
    // Bytes not set below stay 0. The sizes go into 16-bit fields, which is why anything above
    // 0xFFFF was refused.
    unsigned char header[18] = {};
    header[2] = 2;
    storeLE16(header + 12, static_cast<unsigned>(width));
    storeLE16(header + 14, static_cast<unsigned>(height));
    header[16] = 24;
    fwrite(header, 1, sizeof header, out);
    for (int y = 0; y < height; ++y, pixels += rowSize) {
        memcpy(row, pixels, rowSize);
        swapRedBlue(row, static_cast<size_t>(width), 3);
        fwrite(row, 1, rowSize, out);
    }
    fclose(out);
    free(row);
    return true;
}

bool saveDdsVolume(int width, int height, int depth, int components,
                   const unsigned char* voxels, const char* fileName)
{
    if ((components != 3 && components != 4) || width < 0 || height < 0 || depth < 0
        || width > INT_MAX / components)
        return false;
    const size_t rowSize = static_cast<size_t>(width) * static_cast<size_t>(components);
    // The outer remainder turns a padding of 4 into 0: a row of 15 bytes gets 1 more, a row of 16
    // none.
    const size_t padding = (4 - rowSize % 4) % 4;
    // Rows of no bytes write nothing, however many the header declares.
    const uint64_t rows = rowSize == 0 ? 0 : static_cast<uint64_t>(height) * static_cast<uint64_t>(depth);

    // Offsets count from after the four-byte "DDS " mark, which is written separately.
    unsigned char header[124] = {};
    storeLE32(header + 0, 124);
    storeLE32(header + 4, 0x801007);
    storeLE32(header + 8, static_cast<uint32_t>(height));
    storeLE32(header + 12, static_cast<uint32_t>(width));
    storeLE32(header + 20, static_cast<uint32_t>(depth));
    storeLE32(header + 72, 32);
    storeLE32(header + 76, components == 4 ? 0x41 : 0x40);
    storeLE32(header + 84, static_cast<uint32_t>(8 * components));
    // The masks apply to a little-endian pixel, so 0xFF selects the first byte, blue after the
    // swap, and 0xFF0000 the third, red. They must change together with swapRedBlue.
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
    for (uint64_t i = 0; i < rows; ++i, voxels += rowSize) {
        memcpy(row, voxels, rowSize);
        swapRedBlue(row, static_cast<size_t>(width), components);
        // The copy covers only rowSize bytes, so the padding written here is still the zeros from
        // calloc.
        fwrite(row, 1, rowSize + padding, out);
    }
    fclose(out);
    free(row);
    return true;
}

bool savePng(int width, int height, int components, const unsigned char* pixels, const char* fileName)
{
    if ((components != 3 && components != 4) || pixels == nullptr || width < 1 || height < 1
        || width > INT_MAX / components)
        return false;
    FILE* out = createFile(fileName);
    if (!out)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    // A null png leads to a null info, and the test of info below then skips setjmp, which needs a
    // valid png.
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports a failure by a jump back here.
    if (!info || setjmp(png_jmpbuf(png))) {
        // out, png and info are set before setjmp and not changed after it, so they still hold
        // their values when libpng jumps back. The file stays on disk with whatever was written.
        png_destroy_write_struct(&png, info ? &info : nullptr);
        fclose(out);
        return false;
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 components == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // PNG stores the top row first.
    const size_t rowSize = static_cast<size_t>(width) * static_cast<size_t>(components);
    // y must be signed for the loop to end after row 0. Three rows go out as 2, 1, 0.
    for (int y = height - 1; y >= 0; --y)
        png_write_row(png, pixels + static_cast<size_t>(y) * rowSize);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Closing flushes the last buffered bytes, so a disk that fills up only now still gives false.
    return fclose(out) == 0;
}
