/*
 * Builds Radiance files in memory, decodes them with HdrLoader and checks the half floats that
 * come out. A picture goes from randomPicture through hdrFile, which reorders the pixels for the
 * wanted orientation and has scanlines and appendChannel code them, then through decodeHdr and
 * halves back to floats. Those are compared with stb_image's decode, with a decode of the same
 * picture stored another way, or with values worked out by hand. The refusal cases mostly change
 * bytes of a valid file or give a short header, and look for the reason in the printed message.
 */
#include "image/HdrLoader.h"

#include "tests/support/TempDir.h"
#include "tests/image/ImagePeer.h"
#include "image/TextureLoader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

// Each call uses a fresh loader, so no decode can depend on an earlier one. What the loader
// printed goes to message even when the decode succeeds.
std::unique_ptr<Texture> decodeHdr(const Bytes& bytes, std::string* message = nullptr)
{
    HdrLoader loader;
    return decodeWith(loader, bytes, message);
}

// A picture of RGBE pixels, rows top first.
struct Rgbe {
    int width;
    int height;
    Bytes pixels; // 4 bytes each
};

// The same seed always gives the same picture, so a failing test fails again on the next run.
Rgbe randomPicture(int width, int height, unsigned seed)
{
    Rgbe picture{width, height, Bytes(static_cast<size_t>(width) * height * 4)};
    uint32_t state = seed;
    // A linear congruential generator modulo 2^32, by unsigned wraparound. Only the top 8 bits are
    // used, because the low bits of such a generator repeat after very short periods.
    const auto next = [&] { return (state = state * 1664525u + 1013904223u) >> 24; };
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        // Runs of equal pixels now and then, so the run-length coding has
        // runs to make; exponents within the half float's normal range.
        if (i >= 4 && next() % 3 == 0) {
            // The whole pixel is copied, exponent included, so all four channels repeat at the
            // same place. Two copies in succession are needed for a run of 3.
            memcpy(&picture.pixels[i], &picture.pixels[i - 4], 4);
            continue;
        }
        for (int c = 0; c < 3; ++c)
            picture.pixels[i + c] = static_cast<unsigned char>(next());
        // Exponents run from 118 to 141, so the largest value is 255 x 2^(141 - 136) = 8160 and
        // the finest step is 2^(118 - 136) = 2^-18. With 8-bit mantissas, every value has an exact
        // half float.
        picture.pixels[i + 3] = static_cast<unsigned char>(118 + next() % 24);
    }
    return picture;
}

void appendText(Bytes& bytes, const std::string& text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// One channel of a scanline in the run-length coding: runs of 3 or more
// equal bytes as runs, the rest as literal spans.
void appendChannel(Bytes& out, const Bytes& values)
{
    // For example 5 5 5 5 7 8 becomes 132 5 (a run of 4), then 2 7 8 (a span of 2 literals).
    size_t i = 0;
    while (i < values.size()) {
        size_t run = 1;
        // A run stops at 127 because its count byte is 128 + run, which must fit 255. What is left
        // of a longer run starts over as a new run or literal span.
        while (i + run < values.size() && run < 127 && values[i + run] == values[i])
            ++run;
        if (run >= 3) {
            out.push_back(static_cast<unsigned char>(128 + run));
            out.push_back(values[i]);
            i += run;
            continue;
        }
        // The span ends at 128 bytes or just before three equal bytes, which the next round codes
        // as a run. It holds at least one byte, since a run of 3 at i was handled above, so the
        // outer loop always advances.
        size_t literal = 0;
        while (i + literal < values.size() && literal < 128
               && !(i + literal + 2 < values.size() && values[i + literal] == values[i + literal + 1]
                    && values[i + literal] == values[i + literal + 2]))
            ++literal;
        out.push_back(static_cast<unsigned char>(literal));
        out.insert(out.end(), values.begin() + static_cast<std::ptrdiff_t>(i),
                   values.begin() + static_cast<std::ptrdiff_t>(i + literal));
        i += literal;
    }
}

// The scanlines of length pixels each, flat or run-length coded.
Bytes scanlines(const Bytes& pixels, int length, bool rle)
{
    if (!rle)
        return pixels;
    Bytes out;
    // The pixels must be a whole number of scanlines, or the last round would read past their end.
    for (size_t start = 0; start < pixels.size(); start += static_cast<size_t>(length) * 4) {
        // Each coded scanline starts with 2, 2 and its length, high byte first: 2 2 0 67 for 67
        // pixels. The format has this coding only for lengths from 8 to 32767, so pictures stored
        // with rle need at least 8 pixels along the scanline.
        out.insert(out.end(), {2, 2, static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)});
        for (int c = 0; c < 4; ++c) {
            // The channels follow one another: all red bytes of the scanline, then green, blue and
            // the exponents, each coded on its own.
            Bytes channel;
            for (int x = 0; x < length; ++x)
                channel.push_back(pixels[start + static_cast<size_t>(x) * 4 + c]);
            appendChannel(out, channel);
        }
    }
    return out;
}

// The picture stored in the orientation of the resolution line (its two
// axes, e.g. "-Y", "+X"): scanline after scanline along the first axis.
Bytes hdrFile(const Rgbe& picture, const std::string& first, const std::string& second, bool rle,
              const std::string& signature = "#?RADIANCE")
{
    // When the first axis is X, each scanline is a column of the picture, so count and length
    // change places.
    const bool columns = first[1] == 'X';
    const int count = columns ? picture.width : picture.height;
    const int length = columns ? picture.height : picture.width;
    Bytes stored;
    for (int s = 0; s < count; ++s)
        for (int i = 0; i < length; ++i) {
            int x = columns ? s : i;
            int y = columns ? i : s;
            // The signs work in opposite ways: "-X" mirrors x, while "+Y" mirrors y, because the
            // picture's rows are top first and Y points up. With "+X", "+Y" the first stored pixel
            // is the bottom left one.
            if ((columns ? first[0] : second[0]) == '-')
                x = picture.width - 1 - x;
            if ((columns ? second[0] : first[0]) == '+')
                y = picture.height - 1 - y;
            const unsigned char* p = &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * 4];
            stored.insert(stored.end(), p, p + 4);
        }
    Bytes file;
    // The empty line ends the header; the resolution line has to follow directly after it.
    appendText(file, signature + "\n# made by the test\nFORMAT=32-bit_rle_rgbe\nEXPOSURE=1.0\n\n");
    appendText(file, first + " " + std::to_string(count) + " " + second + " " + std::to_string(length) + "\n");
    return file + scanlines(stored, length, rle);
}

float halfToFloat(uint16_t half)
{
    const int exponent = (half >> 10) & 0x1F;
    const float mantissa = static_cast<float>(half & 0x3FF);
    // Exponent 0 means zero or a subnormal in steps of 2^-24; otherwise the implicit leading bit
    // adds 1024. 0x3C00 has exponent 15 and mantissa 0, giving 1024 x 2^-10 = 1. Infinity is not
    // treated specially and comes out as 65536, so it cannot pass for the largest half, 65504.
    const float value = exponent == 0 ? std::ldexp(mantissa, -24) : std::ldexp(1024 + mantissa, exponent - 25);
    return (half & 0x8000) ? -value : value;
}

std::vector<float> halves(const Texture& image)
{
    // Takes the image as three halves per pixel with no padding between rows.
    const size_t count = static_cast<size_t>(image.getWidth()) * image.getHeight() * 3;
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        uint16_t half;
        // Copied bytewise, as the data pointer is a byte pointer with no promise of alignment for
        // a uint16_t.
        memcpy(&half, image.getData() + i * 2, 2);
        values[i] = halfToFloat(half);
    }
    return values;
}

TEST(HdrLoader, DecodesAsStbImageWithinHalfFloatRounding)
{
    TempDir dir;
    for (const bool rle : {false, true}) {
        for (const char* signature : {"#?RADIANCE", "#?RGBE"}) {
            SCOPED_TRACE(std::string(signature) + (rle ? " run-length" : " flat"));
            const Rgbe picture = randomPicture(67, 9, rle ? 5 : 6);
            const Bytes file = hdrFile(picture, "-Y", "+X", rle, signature);
            const std::string path = dir.write("picture.hdr", file);
            int width = 0;
            int height = 0;
            std::vector<float> peer;
            ASSERT_TRUE(decodeHdrWithStb(path, width, height, peer));
            std::string message;
            const auto image = decodeHdr(file, &message);
            ASSERT_NE(image, nullptr) << message;
            // The cast is unchecked: it relies on the loader giving a CompressedTexture for HDR
            // data.
            const auto& gpu = static_cast<const CompressedTexture&>(*image);
            EXPECT_EQ(gpu.getGpuFormat().internalFormat, GLenum(GL_RGB16F));
            EXPECT_EQ(gpu.getGpuFormat().type, GLenum(GL_HALF_FLOAT));
            ASSERT_EQ(image->getWidth(), width);
            ASSERT_EQ(image->getHeight(), height);
            const std::vector<float> ours = halves(*image);
            // A half has 11 significant bits, so rounding to nearest is off by at most 2^-11 of
            // the value. Where the peer has 0 the tolerance is 0 too.
            for (size_t i = 0; i < ours.size(); ++i)
                ASSERT_LE(std::fabs(ours[i] - peer[i]), std::fabs(peer[i]) * 0x1p-11f) << "value " << i;
        }
    }
}

TEST(HdrLoader, EveryOrientationGivesThePictureTopRowFirst)
{
    // Width and height differ, so an image with its axes swapped cannot pass. Both are at least 8,
    // so rows and columns can be run-length coded.
    const Rgbe picture = randomPicture(12, 9, 11);
    const auto reference = decodeHdr(hdrFile(picture, "-Y", "+X", false));
    ASSERT_NE(reference, nullptr);
    const std::vector<float> expected = halves(*reference);
    const char* const orientations[][2] = {{"-Y", "+X"}, {"-Y", "-X"}, {"+Y", "+X"}, {"+Y", "-X"},
                                           {"+X", "-Y"}, {"+X", "+Y"}, {"-X", "-Y"}, {"-X", "+Y"}};
    for (const auto& orientation : orientations) {
        for (const bool rle : {false, true}) {
            SCOPED_TRACE(std::string(orientation[0]) + " " + orientation[1] + (rle ? " run-length" : " flat"));
            const auto image = decodeHdr(hdrFile(picture, orientation[0], orientation[1], rle));
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(image->getWidth(), 12);
            EXPECT_EQ(image->getHeight(), 9);
            // Exact equality is right here, since every file holds the same RGBE bytes and only
            // their order and coding differ.
            EXPECT_EQ(halves(*image), expected);
        }
    }
}

TEST(HdrLoader, AResolutionLineMayEndInACarriageReturn)
{
    Bytes file;
    appendText(file, "#?RADIANCE\n\n-Y 1 +X 2 \r\n");
    // 128 x 2^(129 - 136) = 1, so the pixels are pure red and pure green. They are added as bytes
    // because a string literal would end at its first zero.
    file = file + Bytes{128, 0, 0, 129, 0, 128, 0, 129};
    const auto image = decodeHdr(file);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(halves(*image), (std::vector<float>{1, 0, 0, 0, 1, 0}));
}

TEST(HdrLoader, ValuesOutsideTheHalfRangeAreKeptAtItsEnds)
{
    // 255 x 2^(200 - 136) is far beyond 65504; 128 x 2^(110 - 136) = 2^-19
    // is below the smallest normal half, 2^-14, and exact as a subnormal;
    // exponent 0 is black.
    Rgbe picture{3, 1, {255, 255, 255, 200, 128, 128, 128, 110, 9, 9, 9, 0}};
    const auto image = decodeHdr(hdrFile(picture, "-Y", "+X", false));
    ASSERT_NE(image, nullptr);
    const std::vector<float> values = halves(*image);
    // Indices 0, 3 and 6 are the red values of the three pixels.
    EXPECT_EQ(values[0], 65504.0f);
    EXPECT_EQ(values[3], std::ldexp(1.0f, -19));
    EXPECT_EQ(values[6], 0.0f);
}

TEST(HdrLoader, DamagedFilesAreRefusedWithTheirReason)
{
    const Rgbe picture = randomPicture(16, 4, 2);
    const Bytes flat = hdrFile(picture, "-Y", "+X", false);
    const Bytes rle = hdrFile(picture, "-Y", "+X", true);
    const auto text = [](const std::string& header) { Bytes bytes; appendText(bytes, header); return bytes; };
    Bytes zeroCount = rle;
    // Where the scanline data starts: the file's size less that of the coded scanlines. The first
    // four bytes there are 2 2 0 16, so data + 4 is the first count byte of the red channel.
    const size_t data = rle.size() - scanlines(picture.pixels, 16, true).size();
    zeroCount[data + 4] = 0;
    Bytes longRun = rle;
    // A run of 17 in a scanline of 16 pixels, one more than fits.
    longRun[data + 4] = 128 + 17;
    HdrLoader loader;
    // cutShort drops one byte, which belongs to the last of the four rows, hence scanline 3. The
    // changed count bytes are in the first, hence scanline 0.
    expectRefusals(loader, {
        {"signature", text("#?PICTURE\n\n-Y 1 +X 1\n\1\1\1\1"), "no #?RADIANCE or #?RGBE signature"},
        {"XYZE", text("#?RADIANCE\nFORMAT=32-bit_rle_xyze\n\n-Y 1 +X 1\n\1\1\1\1"), "FORMAT=32-bit_rle_xyze is not read"},
        {"header without end", text("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"), "the header does not end"},
        {"no resolution line", text("#?RADIANCE\n\n"), "no resolution line"},
        {"resolution line", text("#?RADIANCE\n\n-Y 1 +Y 1\n\1\1\1\1"), "resolution line \"-Y 1 +Y 1\""},
        {"zero size", text("#?RADIANCE\n\n-Y 0 +X 1\n"), "resolution line"},
        {"size beyond int", text("#?RADIANCE\n\n-Y 3000000000 +X 1\n"), "resolution line"},
        {"pixels that cannot fit", text("#?RADIANCE\n\n-Y 100000 +X 100000\n\2\2"), "cannot fit the file's 2 bytes"},
        {"flat data cut short", cutShort(flat), "scanline 3 is damaged or cut short"},
        {"run-length data cut short", cutShort(rle), "scanline 3 is damaged or cut short"},
        {"run-length count 0", zeroCount, "scanline 0 is damaged"},
        {"run past the scanline", longRun, "scanline 0 is damaged"},
    }, "HDR data read from memory: ");
}

TEST(HdrLoader, LoadImageReadsHdrFiles)
{
    TempDir dir;
    // 8 pixels is the shortest scanline that the run-length coding allows.
    const std::string path = dir.write("probe.hdr", hdrFile(randomPicture(8, 8, 1), "-Y", "+X", true));
    const std::unique_ptr<Texture> image(loadImage(path.c_str()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->getWidth(), 8);
}

} // namespace
