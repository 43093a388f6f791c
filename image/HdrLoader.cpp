#include "image/HdrLoader.h"

#include "files/FileData.h"
#include "system/DecodeLimit.h"
#include "image/GpuFormat.h"
#include "image/GpuShape.h"
#include "image/Texture.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace demokit::internal;

namespace {

// Headers are a few lines; one longer than this is no Radiance header.
const size_t maxHeaderBytes = 64 * 1024;
// The run-length coding stores its length in 15 bits and is only used from
// 8 pixels on.
const int minRunLength = 8;
const int maxRunLength = 32767;

const char* const kind = "HDR";

// Round to nearest even; beyond the largest finite half the result stays
// at it, so that bright spots do not turn infinite in a shader.
uint16_t toHalf(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, 4);
    const uint32_t sign = (bits >> 16) & 0x8000;
    const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    uint32_t mantissa = bits & 0x7FFFFF;
    if ((bits & 0x7FFFFFFF) == 0)
        return static_cast<uint16_t>(sign);
    if (exponent >= 31)
        return static_cast<uint16_t>(sign | 0x7BFF);
    uint32_t half;
    uint32_t rest;
    uint32_t halfway;
    if (exponent <= 0) {
        if (exponent < -10)
            return static_cast<uint16_t>(sign);
        mantissa |= 0x800000;
        const int shift = 14 - exponent;
        half = mantissa >> shift;
        rest = mantissa & ((uint32_t(1) << shift) - 1);
        halfway = uint32_t(1) << (shift - 1);
    } else {
        half = (static_cast<uint32_t>(exponent) << 10) | (mantissa >> 13);
        rest = mantissa & 0x1FFF;
        halfway = 0x1000;
    }
    if (rest > halfway || (rest == halfway && (half & 1)))
        ++half;
    if (half >= 0x7C00)
        half = 0x7BFF;
    return static_cast<uint16_t>(sign | half);
}

// Mantissas times 2^(exponent - 136), as Radiance defines the pixel; an
// exponent of 0 is black.
void rgbeToHalf(const unsigned char* rgbe, uint16_t* rgb)
{
    if (rgbe[3] == 0) {
        rgb[0] = rgb[1] = rgb[2] = 0;
        return;
    }
    const float scale = std::ldexp(1.0f, rgbe[3] - 136);
    for (int c = 0; c < 3; ++c)
        rgb[c] = toHalf(rgbe[c] * scale);
}

// One axis of the resolution line: "-Y 512".
bool readAxis(const char*& text, char& sign, char& axis, uint32_t& count)
{
    while (*text == ' ')
        ++text;
    if ((text[0] != '-' && text[0] != '+') || (text[1] != 'X' && text[1] != 'Y') || text[2] != ' ')
        return false;
    sign = text[0];
    axis = text[1];
    text += 2;
    while (*text == ' ')
        ++text;
    if (!isdigit(static_cast<unsigned char>(*text)))
        return false;
    uint64_t value = 0;
    for (; isdigit(static_cast<unsigned char>(*text)); ++text) {
        value = value * 10 + static_cast<uint64_t>(*text - '0');
        if (value > INT_MAX)
            return false;
    }
    count = static_cast<uint32_t>(value);
    return count > 0;
}

// Decodes one scanline of length pixels into rgbe (4 bytes each); false
// when the data ends or its runs do not add up to the length.
bool readScanline(const unsigned char*& at, const unsigned char* end, int length, unsigned char* rgbe)
{
    const size_t left = static_cast<size_t>(end - at);
    const bool runs = length >= minRunLength && length <= maxRunLength && left >= 4 && at[0] == 2
                   && at[1] == 2 && !(at[2] & 0x80);
    if (!runs) {
        const size_t bytes = static_cast<size_t>(length) * 4;
        if (left < bytes)
            return false;
        memcpy(rgbe, at, bytes);
        at += bytes;
        return true;
    }
    if (((at[2] << 8) | at[3]) != length)
        return false;
    at += 4;
    // Each channel on its own: runs (count above 128) and literal spans.
    for (int c = 0; c < 4; ++c) {
        int x = 0;
        while (x < length) {
            if (at == end)
                return false;
            int count = *at++;
            const bool run = count > 128;
            if (run)
                count -= 128;
            if (count == 0 || count > length - x)
                return false;
            if (static_cast<size_t>(end - at) < (run ? 1u : static_cast<size_t>(count)))
                return false;
            for (int i = 0; i < count; ++i, ++x)
                rgbe[x * 4 + c] = run ? *at : at[i];
            at += run ? 1 : count;
        }
    }
    return true;
}

} // namespace

Texture* HdrLoader::load(FileData* file)
{
    file->seekAbs(0);
    std::string line;
    if (!file->getString(line, '\n') || (line != "#?RADIANCE" && line != "#?RGBE"))
        return refuseFile(kind, *file, "no #?RADIANCE or #?RGBE signature");
    // Header lines up to the empty one, then the resolution line.
    for (;;) {
        if (!file->getString(line, '\n') || file->seekCur(0) > static_cast<int>(maxHeaderBytes))
            return refuseFile(kind, *file, "the header does not end");
        if (line.empty())
            break;
        if (line.compare(0, 7, "FORMAT=") == 0 && line != "FORMAT=32-bit_rle_rgbe")
            return refuseFile(kind, *file, "%s is not read", line.c_str());
    }
    if (!file->getString(line, '\n'))
        return refuseFile(kind, *file, "no resolution line");
    const char* text = line.c_str();
    char sign[2];
    char axis[2];
    uint32_t count[2];
    const bool axes = readAxis(text, sign[0], axis[0], count[0]) && readAxis(text, sign[1], axis[1], count[1]);
    // Writers on other systems may end the line with a carriage return.
    while (*text == ' ' || *text == '\r')
        ++text;
    if (!axes || axis[0] == axis[1] || *text != '\0')
        return refuseFile(kind, *file, "resolution line \"%s\"", line.c_str());

    // The first axis counts the scanlines, the second their pixels.
    const bool columns = axis[0] == 'X';
    const int width = static_cast<int>(columns ? count[0] : count[1]);
    const int height = static_cast<int>(columns ? count[1] : count[0]);
    const int scanlines = static_cast<int>(count[0]);
    const int length = static_cast<int>(count[1]);

    // The smallest a scanline can be stored in: flat, or runs of 127 in
    // each of the four channels.
    const unsigned char* at = file->getCurPtr();
    const unsigned char* end = file->getPtr(0) + file->getLength();
    uint64_t smallest = uint64_t(length) * 4;
    if (length >= minRunLength && length <= maxRunLength)
        smallest = std::min<uint64_t>(smallest, 4 + 8 * ((uint64_t(length) + 126) / 127));
    if (smallest * uint64_t(scanlines) > static_cast<uint64_t>(end - at))
        return refuseFile(kind, *file, "%d x %d pixels cannot fit the file's %lld bytes of data", width, height,
                          static_cast<long long>(end - at));
    const GpuFormat format = describePixelFormat(GL_RGB16F, GL_RGB, GL_HALF_FLOAT);
    const uint64_t total = gpuImageSize(format, width, height, 1);
    if (total == 0 || !withinDecodeLimit(total, file->getRequestedName().c_str()))
        return nullptr;
    auto texture = std::make_unique<CompressedTexture>(format, width, height, 1, 1, 1, 1);
    if (!texture->getData())
        return refuseFile(kind, *file, "no memory for %d x %d pixels", width, height);
    texture->setTopRowFirst(true);

    // Rows top first, pixels left to right: +Y scanlines start at the
    // bottom, -X pixels at the right.
    const bool downward = (columns ? sign[1] : sign[0]) == '-';
    const bool rightward = (columns ? sign[0] : sign[1]) == '+';
    uint16_t* pixels = reinterpret_cast<uint16_t*>(texture->getData());
    std::vector<unsigned char> rgbe(static_cast<size_t>(length) * 4);
    for (int s = 0; s < scanlines; ++s) {
        if (!readScanline(at, end, length, rgbe.data()))
            return refuseFile(kind, *file, "scanline %d is damaged or cut short", s);
        for (int i = 0; i < length; ++i) {
            int x = columns ? s : i;
            int y = columns ? i : s;
            if (!rightward)
                x = width - 1 - x;
            if (!downward)
                y = height - 1 - y;
            rgbeToHalf(&rgbe[static_cast<size_t>(i) * 4], pixels + (static_cast<size_t>(y) * width + x) * 3);
        }
    }
    return texture.release();
}
