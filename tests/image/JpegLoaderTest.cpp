#include "image/JpegLoader.h"

#include "system/DecodeLimit.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/image/ImagePeer.h"
#include "image/TextureLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include <jpeglib.h>

namespace {

std::unique_ptr<Texture> decodeJpeg(const Bytes& bytes)
{
    JpegLoader loader;
    return std::unique_ptr<Texture>(loader.load(memoryFile(bytes).get()));
}

// libjpeg-turbo's own djpeg decoding of the file (PPM, or PGM for grey),
// as 4-byte groups with row 0 at the bottom. djpeg ends with status 2 when
// the library warned, as it does for a truncated file.
testing::AssertionResult decodeWithDjpeg(const std::string& path, PeerImage& peer,
                                         bool warns = false)
{
    const ProcessResult result = runProcess({"djpeg", path});
    if (result.exitStatus != (warns ? 2 : 0))
        return testing::AssertionFailure() << "djpeg ended with " << result.exitStatus << ": "
                                           << result.err;
    std::istringstream in(result.out);
    std::string magic;
    int maximum = 0;
    in >> magic >> peer.width >> peer.height >> maximum;
    in.get();
    const int channels = magic == "P6" ? 3 : magic == "P5" ? 1 : 0;
    const size_t pixels = static_cast<size_t>(peer.width) * peer.height;
    const size_t start = static_cast<size_t>(in.tellg());
    if (channels == 0 || maximum != 255 || result.out.size() - start != pixels * channels)
        return testing::AssertionFailure() << "unexpected djpeg output " << magic;
    peer.rgba.resize(pixels * 4);
    for (int y = 0; y < peer.height; ++y) {
        for (int x = 0; x < peer.width; ++x) {
            const size_t pixel = static_cast<size_t>(y) * peer.width + x;
            const char* src = &result.out[start + pixel * channels];
            unsigned char* dst =
                &peer.rgba[(static_cast<size_t>(peer.height - 1 - y) * peer.width + x) * 4];
            for (int c = 0; c < 3; ++c)
                dst[c] = static_cast<unsigned char>(src[channels == 3 ? c : 0]);
            dst[3] = 255;
        }
    }
    return testing::AssertionSuccess();
}

// The frame header of the file: its marker, sample precision and number of
// components, or zeros when there is none.
struct Frame {
    int marker = 0;
    int precision = 0;
    int components = 0;
    size_t offset = 0; // of the marker
};

Frame frameOf(const Bytes& bytes)
{
    for (size_t i = 2; i + 9 < bytes.size(); ++i) {
        const int marker = bytes[i + 1];
        if (bytes[i] == 0xFF && marker >= 0xC0 && marker <= 0xCF && marker != 0xC4
            && marker != 0xC8 && marker != 0xCC)
            return {marker, bytes[i + 4], bytes[i + 9], i};
    }
    return {};
}

// The Adobe marker's colour transform: 0 for CMYK, 2 for YCCK; -1 without
// the marker.
int adobeTransform(const Bytes& bytes)
{
    const Bytes adobe{0xFF, 0xEE, 0x00, 0x0E, 'A', 'd', 'o', 'b', 'e'};
    const auto found = std::search(bytes.begin(), bytes.end(), adobe.begin(), adobe.end());
    if (bytes.end() - found < 16)
        return -1;
    return found[15];
}

// Offset of the first start-of-scan marker.
size_t firstScan(const Bytes& bytes)
{
    const Bytes sos{0xFF, 0xDA};
    return static_cast<size_t>(std::search(bytes.begin(), bytes.end(), sos.begin(), sos.end())
                               - bytes.begin());
}

// A CMYK file written by libjpeg from ink samples (4 bytes per pixel, top
// row first): in Adobe's form, inverted and announced by the Adobe marker,
// or with the inks as they are and no marker.
testing::AssertionResult writeCmykJpeg(const std::string& path, int width, int height,
                                       Bytes samples, bool adobe)
{
    if (samples.size() != static_cast<size_t>(width) * height * 4)
        return testing::AssertionFailure() << "got " << samples.size() << " samples";
    if (adobe)
        for (unsigned char& sample : samples)
            sample = static_cast<unsigned char>(255 - sample);
    FILE* out = fopen(path.c_str(), "wb");
    if (!out)
        return testing::AssertionFailure() << "cannot write " << path;
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, out);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    jpeg_set_colorspace(&cinfo, JCS_CMYK);
    cinfo.write_Adobe_marker = adobe;
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < height; ++y) {
        JSAMPROW row = &samples[static_cast<size_t>(y) * width * 4];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    fclose(out);
    return testing::AssertionSuccess();
}

struct Fixture {
    const char* name;
    std::vector<std::string> convert;  // ImageMagick's options
    std::vector<std::string> jpegtran; // then rewritten by jpegtran, when not empty
    int marker;                        // of the frame header
    int components;                    // in the file
    int transform;                     // of the Adobe marker, -1 without one
};

const Fixture fixtures[] = {
    {"colour", {}, {}, 0xC0, 3, -1},
    {"colour 4:4:4", {"-sampling-factor", "1x1"}, {}, 0xC0, 3, -1},
    {"grey", {"-colorspace", "Gray"}, {}, 0xC0, 1, -1},
    {"progressive", {"-interlace", "Plane"}, {}, 0xC2, 3, -1},
    {"grey progressive", {"-colorspace", "Gray", "-interlace", "Plane"}, {}, 0xC2, 1, -1},
    {"restart markers", {"-define", "jpeg:restart-interval=1"}, {}, 0xC0, 3, -1},
    {"arithmetic", {}, {"-arithmetic"}, 0xC9, 3, -1},
    {"arithmetic progressive", {}, {"-arithmetic", "-progressive"}, 0xCA, 3, -1},
    {"arithmetic grey", {"-colorspace", "Gray"}, {"-arithmetic"}, 0xC9, 1, -1},
    // ImageMagick writes CMYK as YCCK in Adobe's form.
    {"YCCK", {"-colorspace", "CMYK"}, {}, 0xC0, 4, 2},
    {"YCCK progressive", {"-colorspace", "CMYK", "-interlace", "Plane"}, {}, 0xC2, 4, 2},
    {"YCCK arithmetic", {"-colorspace", "CMYK"}, {"-arithmetic"}, 0xC9, 4, 2},
};

class JpegFixtures : public testing::Test {
protected:
    // Odd sizes leave partial blocks and MCUs at the right and bottom.
    void SetUp() override
    {
        ASSERT_TRUE(runConvert({"-size", "37x21", "-seed", "3", "plasma:fractal", source()}));
    }

    std::string source() const { return dir.file("source.png"); }

    // The fixture's file, checked to be what its name says.
    std::string make(const Fixture& f)
    {
        const std::string path = dir.file(std::string(f.name) + ".jpg");
        const std::string written = dir.file(std::string(f.name) + " by ImageMagick.jpg");
        std::vector<std::string> args{source(), "-quality", "85"};
        args.insert(args.end(), f.convert.begin(), f.convert.end());
        args.push_back(f.jpegtran.empty() ? path : written);
        EXPECT_TRUE(runConvert(args));
        if (!f.jpegtran.empty()) {
            std::vector<std::string> argv{"jpegtran"};
            argv.insert(argv.end(), f.jpegtran.begin(), f.jpegtran.end());
            argv.insert(argv.end(), {"-outfile", path, written});
            const ProcessResult result = runProcess(argv);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
        }
        const Bytes bytes = readBytes(path);
        const Frame frame = frameOf(bytes);
        EXPECT_EQ(frame.marker, f.marker);
        EXPECT_EQ(frame.components, f.components);
        EXPECT_EQ(adobeTransform(bytes), f.transform);
        return path;
    }

    TempDir dir;
};

TEST_F(JpegFixtures, DecodeExactlyAsDjpegWithTheBottomRowFirst)
{
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const std::string path = make(f);
        PeerImage peer;
        ASSERT_TRUE(decodeWithDjpeg(path, peer));
        const std::unique_ptr<Texture> image = decodeJpeg(readBytes(path));
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->getNumComponents(), 3);
        EXPECT_EQ(image->getFormat(), GLenum(GL_RGB));
        EXPECT_TRUE(samePixels(*image, peer));
    }
}

TEST_F(JpegFixtures, CmykFilesWithAndWithoutTheAdobeMarker)
{
    // ImageMagick's inks for the picture, written by libjpeg as plain CMYK
    // (no YCCK transform) in both forms.
    const ProcessResult inks =
        runProcess({"/usr/bin/convert", source(), "-colorspace", "CMYK", "-depth", "8", "cmyk:-"});
    ASSERT_EQ(inks.exitStatus, 0) << inks.err;
    const Bytes samples(inks.out.begin(), inks.out.end());
    const std::string adobe = dir.file("adobe.jpg");
    const std::string plain = dir.file("plain.jpg");
    ASSERT_TRUE(writeCmykJpeg(adobe, 37, 21, samples, true));
    ASSERT_TRUE(writeCmykJpeg(plain, 37, 21, samples, false));
    ASSERT_EQ(adobeTransform(readBytes(adobe)), 0);
    ASSERT_EQ(adobeTransform(readBytes(plain)), -1);

    PeerImage peer;
    ASSERT_TRUE(decodeWithDjpeg(adobe, peer));
    const std::unique_ptr<Texture> image = decodeJpeg(readBytes(adobe));
    ASSERT_NE(image, nullptr);
    EXPECT_TRUE(samePixels(*image, peer));

    // Without the marker the samples are the inks themselves, not their
    // inverse: the same picture, within what compressing the inverted
    // samples instead changes. (djpeg inverts every CMYK file, so it is no
    // peer for this form.)
    const std::unique_ptr<Texture> inked = decodeJpeg(readBytes(plain));
    ASSERT_NE(inked, nullptr);
    EXPECT_EQ(inked->getNumComponents(), 3);
    EXPECT_TRUE(samePixels(*inked, peer, 3));
}

// The first n bytes of the file.
Bytes head(const Bytes& bytes, size_t n)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
}

TEST_F(JpegFixtures, TruncatedFilesGiveWhatDjpegShows)
{
    const Fixture baseline = fixtures[0];
    const Fixture progressive = fixtures[3];
    const Fixture arithmetic = fixtures[6];
    const Fixture ycck = fixtures[9];
    const struct {
        const char* name;
        const Fixture& fixture;
        double cut; // share of the scan data kept; 1 keeps all but the end marker
    } cases[] = {
        {"without its end-of-image marker", baseline, 1},
        {"cut inside the scan", baseline, 0.5},
        {"cut early in the scan", baseline, 0.1},
        {"progressive without its end-of-image marker", progressive, 1},
        {"progressive cut inside a later scan", progressive, 0.7},
        {"progressive cut inside the first scan", progressive, 0.05},
        {"arithmetic cut inside the scan", arithmetic, 0.5},
        {"YCCK cut inside the scan", ycck, 0.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes whole = readBytes(make(c.fixture));
        const size_t scan = firstScan(whole);
        ASSERT_LT(scan, whole.size());
        const size_t kept = c.cut == 1 ? whole.size() - 2
                                       : scan + static_cast<size_t>((whole.size() - scan) * c.cut);
        const Bytes bytes = head(whole, kept);
        const std::string path = dir.write("cut.jpg", bytes);

        PeerImage peer;
        ASSERT_TRUE(decodeWithDjpeg(path, peer, true));
        testing::internal::CaptureStderr();
        const std::unique_ptr<Texture> image = decodeJpeg(bytes);
        const std::string warning = testing::internal::GetCapturedStderr();
        ASSERT_NE(image, nullptr);
        EXPECT_TRUE(samePixels(*image, peer));
        EXPECT_NE(warning.find("Premature end of JPEG file"), std::string::npos) << warning;
        if (c.cut == 1) {
            const std::unique_ptr<Texture> full = decodeJpeg(whole);
            ASSERT_NE(full, nullptr);
            const size_t size = static_cast<size_t>(full->getBytesPerLine()) * full->getHeight();
            EXPECT_EQ(Bytes(image->getData(), image->getData() + size),
                      Bytes(full->getData(), full->getData() + size));
        }
    }
}

TEST_F(JpegFixtures, RefusesWhatHoldsNoPicture)
{
    const Bytes whole = readBytes(make(fixtures[0]));
    const size_t scan = firstScan(whole);
    ASSERT_LT(scan + 4, whole.size());
    // A 12-bit file: the frame header of an extended sequential file with a
    // sample precision of 12.
    Bytes twelveBit = whole;
    const Frame frame = frameOf(whole);
    twelveBit[frame.offset + 1] = 0xC1;
    twelveBit[frame.offset + 4] = 12;
    const std::string text = "This is a text file named like a picture.\n";

    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"text", Bytes(text.begin(), text.end())},
        {"empty", {}},
        {"the signature alone", head(whole, 2)},
        {"cut inside the header", head(whole, 100)},
        {"ends right before the first scan", head(whole, scan)},
        {"ends inside the scan header", head(whole, scan + 4)},
        {"12-bit samples", twelveBit},
    };
    ASSERT_NE(decodeJpeg(whole), nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStderr();
        EXPECT_EQ(decodeJpeg(c.file), nullptr);
        testing::internal::GetCapturedStderr();
    }
}

// A progressive file whose last scan is repeated: the library warns about
// the bogus progression and goes on, pass after pass over the whole image.
TEST_F(JpegFixtures, AFileOfTooManyScansIsRefused)
{
    const Bytes whole = readBytes(make(fixtures[3]));
    const Bytes sos{0xFF, 0xDA};
    size_t last = 0;
    for (auto at = whole.begin(); (at = std::search(at, whole.end(), sos.begin(), sos.end()))
                                  != whole.end(); ++at)
        last = static_cast<size_t>(at - whole.begin());
    ASSERT_GT(last, 0u);
    const Bytes lastScan(whole.begin() + static_cast<std::ptrdiff_t>(last), whole.end() - 2);
    const Bytes end{0xFF, 0xD9};
    const auto repeated = [&](int times) {
        Bytes bytes = head(whole, whole.size() - 2);
        for (int i = 0; i < times; ++i)
            bytes = bytes + lastScan;
        return bytes + end;
    };
    testing::internal::CaptureStderr();
    EXPECT_NE(decodeJpeg(repeated(100)), nullptr);
    EXPECT_EQ(decodeJpeg(repeated(1000)), nullptr);
    testing::internal::GetCapturedStderr();
}

// The file with its frame header claiming another size.
Bytes claimingSize(Bytes bytes, int width, int height)
{
    const size_t at = frameOf(bytes).offset;
    bytes[at + 5] = static_cast<unsigned char>(height >> 8);
    bytes[at + 6] = static_cast<unsigned char>(height);
    bytes[at + 7] = static_cast<unsigned char>(width >> 8);
    bytes[at + 8] = static_cast<unsigned char>(width);
    return bytes;
}

// Every block codes at least one bit, so a picture of more blocks than 8 for
// each byte of scan data is refused before anything is allocated, except
// that pictures of up to 32768 blocks always decode (a cut file gives what
// it holds).
TEST_F(JpegFixtures, PicturesOfMoreBlocksThanTheirDataCanCodeAreRefused)
{
    const std::string large = dir.file("large.jpg");
    ASSERT_TRUE(runConvert({"-size", "2000x1500", "gradient:black-white", "-colorspace", "Gray",
                            "-quality", "85", large}));
    const Bytes whole = readBytes(large);
    ASSERT_EQ(frameOf(whole).components, 1);
    const size_t scan = firstScan(whole);
    const size_t scanData = scan + 2 + (whole[scan + 2] << 8 | whole[scan + 3]);
    const size_t blocks = 250 * 188;
    ASSERT_GT(whole.size(), scanData + blocks / 8 + 2);
    testing::internal::CaptureStderr();
    EXPECT_NE(decodeJpeg(whole), nullptr);
    EXPECT_NE(decodeJpeg(head(whole, scanData + blocks / 8)), nullptr);
    EXPECT_EQ(decodeJpeg(head(whole, scanData + blocks / 8 - 1)), nullptr);
    EXPECT_EQ(decodeJpeg(claimingSize(whole, 2000, 1500 * 16)), nullptr);

    // The floor: a small file of 181 x 181 blocks, one more row refused.
    const Bytes small = readBytes(make(fixtures[2]));
    EXPECT_NE(decodeJpeg(claimingSize(small, 181 * 8, 181 * 8)), nullptr);
    EXPECT_EQ(decodeJpeg(claimingSize(small, 181 * 8, 182 * 8)), nullptr);
    testing::internal::GetCapturedStderr();
}

// A file of several scans has the library keep every block's coefficients
// (128 bytes each) besides the image; the decode limit covers both.
TEST_F(JpegFixtures, TheDecodeLimitCoversTheCoefficientsOfAProgressiveFile)
{
    const Bytes progressive = readBytes(make(fixtures[3]));
    // 37 x 21 at 4:2:0: 6 x 4 luma blocks and 3 x 2 of each chroma.
    const uint64_t held = 37 * 21 * 3 + (24 + 6 + 6) * 128;
    setDecodeLimit(held);
    EXPECT_NE(decodeJpeg(progressive), nullptr);
    setDecodeLimit(held - 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(decodeJpeg(progressive), nullptr);
    const std::string message = testing::internal::GetCapturedStderr();
    setDecodeLimit(0);
    EXPECT_NE(message.find("decode limit of " + std::to_string(held - 1)), std::string::npos) << message;
    EXPECT_NE(decodeJpeg(progressive), nullptr);
}

TEST(JpegLoader, JpgAndJpegNamesGiveTheSameImage)
{
    TempDir dir;
    const std::string jpg = dir.file("picture.jpg");
    ASSERT_TRUE(runConvert({"-size", "20x10", "-seed", "2", "plasma:fractal", jpg}));
    const std::string jpeg = dir.write("PICTURE.JPEG", readFileBytes(jpg));

    const std::unique_ptr<Texture> a(loadImage(jpg.c_str()));
    const std::unique_ptr<Texture> b(loadImage(jpeg.c_str()));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->getWidth(), b->getWidth());
    ASSERT_EQ(a->getHeight(), b->getHeight());
    const size_t size = static_cast<size_t>(a->getBytesPerLine()) * a->getHeight();
    EXPECT_EQ(Bytes(a->getData(), a->getData() + size), Bytes(b->getData(), b->getData() + size));
}

} // namespace
