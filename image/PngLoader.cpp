#include "image/PngLoader.h"

#include "files/FileData.h"
#include "system/DecodeLimit.h"
#include "image/GpuShape.h"
#include "image/Texture.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <png.h>

using namespace demokit::internal;

namespace {

const char* const kind = "PNG";

// The library's messages go where the framework's go, naming the file; an
// error must not return to the library.
void reportError(png_structp png, png_const_charp message)
{
    refuseFile(kind, *static_cast<const FileData*>(png_get_error_ptr(png)), "%s", message);
    png_longjmp(png, 1);
}

void reportWarning(png_structp png, png_const_charp message)
{
    warnAboutFile(kind, *static_cast<const FileData*>(png_get_error_ptr(png)), "%s", message);
}

struct ReadState {
    const unsigned char* next;
    size_t remaining;
};

void readFromMemory(png_structp png, png_bytep destination, png_size_t length)
{
    ReadState* state = static_cast<ReadState*>(png_get_io_ptr(png));
    if (length > state->remaining)
        png_error(png, "Read error");
    memcpy(destination, state->next, length);
    state->next += length;
    state->remaining -= length;
}

int componentsFor(int colourType)
{
    switch (colourType) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 1;
    case PNG_COLOR_TYPE_RGB:
    case PNG_COLOR_TYPE_PALETTE:
        return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return 4;
    default:
        return 0;
    }
}

// The library's own transformations turn every file into rows of 8-bit
// samples laid out exactly as the image's rows: 16-bit samples keep their
// high byte, grey of 1, 2 or 4 bits is scaled up to 8, palette indices of
// any depth become their palette colours (a transparency chunk is ignored),
// and grey with alpha keeps the grey sample.
void requestImageLayout(png_structp png, int colourType, int bitDepth)
{
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colourType == PNG_COLOR_TYPE_PALETTE || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_strip_alpha(png);
    png_set_interlace_handling(png);
}

} // namespace

Texture* PngLoader::load(FileData* file)
{
    ReadState state = {file->getCurPtr(),
                       static_cast<size_t>(file->getLength() - file->seekCur(0))};
    if (png_sig_cmp(state.next, 0, std::min<size_t>(state.remaining, 8)) != 0)
        return nullptr;

    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, file, reportError, reportWarning);
    if (!png)
        return nullptr;
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = info ? png_create_info_struct(png) : nullptr;
    if (!endInfo) {
        png_destroy_read_struct(&png, &info, &endInfo);
        return nullptr;
    }
    Texture* volatile image = nullptr;
    png_bytep* volatile rows = nullptr;
    // Every failure below, the library's (with its message) and our own
    // silent ones (png_longjmp), comes back here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, &endInfo);
        free(rows);
        delete image;
        return nullptr;
    }

    png_set_read_fn(png, &state, readFromMemory);
    // Only the image chunks matter here; every other chunk (text, colour
    // profiles, gamma...) is skipped without being stored, so that a chunk
    // claiming a huge length costs neither an allocation of that size nor
    // decompression time.
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int colourType = png_get_color_type(png, info);
    const int components = componentsFor(colourType);
    if (!components)
        png_longjmp(png, 1);
    // The rest of the file cannot inflate to more than deflate's ratio, so
    // a picture whose pixels need more is refused before it is allocated.
    const uint64_t pixelBits = uint64_t(png_get_bit_depth(png, info)) * png_get_channels(png, info);
    if (uint64_t(width) * height / 8 * pixelBits > state.remaining * deflateMaxRatio)
        png_longjmp(png, 1);
    requestImageLayout(png, colourType, png_get_bit_depth(png, info));
    png_read_update_info(png, info);
    // The library writes whole rows of its own size into the image.
    if (png_get_rowbytes(png, info) != uint64_t(width) * components)
        png_longjmp(png, 1);
    if (!withinDecodeLimit(uint64_t(width) * height * components, file->getRequestedName().c_str()))
        png_longjmp(png, 1);

    image = new Texture(static_cast<int>(width), static_cast<int>(height), components);
    rows = static_cast<png_bytep*>(malloc(std::max<size_t>(height, 1) * sizeof(png_bytep)));
    if (!image->getData() || !rows)
        png_longjmp(png, 1);
    // The file's first row is the top of the picture; the image's row 0 is
    // the bottom.
    const size_t bytesPerLine = static_cast<size_t>(image->getBytesPerLine());
    for (png_uint_32 i = 0; i < height; ++i)
        rows[i] = image->getData() + (height - 1 - i) * bytesPerLine;
    png_read_image(png, rows);
    png_read_end(png, endInfo);

    png_destroy_read_struct(&png, &info, &endInfo);
    free(rows);
    return image;
}
