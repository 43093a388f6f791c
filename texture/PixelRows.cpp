/*
 * Hands out bounds-checked stretches of a file's data and allocates the zeroed row that a
 * RowBuffer owns.
 */
#include "texture/PixelRows.h"

#include "files/FileData.h"

#include <cstdlib>

namespace demokit::internal {

const unsigned char* takeBytes(FileData& file, int64_t count)
{
    const int pos = file.seekCur(0);
    // Comparing in 64 bits keeps a huge count from wrapping; one that passes fits seekCur's int.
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

} // namespace demokit::internal
