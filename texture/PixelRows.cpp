#include "texture/PixelRows.h"

#include "files/FileData.h"

#include <cstdlib>
#include <cstring>

const unsigned char* takeBytes(FileData& file, int64_t count)
{
    const int pos = file.seekCur(0);
    if (count < 0 || count > static_cast<int64_t>(file.getLength()) - pos)
        return nullptr;
    const unsigned char* bytes = file.getCurPtr();
    file.seekCur(static_cast<int>(count));
    return bytes;
}

RowBuffer::RowBuffer(int width)
    : pixels(static_cast<unsigned char*>(calloc(width > 0 ? static_cast<size_t>(width) : 1, 4)))
{
}

RowBuffer::~RowBuffer()
{
    free(pixels);
}

void bgrToRgba(const unsigned char* src, int count, unsigned char* dst)
{
    for (int i = 0; i < count; ++i, src += 3, dst += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = 255;
    }
}

void bgraToRgba(const unsigned char* src, int count, unsigned char* dst)
{
    for (int i = 0; i < count; ++i, src += 4, dst += 4) {
        dst[0] = src[2];
        dst[1] = src[1];
        dst[2] = src[0];
        dst[3] = src[3];
    }
}

void indexedToRgba(const unsigned char* src, int count, const Palette& palette,
                   unsigned char* dst)
{
    for (int i = 0; i < count; ++i, dst += 4)
        memcpy(dst, palette.entries[src[i]], 4);
}
