// Files of a few hundred bytes whose headers claim far more than their data
// holds, each read in a child process (hostile_read) the way a program reads
// it: the child must end cleanly, within seconds, with no result or a small
// one, without its peak resident memory passing 64 MiB, and the same under
// an address-space limit of 512 MiB, where a large reservation would fail.
//
// One row per file: its name, the function that writes its bytes, and how
// it is read. A new reader adds its rows here (and, for a new way of
// reading, one line to hostile_read's table).

#include "system/Bytes.h"
#include "tests/files/ArchiveFixtures.h"
#include "tests/rar/RarTestEncoder.h"
#include "tests/rar/RarTestSupport.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_UNDER_ASAN 1
#endif

using namespace demokit::internal;

namespace {

using Bytes = std::vector<unsigned char>;

Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes head(const Bytes& bytes, size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size())));
}

void appendBE16(Bytes& bytes, uint32_t value)
{
    bytes.push_back(static_cast<unsigned char>(value >> 8));
    bytes.push_back(static_cast<unsigned char>(value));
}

void appendBE32(Bytes& bytes, uint32_t value)
{
    appendBE16(bytes, value >> 16);
    appendBE16(bytes, value);
}

// ---- BMP: a 40-byte information header, a palette of grey entries.

Bytes bmpOf(int32_t width, int32_t height, int bits, uint32_t compression, const Bytes& pixels)
{
    const int entries = bits <= 8 ? 1 << bits : 0;
    const uint32_t dataOffset = 14 + 40 + 4 * entries;
    Bytes file{'B', 'M'};
    appendLE32(file, dataOffset + static_cast<uint32_t>(pixels.size()));
    appendLE32(file, 0);
    appendLE32(file, dataOffset);
    appendLE32(file, 40);
    appendLE32(file, static_cast<uint32_t>(width));
    appendLE32(file, static_cast<uint32_t>(height));
    appendLE16(file, 1);
    appendLE16(file, static_cast<uint32_t>(bits));
    appendLE32(file, compression);
    for (int i = 0; i < 5; ++i)
        appendLE32(file, 0);
    for (int i = 0; i < entries; ++i)
        file.insert(file.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i),
                                 static_cast<unsigned char>(i), 0});
    return file + pixels;
}

// The measured case: one row of 700 million pixels in 1,082 bytes.
Bytes bmpRle8WideRow() { return bmpOf(700000000, 1, 8, 1, {255, 1, 0, 0, 0, 1}); }
Bytes bmpRle4WideRow() { return bmpOf(700000000, 1, 4, 2, {255, 0x12, 0, 0, 0, 1}); }
// Ends at once: every pixel would be the zero fill.
Bytes bmpRle8Square() { return bmpOf(30000, 30000, 8, 1, {0, 1}); }
Bytes bmpRle8Deltas()
{
    Bytes codes;
    for (int i = 0; i < 60; ++i)
        codes.insert(codes.end(), {0, 2, 255, 255});
    return bmpOf(40000, 20000, 8, 1, codes + Bytes{0, 1});
}
Bytes bmpRows24() { return bmpOf(20000, 20000, 24, 0, Bytes(400, 7)); }
Bytes bmpTopDown32() { return bmpOf(20000, -20000, 32, 0, Bytes(400, 7)); }

// ---- TGA

Bytes tgaOf(int type, int width, int height, int depth, const Bytes& data)
{
    Bytes file{0, 0, static_cast<unsigned char>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    appendLE16(file, static_cast<uint32_t>(width));
    appendLE16(file, static_cast<uint32_t>(height));
    file.insert(file.end(), {static_cast<unsigned char>(depth), 0});
    return file + data;
}

Bytes tgaRunLength()
{
    Bytes packets;
    for (int i = 0; i < 50; ++i)
        packets.insert(packets.end(), {0xFF, 1, 2, 3, 4});
    return tgaOf(10, 65535, 65535, 32, packets);
}
Bytes tgaUncompressed() { return tgaOf(2, 65535, 65535, 24, Bytes(300, 9)); }

// ---- PNG: IHDR, one IDAT of zlib data, IEND.

Bytes pngChunk(const char* type, const Bytes& data)
{
    Bytes chunk;
    appendBE32(chunk, static_cast<uint32_t>(data.size()));
    const Bytes typed = Bytes(type, type + 4) + data;
    appendBE32(chunk, libdeflate_crc32(0, typed.data(), typed.size()));
    chunk.insert(chunk.end() - 4, typed.begin(), typed.end());
    return chunk;
}

Bytes zlibOf(const Bytes& raw)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(9);
    Bytes packed(libdeflate_zlib_compress_bound(compressor, raw.size()));
    packed.resize(libdeflate_zlib_compress(compressor, raw.data(), raw.size(), packed.data(), packed.size()));
    libdeflate_free_compressor(compressor);
    return packed;
}

Bytes pngOf(uint32_t width, uint32_t height, int depth, int colour, int interlace, size_t rawBytes)
{
    const Bytes signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    appendBE32(header, width);
    appendBE32(header, height);
    header.insert(header.end(), {static_cast<unsigned char>(depth), static_cast<unsigned char>(colour), 0, 0,
                                 static_cast<unsigned char>(interlace)});
    return signature + pngChunk("IHDR", header) + pngChunk("IDAT", zlibOf(Bytes(rawBytes, 0)))
         + pngChunk("IEND", {});
}

// Two rows of 20000 RGBA pixels where 20000 are claimed.
Bytes pngTwoRows() { return pngOf(20000, 20000, 8, 6, 0, 2 * (1 + 80000)); }
Bytes pngInterlaced() { return pngOf(20000, 20000, 8, 2, 1, 200000); }
// At libpng's own size limit, one bit per pixel.
Bytes pngLargest() { return pngOf(1000000, 1000000, 1, 0, 0, 200000); }

// ---- JPEG: a small picture encoded by libjpeg, its frame header then
// made to claim another size.

void asIs(jpeg_compress_struct&) {}
void progressive(jpeg_compress_struct& cinfo) { jpeg_simple_progression(&cinfo); }
void arithmetic(jpeg_compress_struct& cinfo)
{
    cinfo.arith_code = TRUE;
    cinfo.optimize_coding = FALSE;
}
// Sequential, each component in a scan of its own.
void scanPerComponent(jpeg_compress_struct& cinfo)
{
    static const jpeg_scan_info scans[3] = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    cinfo.scan_info = scans;
    cinfo.num_scans = 3;
}

Bytes jpegOf(int size, int components, void (*tune)(jpeg_compress_struct&))
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = static_cast<JDIMENSION>(size);
    cinfo.image_height = static_cast<JDIMENSION>(size);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : components == 3 ? JCS_RGB : JCS_CMYK;
    jpeg_set_defaults(&cinfo);
    cinfo.optimize_coding = TRUE;
    tune(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    Bytes row(static_cast<size_t>(size) * components);
    for (int y = 0; y < size; ++y) {
        for (size_t x = 0; x < row.size(); ++x)
            row[x] = static_cast<unsigned char>((x * 37 + y * 91) ^ (x * y));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(out, out + outSize);
    free(out);
    return bytes;
}

// The frame header rewritten to claim width x height.
Bytes claiming(Bytes jpeg, uint32_t width, uint32_t height)
{
    for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
        const unsigned char m = jpeg[at + 1];
        if (jpeg[at] == 0xFF && (m == 0xC0 || m == 0xC1 || m == 0xC2 || m == 0xC9 || m == 0xCA)) {
            jpeg[at + 5] = static_cast<unsigned char>(height >> 8);
            jpeg[at + 6] = static_cast<unsigned char>(height);
            jpeg[at + 7] = static_cast<unsigned char>(width >> 8);
            jpeg[at + 8] = static_cast<unsigned char>(width);
            break;
        }
    }
    return jpeg;
}

Bytes jpegBaseline() { return claiming(jpegOf(8, 1, asIs), 20000, 20000); }
Bytes jpegColourBaseline() { return claiming(jpegOf(16, 3, asIs), 20000, 20000); }
Bytes jpegProgressiveCut() { return head(claiming(jpegOf(64, 1, progressive), 12000, 12000), 236); }
Bytes jpegArithmetic() { return claiming(jpegOf(8, 1, arithmetic), 20000, 20000); }
Bytes jpegScanPerComponent() { return claiming(jpegOf(16, 3, scanPerComponent), 12000, 12000); }
Bytes jpegCmyk() { return claiming(jpegOf(8, 4, asIs), 20000, 20000); }
// 990 copies of the last scan, which find no data of their own: each is a
// pass over the whole claimed picture.
Bytes emptyScans(uint32_t side)
{
    const Bytes whole = claiming(jpegOf(8, 1, progressive), side, side);
    size_t last = 0;
    for (size_t at = 0; at + 1 < whole.size(); ++at)
        if (whole[at] == 0xFF && whole[at + 1] == 0xDA)
            last = at;
    const Bytes scan(whole.begin() + static_cast<std::ptrdiff_t>(last), whole.end() - 2);
    Bytes bytes = head(whole, whole.size() - 2);
    for (int i = 0; i < 990; ++i)
        bytes = bytes + scan;
    return bytes + Bytes{0xFF, 0xD9};
}

Bytes jpegEmptyScans() { return emptyScans(16000); }
// The same scans over a picture as large as the file's size lets through:
// the work, not the picture, is what is too much.
Bytes jpegEmptyScansAllowedPicture()
{
    const size_t bytes = emptyScans(8).size();
    const uint32_t sideInBlocks = static_cast<uint32_t>(std::sqrt(8.0 * (bytes - 300)));
    return emptyScans(sideInBlocks * 8);
}
// As many blocks as any file may have, whatever its size.
Bytes jpegProgressiveCutSmall() { return head(claiming(jpegOf(64, 1, progressive), 1440, 1440), 236); }

// ---- ZIP: one entry, its local header, the central directory and the end
// record.

Bytes zipOf(uint16_t method, uint32_t size, const Bytes& data)
{
    const std::string name = "claim.bin";
    const uint32_t crc = 0x12345678;
    const auto common = [&](Bytes& header) {
        appendLE16(header, 20);
        appendLE16(header, 0);
        appendLE16(header, method);
        appendLE32(header, 0);
        appendLE32(header, crc);
        appendLE32(header, static_cast<uint32_t>(data.size()));
        appendLE32(header, size);
        appendLE16(header, static_cast<uint32_t>(name.size()));
        appendLE16(header, 0);
    };
    Bytes local;
    appendLE32(local, 0x04034B50);
    common(local);
    local.insert(local.end(), name.begin(), name.end());
    local = local + data;
    Bytes central;
    appendLE32(central, 0x02014B50);
    appendLE16(central, 20);
    common(central);
    for (int i = 0; i < 4; ++i)
        appendLE16(central, 0);
    appendLE32(central, 0);
    appendLE32(central, 0);
    central.insert(central.end(), name.begin(), name.end());
    Bytes end;
    appendLE32(end, 0x06054B50);
    appendLE32(end, 0);
    appendLE16(end, 1);
    appendLE16(end, 1);
    appendLE32(end, static_cast<uint32_t>(central.size()));
    appendLE32(end, static_cast<uint32_t>(local.size()));
    appendLE16(end, 0);
    return local + central + end;
}

Bytes zipHuge() { return zipOf(8, 0xFFFFFFF0u, rartest::randomBytes(200, 1)); }
Bytes zipStoredClaim() { return zipOf(0, 2000000000u, Bytes(200, 1)); }
// As much as 200 bytes of deflate data could ever give, which they do not.
Bytes zipAtTheRatio() { return zipOf(8, 200 * 1032, rartest::randomBytes(200, 2)); }

// ---- RAR

Bytes rarOf(char method, uint32_t unpackedSize, const Bytes& data)
{
    rartest::FileHeaderFields f;
    f.name = "claim.bin";
    f.method = static_cast<uint8_t>(method);
    f.packedSize = static_cast<uint32_t>(data.size());
    f.unpackedSize = unpackedSize;
    return rartest::archiveOf(rartest::fileHeader(f) + data);
}

Bytes rarStoredHuge() { return rarOf('0', 0xFFFFFFF0u, Bytes(100, 1)); }
Bytes rarPackedHuge() { return rarOf('3', 0xFFFFFFF0u, rartest::randomBytes(200, 3)); }
Bytes rarAtTheRatio() { return rarOf('3', 200 * 8 * 260, rartest::randomBytes(200, 4)); }
// A solid archive's first entry claims 4 GiB: reading the second unpacks it
// first, for the history.
Bytes rarSolidFirstHuge()
{
    rartest::FileHeaderFields first;
    first.name = "first.bin";
    first.method = '3';
    const Bytes data = rartest::randomBytes(200, 5);
    first.packedSize = static_cast<uint32_t>(data.size());
    first.unpackedSize = 0xFFFFFFF0u;
    rartest::FileHeaderFields second = first;
    second.name = "claim.bin";
    second.flags |= 0x10;
    return rartest::archiveOf(rartest::fileHeader(first) + data + rartest::fileHeader(second) + data, 0x08);
}

// ---- The table

// How the child reads the file: hostile_read's reader and, inside an
// archive, the entry.
struct Read {
    const char* reader;
    const char* entry;
};
const Read image = {"image", ""};
const Read zipEntry = {"zip", "claim.bin"};
const Read rarEntry = {"rar", "claim.bin"};

struct HostileCase {
    const char* name;
    const char* fileName; // its extension picks the decoder
    Bytes (*write)();
    Read read;
};

const HostileCase hostileCases[] = {
    {"BMP RLE8, one row of 700 million pixels", "wide.bmp", bmpRle8WideRow, image},
    {"BMP RLE4, one row of 700 million pixels", "wide4.bmp", bmpRle4WideRow, image},
    {"BMP RLE8, 30000 x 30000 ended at once", "square.bmp", bmpRle8Square, image},
    {"BMP RLE8, 40000 x 20000 skipped by deltas", "deltas.bmp", bmpRle8Deltas, image},
    {"BMP 24-bit, 20000 x 20000 with 400 bytes", "rows.bmp", bmpRows24, image},
    {"BMP 32-bit top-down, 20000 x 20000", "topdown.bmp", bmpTopDown32, image},
    {"TGA RLE, 65535 x 65535 in 50 packets", "runs.tga", tgaRunLength, image},
    {"TGA uncompressed, 65535 x 65535", "rows.tga", tgaUncompressed, image},
    {"PNG 20000 x 20000 RGBA with two rows", "rows.png", pngTwoRows, image},
    {"PNG 20000 x 20000 interlaced", "interlaced.png", pngInterlaced, image},
    {"PNG 1000000 x 1000000 at one bit", "largest.png", pngLargest, image},
    {"JPEG baseline 20000 x 20000 of one block", "baseline.jpg", jpegBaseline, image},
    {"JPEG colour baseline 20000 x 20000", "colour.jpg", jpegColourBaseline, image},
    {"JPEG progressive 12000 x 12000 cut at 236 bytes", "progressive.jpg", jpegProgressiveCut, image},
    {"JPEG 990 empty scans over 16000 x 16000", "scans.jpg", jpegEmptyScans, image},
    {"JPEG 990 empty scans over an allowed picture", "allowed.jpg", jpegEmptyScansAllowedPicture, image},
    {"JPEG progressive 1440 x 1440 cut at 236 bytes", "floor.jpg", jpegProgressiveCutSmall, image},
    {"JPEG arithmetic 20000 x 20000", "arithmetic.jpg", jpegArithmetic, image},
    {"JPEG a scan per component, 12000 x 12000", "components.jpg", jpegScanPerComponent, image},
    {"JPEG CMYK 20000 x 20000", "cmyk.jpg", jpegCmyk, image},
    {"ZIP deflated entry claiming 4 GiB", "huge.zip", zipHuge, zipEntry},
    {"ZIP stored entry claiming 2 GB", "stored.zip", zipStoredClaim, zipEntry},
    {"ZIP entry at deflate's largest ratio", "ratio.zip", zipAtTheRatio, zipEntry},
    {"RAR stored entry claiming 4 GiB", "stored.rar", rarStoredHuge, rarEntry},
    {"RAR packed entry claiming 4 GiB", "packed.rar", rarPackedHuge, rarEntry},
    {"RAR packed entry at the largest ratio", "ratio.rar", rarAtTheRatio, rarEntry},
    {"RAR solid, the first entry claiming 4 GiB", "solid.rar", rarSolidFirstHuge, rarEntry},
};

// A result this small is harmless whatever the file claimed.
const long long smallResult = 8 << 20;
const long peakLimitKiB = 64 * 1024;
const long addressSpaceMiB = 512;
#ifdef HOSTILE_UNDER_ASAN
const double secondsLimit = 30;
#else
const double secondsLimit = 5;
#endif

struct Outcome {
    ProcessResult run;
    double seconds = 0;
    long long result = -2; // -1 for "null", -2 when no result line came
    size_t fileBytes = 0;
};

Outcome runReader(const TempDir& dir, const std::string& path, const Read& read,
                  const std::vector<std::string>& flags)
{
    std::vector<std::string> argv = {HOSTILE_READ};
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.insert(argv.end(), {read.reader, path, read.entry});
    ProcessOptions options;
    options.workingDir = dir.path();
    options.timeoutSeconds = secondsLimit * 4;
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    outcome.run = runProcess(argv, options);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const size_t at = outcome.run.out.rfind("result ");
    if (at != std::string::npos) {
        const std::string value = outcome.run.out.substr(at + 7);
        outcome.result = value.compare(0, 4, "null") == 0 ? -1 : std::atoll(value.c_str());
    }
    return outcome;
}

// The row's file written into dir and read in a child, with its address
// space limited to that many MiB unless 0.
Outcome readInChild(const TempDir& dir, const HostileCase& c, long addressSpace)
{
    const Bytes bytes = c.write();
    std::vector<std::string> flags;
    if (addressSpace)
        flags = {"--address-space-mib", std::to_string(addressSpace)};
    Outcome outcome = runReader(dir, dir.write(c.fileName, bytes), c.read, flags);
    outcome.fileBytes = bytes.size();
    return outcome;
}

void expectHarmless(const HostileCase& c, const Outcome& o)
{
    EXPECT_EQ(o.run.signal, 0) << o.run.err;
    EXPECT_EQ(o.run.exitStatus, 0) << o.run.err;
    EXPECT_NE(o.result, -2) << o.run.out << o.run.err;
    EXPECT_LE(o.result, smallResult);
    EXPECT_LT(o.seconds, secondsLimit);
    printf("%-50s %6zu bytes %8ld KiB %7.3f s  result %lld\n", c.name, o.fileBytes, o.run.peakResidentKiB,
           o.seconds, o.result);
}

TEST(HostileInput, EveryFileEndsQuicklyWithNoResultOrASmallOne)
{
    TempDir dir;
    for (const HostileCase& c : hostileCases) {
        SCOPED_TRACE(c.name);
        expectHarmless(c, readInChild(dir, c, 0));
    }
}

TEST(HostileInput, PeakResidentMemoryStaysBelow64MiB)
{
#ifdef _WIN32
    GTEST_SKIP() << "under Wine the child is measured from the Unix side, Wine's own memory included";
#elif defined(HOSTILE_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine count in the child's resident memory";
#endif
    TempDir dir;
    for (const HostileCase& c : hostileCases) {
        SCOPED_TRACE(c.name);
        const Outcome o = readInChild(dir, c, 0);
        expectHarmless(c, o);
        EXPECT_GT(o.run.peakResidentKiB, 0);
        EXPECT_LT(o.run.peakResidentKiB, peakLimitKiB);
    }
}

TEST(HostileInput, UnderA512MiBAddressSpaceLimitEveryFileStillEndsCleanly)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no address-space limit of setrlimit's kind";
#elif defined(HOSTILE_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow address space at start";
#endif
    TempDir dir;
    for (const HostileCase& c : hostileCases) {
        SCOPED_TRACE(c.name);
        expectHarmless(c, readInChild(dir, c, addressSpaceMiB));
    }
}

// ---- The decode limit: files of every reader made by real tools (and the
// RAR writer that unar checks), whose results the limit just passes or
// just holds.

std::string magick(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.file(name);
    const ProcessResult made = runProcess({"convert", "-size", "16x8", "gradient:red-blue", path});
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    return path;
}

std::string limitBmp(const TempDir& dir) { return magick(dir, "limit.bmp"); }
std::string limitTga(const TempDir& dir) { return magick(dir, "limit.tga"); }
std::string limitPng(const TempDir& dir) { return magick(dir, "limit.png"); }
std::string limitJpeg(const TempDir& dir) { return magick(dir, "limit.jpg"); }
std::string limitZip(const TempDir& dir)
{
    return zipWithTool(dir, "limit.zip", {{"claim.bin", std::string(1000, 'z')}});
}
std::string limitRar(const TempDir& dir)
{
    rartest::Archive archive;
    archive.entries.push_back(rartest::packedFile("claim.bin", {rartest::lzData(rartest::textBytes(
        std::string(1000, 'r')))}));
    return rartest::save(dir, "limit.rar", rartest::writeChecked(archive).bytes);
}

struct LimitCase {
    const char* name;
    std::string (*make)(const TempDir& dir); // the file's path
    Read read;
};

const LimitCase limitCases[] = {
    {"BMP", limitBmp, image},
    {"TGA", limitTga, image},
    {"PNG", limitPng, image},
    {"JPEG", limitJpeg, image},
    {"ZIP entry", limitZip, zipEntry},
    {"RAR entry", limitRar, rarEntry},
};

TEST(DecodeLimit, EveryReaderRefusesAResultPastItWithAMessage)
{
    TempDir dir;
    for (const LimitCase& c : limitCases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make(dir);
        const Outcome whole = runReader(dir, path, c.read, {});
        ASSERT_GT(whole.result, 0) << whole.run.out << whole.run.err;
        const std::string size = std::to_string(whole.result);
        const Outcome at = runReader(dir, path, c.read, {"--decode-limit", size});
        EXPECT_EQ(at.result, whole.result) << at.run.err;
        EXPECT_EQ(at.run.err.find("decode limit"), std::string::npos) << at.run.err;

        const std::string below = std::to_string(whole.result - 1);
        const Outcome past = runReader(dir, path, c.read, {"--decode-limit", below});
        EXPECT_EQ(past.result, -1) << past.run.out;
        EXPECT_EQ(past.run.exitStatus, 0);
        const std::string fileName = path.substr(path.find_last_of("/\\") + 1);
        EXPECT_NE(past.run.err.find(fileName), std::string::npos) << past.run.err;
        EXPECT_NE(past.run.err.find(size + " bytes once decoded"), std::string::npos) << past.run.err;
        EXPECT_NE(past.run.err.find("decode limit of " + below + " bytes"), std::string::npos) << past.run.err;
    }
}

} // namespace
