/*
 * Checks reads against the file's end, allocates cleared rows, and turns channel masks into lookup
 * tables; maskChannel does not call isOneRun and uses only the lowest run of a split mask.
 */
#include "image/PixelRows.h"

#include "files/FileData.h"

#include <cstdlib>

namespace demokit::internal {

const unsigned char* takeBytes(FileData& file, int64_t count)
{
    const int pos = file.seekCur(0);
    if (count < 0 || count > static_cast<int64_t>(file.getLength()) - pos)
        return nullptr;
    const unsigned char* bytes = file.getCurPtr();
    file.seekCur(static_cast<int>(count));
    return bytes;
}

// A width of zero or less still allocates one group, so null pixels means failure.
RowBuffer::RowBuffer(int width)
    : pixels(static_cast<unsigned char*>(calloc(width > 0 ? static_cast<size_t>(width) : 1, 4)))
{
}

RowBuffer::~RowBuffer()
{
    free(pixels);
}

MaskChannel maskChannel(uint32_t mask, int pixelBits, unsigned char absent)
{
    MaskChannel channel;
    // Shifting a 32-bit value by 32 is undefined, so full-width masks skip this.
    if (pixelBits < 32)
        mask &= (uint32_t(1) << pixelBits) - 1;
    if (mask == 0) {
        // The channel's mask stays 0, so every pixel indexes this one entry.
        channel.levels.assign(1, absent);
        return channel;
    }
    while (!((mask >> channel.shift) & 1))
        ++channel.shift;
    int width = 0;
    while (channel.shift + width < 32 && ((mask >> (channel.shift + width)) & 1))
        ++width;
    // A 20-bit run from bit 4 becomes 16 bits from bit 8.
    if (width > 16) {
        channel.shift += width - 16;
        width = 16;
    }
    channel.mask = (uint32_t(1) << width) - 1;
    channel.levels.resize(channel.mask + 1);
    const uint64_t maximum = channel.mask;
    // Adding maximum, half the divisor, rounds to nearest: 5-bit 15 gives 7681 / 62 = 123.
    for (uint64_t v = 0; v <= maximum; ++v)
        channel.levels[v] = static_cast<unsigned char>((v * 510 + maximum) / (2 * maximum));
    return channel;
}

bool isOneRun(uint32_t mask, int pixelBits)
{
    if (mask == 0)
        return true;
    if (pixelBits < 32 && (mask >> pixelBits) != 0)
        return false;
    int low = 0;
    while (!((mask >> low) & 1))
        ++low;
    const uint32_t run = mask >> low;
    // A run of ones plus one has no bit in common with it (a run of 32
    // wraps to zero).
    return (run & (run + 1)) == 0;
}

} // namespace demokit::internal
