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
#include "tests/model/CompressedFixtures.h"
#include "tests/model/GltfWriter.h"
#include "tests/rar/RarTestEncoder.h"
#include "tests/rar/RarTestSupport.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/image/DdsFile.h"
#include "tests/image/KtxFile.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <meshoptimizer.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <limits>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang answers through __has_feature. The call stands in an inner test of its own because a
// compiler without __has_feature could not parse it on the same line as the defined() check.
#define HOSTILE_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
// GCC sets this macro instead. Either way the one name below raises the time limit and skips the
// two memory tests.
#define HOSTILE_UNDER_ASAN 1
#endif

using namespace demokit::internal;

namespace {

// The first count bytes, or the whole of bytes when it is shorter: the min keeps the end iterator
// inside the vector.
Bytes head(const Bytes& bytes, size_t count)
{
    return Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(count, bytes.size())));
}

// Writes the low 16 bits and drops the rest, which lets appendBE32 pass its whole value for the
// lower half: 0x12345678 gives 12 34 from the shifted call, then 56 78.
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
    // An indexed picture gets its full palette, 256 entries at 8 bits and 16 at 4 bits; at 24 and
    // 32 bits there is none. At 8 bits the pixels therefore start at 14 + 40 + 4 * 256 = 1078.
    const int entries = bits <= 8 ? 1 << bits : 0;
    const uint32_t dataOffset = 14 + 40 + 4 * entries;
    Bytes file{'B', 'M'};
    appendLE32(file, dataOffset + static_cast<uint32_t>(pixels.size()));
    appendLE32(file, 0);
    appendLE32(file, dataOffset);
    appendLE32(file, 40);
    appendLE32(file, static_cast<uint32_t>(width));
    // A negative height keeps its two's complement bits, which is how a BMP says that its rows run
    // from the top down: -20000 is stored as 0xFFFFB1E0.
    appendLE32(file, static_cast<uint32_t>(height));
    appendLE16(file, 1);
    appendLE16(file, static_cast<uint32_t>(bits));
    appendLE32(file, compression);
    // The rest of the information header. A zero in its count of colours used means the full
    // palette of 2^bits entries, which is what follows.
    for (int i = 0; i < 5; ++i)
        appendLE32(file, 0);
    for (int i = 0; i < entries; ++i)
        file.insert(file.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i),
                                 static_cast<unsigned char>(i), 0});
    return file + pixels;
}

// The measured case: one row of 700 million pixels in 1,082 bytes.
Bytes bmpRle8WideRow() { return bmpOf(700000000, 1, 8, 1, {255, 1, 0, 0, 0, 1}); }
// In RLE4 the second byte of a run holds two palette indices that alternate, here 1 and 2, over
// 255 pixels. Then 0, 0 ends the row and 0, 1 the picture, with almost 700 million pixels not
// given.
Bytes bmpRle4WideRow() { return bmpOf(700000000, 1, 4, 2, {255, 0x12, 0, 0, 0, 1}); }
// Ends at once: every pixel would be the zero fill.
Bytes bmpRle8Square() { return bmpOf(30000, 30000, 8, 1, {0, 1}); }
Bytes bmpRle8Deltas()
{
    // The code 0, 2, 255, 255 moves the position 255 to the right and 255 rows on without writing
    // a pixel. Sixty of them reach 15300, 15300, still inside 40000 x 20000, so no single move
    // gives a reason to stop; 0, 1 then ends the picture.
    Bytes codes;
    for (int i = 0; i < 60; ++i)
        codes.insert(codes.end(), {0, 2, 255, 255});
    return bmpOf(40000, 20000, 8, 1, codes + Bytes{0, 1});
}
// A row takes 60000 bytes, so the 400 bytes end after 133 pixels of the first one.
Bytes bmpRows24() { return bmpOf(20000, 20000, 24, 0, Bytes(400, 7)); }
// The negative height makes the first stored row the top one, so a reader places the rows by the
// other branch of its arithmetic.
Bytes bmpTopDown32() { return bmpOf(20000, -20000, 32, 0, Bytes(400, 7)); }

// ---- TGA

Bytes tgaOf(int type, int width, int height, int depth, const Bytes& data)
{
    // The header is 18 bytes: these 12, with the picture type at offset 2 and no identification
    // field or colour map, then width, height, depth and descriptor. The sizes are 16-bit fields,
    // so 65535 is the largest that can be claimed.
    Bytes file{0, 0, static_cast<unsigned char>(type), 0, 0, 0, 0, 0, 0, 0, 0, 0};
    appendLE16(file, static_cast<uint32_t>(width));
    appendLE16(file, static_cast<uint32_t>(height));
    file.insert(file.end(), {static_cast<unsigned char>(depth), 0});
    return file + data;
}

// A packet byte of 0xFF has the run bit set and a count of 127 + 1 = 128 pixels, followed by the
// one pixel to repeat. Fifty packets give 6400 pixels from 250 bytes, less than a tenth of the
// first row.
Bytes tgaRunLength()
{
    Bytes packets;
    for (int i = 0; i < 50; ++i)
        packets.insert(packets.end(), {0xFF, 1, 2, 3, 4});
    return tgaOf(10, 65535, 65535, 32, packets);
}
// Type 2 is uncompressed true colour: 300 bytes are 100 pixels of 3 bytes.
Bytes tgaUncompressed() { return tgaOf(2, 65535, 65535, 24, Bytes(300, 9)); }

// ---- PNG: IHDR, one IDAT of zlib data, IEND.

Bytes pngChunk(const char* type, const Bytes& data)
{
    // The length counts the data alone, while the checksum covers type and data. So the two are
    // joined first, the checksum is taken over them, and they are then slipped in before its four
    // bytes. With lengths and checksums right, the claimed size is what a reader has to judge.
    Bytes chunk;
    appendBE32(chunk, static_cast<uint32_t>(data.size()));
    const Bytes typed = Bytes(type, type + 4) + data;
    appendBE32(chunk, libdeflate_crc32(0, typed.data(), typed.size()));
    chunk.insert(chunk.end() - 4, typed.begin(), typed.end());
    return chunk;
}

// The bound makes the buffer large enough for any outcome of the compression, so the call cannot
// fail for want of room; the resize then cuts it to the bytes written.
Bytes zlibOf(const Bytes& raw)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(9);
    Bytes packed(libdeflate_zlib_compress_bound(compressor, raw.size()));
    packed.resize(libdeflate_zlib_compress(compressor, raw.data(), raw.size(), packed.data(), packed.size()));
    libdeflate_free_compressor(compressor);
    return packed;
}

// rawBytes counts the zeros before compression, filter bytes included. A zero filter byte means an
// unfiltered row, so the data is valid as far as it goes, and long runs of zeros shrink to a few
// hundred bytes.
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
// The first interlace pass takes one pixel in eight of one row in eight: 2500 RGB pixels and a
// filter byte, 7501 bytes a row. 200000 bytes hold 26 of its 2500 rows, so the data ends in the
// first of the seven passes.
Bytes pngInterlaced() { return pngOf(20000, 20000, 8, 2, 1, 200000); }
// At libpng's own size limit, one bit per pixel.
Bytes pngLargest() { return pngOf(1000000, 1000000, 1, 0, 0, 200000); }

// ---- JPEG: a small picture encoded by libjpeg, its frame header then
// made to claim another size.

void asIs(jpeg_compress_struct&) {}
// Progressive coding spreads the coefficients of a block over several scans, so a decoder has to
// keep coefficients for the whole picture between scans.
void progressive(jpeg_compress_struct& cinfo) { jpeg_simple_progression(&cinfo); }
void arithmetic(jpeg_compress_struct& cinfo)
{
    cinfo.arith_code = TRUE;
    // jpegOf has switched this on before it calls tune. It gathers statistics for Huffman tables,
    // which arithmetic coding does not use, so it has to be switched off again here.
    cinfo.optimize_coding = FALSE;
}
// Sequential, each component in a scan of its own.
void scanPerComponent(jpeg_compress_struct& cinfo)
{
    // Each entry is one component with coefficients 0 to 63 at full precision, so its blocks are
    // complete after one scan, yet no pixel is complete before the third. The array is static
    // because cinfo keeps a pointer to it after this function has returned.
    static const jpeg_scan_info scans[3] = {{1, {0}, 0, 63, 0, 0}, {1, {1}, 0, 63, 0, 0}, {1, {2}, 0, 63, 0, 0}};
    cinfo.scan_info = scans;
    cinfo.num_scans = 3;
}

// Encodes a size x size picture of 1, 3 or 4 components. The tune function adjusts the settings
// after libjpeg's defaults are in and before compression starts. An encoding error ends the test
// program, as that is what the standard error manager does.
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
    // The defaults depend on in_color_space, so that is set first, and they overwrite the coding
    // choices, so those are made afterwards.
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
    // jpeg_mem_dest allocated this buffer with malloc and leaves it to the caller, so it is freed
    // here, after its bytes have been copied.
    free(out);
    return bytes;
}

// The frame header rewritten to claim width x height.
Bytes claiming(Bytes jpeg, uint32_t width, uint32_t height)
{
    // Looks for the frame header from behind the two-byte start marker. After the marker come a
    // length of two bytes and the precision, so the height stands at offsets 5 and 6 and the width
    // at 7 and 8: 20000 is stored as 4E 20. The loop bound keeps those offsets inside the file.
    // The length of the file does not change.
    for (size_t at = 2; at + 9 < jpeg.size(); ++at) {
        // The frame kinds that jpegOf can produce: sequential and progressive, with Huffman or
        // arithmetic coding. Not every marker from C0 to CF is a frame header: C4 holds Huffman
        // tables and CC arithmetic conditioning.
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
// The size is rewritten first and the file cut afterwards, so what is left is the start of the
// larger claim, without an end marker.
Bytes jpegProgressiveCut() { return head(claiming(jpegOf(64, 1, progressive), 12000, 12000), 236); }
Bytes jpegArithmetic() { return claiming(jpegOf(8, 1, arithmetic), 20000, 20000); }
Bytes jpegScanPerComponent() { return claiming(jpegOf(16, 3, scanPerComponent), 12000, 12000); }
Bytes jpegCmyk() { return claiming(jpegOf(8, 4, asIs), 20000, 20000); }
// 990 copies of the last scan, which find no data of their own: each is a
// pass over the whole claimed picture.
Bytes emptyScans(uint32_t side)
{
    const Bytes whole = claiming(jpegOf(8, 1, progressive), side, side);
    // Finds the last start-of-scan marker. Coded data cannot be mistaken for one, because an FF
    // byte inside it is followed by a zero or by a restart marker.
    size_t last = 0;
    for (size_t at = 0; at + 1 < whole.size(); ++at)
        if (whole[at] == 0xFF && whole[at + 1] == 0xDA)
            last = at;
    // From the scan's marker up to the two-byte end marker. Tables defined earlier in the file
    // stay in force, so the copies need none of their own.
    const Bytes scan(whole.begin() + static_cast<std::ptrdiff_t>(last), whole.end() - 2);
    Bytes bytes = head(whole, whole.size() - 2);
    for (int i = 0; i < 990; ++i)
        bytes = bytes + scan;
    // The end marker, left out of both parts above, closes the file once.
    return bytes + Bytes{0xFF, 0xD9};
}

Bytes jpegEmptyScans() { return emptyScans(16000); }
// The same scans over a picture as large as the file's size lets through:
// the work, not the picture, is what is too much.
Bytes jpegEmptyScansAllowedPicture()
{
    // The side does not change the length of the file, as claiming overwrites bytes in place, so
    // the smallest picture serves to measure it.
    const size_t bytes = emptyScans(8).size();
    // The side is chosen so that the number of blocks is about 8 for each byte beyond the first
    // 300. A file of 10300 bytes would give the root of 80000, 282 blocks, and so a side of 2256
    // pixels.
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
    // Not computed from the data, so unpacked bytes would not match it except by chance.
    const uint32_t crc = 0x12345678;
    // The fields that the local header and the central directory have in common, written by one
    // function so that the two agree on the claim. The packed size is the true one; the unpacked
    // size is whatever the caller claims.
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
    // The central directory's offset equals the length of the local part, since that part begins
    // at the start of the file.
    appendLE32(end, static_cast<uint32_t>(local.size()));
    appendLE16(end, 0);
    return local + central + end;
}

Bytes zipHuge() { return zipOf(8, 0xFFFFFFF0u, rartest::randomBytes(200, 1)); }
// A stored entry is copied as it is, so its two sizes should be equal; here they are 200 and
// 2000000000.
Bytes zipStoredClaim() { return zipOf(0, 2000000000u, Bytes(200, 1)); }
// As much as 200 bytes of deflate data could ever give, which they do not.
Bytes zipAtTheRatio() { return zipOf(8, 200 * 1032, rartest::randomBytes(200, 2)); }

// ---- RAR

Bytes rarOf(char method, uint32_t unpackedSize, const Bytes& data)
{
    rartest::FileHeaderFields f;
    f.name = "claim.bin";
    // The method is the character itself, as RAR stores it: '0' (0x30) is stored and '3' (0x33) is
    // normal compression.
    f.method = static_cast<uint8_t>(method);
    f.packedSize = static_cast<uint32_t>(data.size());
    f.unpackedSize = unpackedSize;
    return rartest::archiveOf(rartest::fileHeader(f) + data);
}

Bytes rarStoredHuge() { return rarOf('0', 0xFFFFFFF0u, Bytes(100, 1)); }
// Random bytes instead of a packed stream: a decoder meets the claim of nearly 4 GiB first and
// then data that was not made by a packer.
Bytes rarPackedHuge() { return rarOf('3', 0xFFFFFFF0u, rartest::randomBytes(200, 3)); }
// 200 bytes are 1600 bits, and 260 bytes are claimed for each bit: 416000 in all. That is small
// enough to be plausible, so the decoder has to get through the data itself.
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
    // The second entry copies the first one's sizes and method, so both claim nearly 4 GiB. It
    // carries the name that rarEntry asks for.
    rartest::FileHeaderFields second = first;
    second.name = "claim.bin";
    // The entry's solid flag: its data goes on with the history of the entry before it. The 0x08
    // below marks the archive itself as solid.
    second.flags |= 0x10;
    return rartest::archiveOf(rartest::fileHeader(first) + data + rartest::fileHeader(second) + data, 0x08);
}


// ---- DDS: 128-byte headers (148 with the DXGI header) and what little
// data follows.

const uint32_t ddsMipmapCount = 0x20000, ddsDepth = 0x800000;
// ddsComplex joins the capability bits for a texture, for several surfaces and for mipmaps.
// ddsAllFaces has six bits, one for each side of a cube.
const uint32_t ddsComplex = 0x401008, ddsVolume = 0x200000, ddsAllFaces = 0xFC00;

DdsFields ddsRgba(uint32_t width, uint32_t height)
{
    DdsFields fields = uncompressedFields(32, width, height, 0xFF0000, 0xFF00, 0xFF, 0xFF000000);
    // Marks the pixels as having alpha, so that the mask 0xFF000000 counts and the format is true
    // RGBA.
    fields.pixelFlags |= 0x1;
    return fields;
}

// Takes its fields by value and returns the changed copy, so the calls below can be nested. The
// count is written as given, with no check against the picture's size.
DdsFields withMipmaps(DdsFields fields, uint32_t count)
{
    fields.flags |= ddsMipmapCount;
    fields.caps1 |= ddsComplex;
    fields.mipmaps = count;
    return fields;
}

// The measured cases: 2.07 GB and 1.40 GB before.
Bytes dds32BitHuge() { return ddsFile(ddsRgba(23000, 23000), {}); }
// DXT5 spends 16 bytes on a block of 4 x 4 pixels, so the top level alone would take 1 GiB packed
// and 4 GiB as RGBA. 65536 is 2^16, and 17 levels lead from there down to 1 pixel.
Bytes ddsDxt5Chain() { return ddsFile(withMipmaps(compressedFields("DXT5", 65536, 16384, 0), 17), Bytes(200, 5)); }
// Six faces of 16384 x 16384 RGBA (1 GiB each, the limit): 12.9 GB before.
Bytes ddsCubeAtTheLimit() { return ddsFile(cubeMapFields(ddsRgba(16384, 16384), ddsAllFaces), Bytes(200, 6)); }
Bytes ddsCubeDxt1()
{
    // No data follows at all. A face of 32768 x 32768 takes half a byte per pixel, 512 MiB packed
    // for its top level, and 16 levels make its chain complete.
    return ddsFile(cubeMapFields(withMipmaps(compressedFields("DXT1", 32768, 32768, 0), 16), ddsAllFaces), {});
}
// 2048 x 2048 x 64 RGBA: 1 GiB of voxels.
Bytes ddsVolumeHuge()
{
    DdsFields fields = ddsRgba(2048, 2048);
    fields.flags |= ddsDepth;
    fields.depth = 64;
    // The volume is declared in three places: the depth flag with its count, the bit for several
    // surfaces, and caps2.
    fields.caps1 |= 0x8;
    fields.caps2 = ddsVolume;
    return ddsFile(fields, Bytes(200, 7));
}
// The format stands in the extended header, and the code DX10 announces it. The dxgi values are
// format, dimension (3 for a 2D texture, 4 for a volume), flags and array size. A depth of 0
// leaves the depth flag off.
Bytes ddsDx10(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels, const DxgiFields& dxgi)
{
    DdsFields fields = withMipmaps(compressedFields("DX10", width, height, 0), levels);
    if (depth > 0) {
        fields.flags |= ddsDepth;
        fields.depth = depth;
    }
    return extendedDdsFile(fields, dxgi, Bytes(200, 8));
}
// BC1 (71), BC7 (98), RGBA16F (10), RGBA8 (28).
Bytes ddsArrayHuge() { return ddsDx10(1024, 1024, 0, 11, {71, 3, 0, 100000000}); }
// BC7 takes one byte per pixel, so the top level of one layer is 2^32 bytes. 2^32 - 1 such layers
// stay just below 2^64, and the mipmaps take the sum past it: a size computed in 64 bits would
// wrap round to something small.
Bytes ddsArrayOverflow() { return ddsDx10(65536, 65536, 0, 17, {98, 3, 0, 0xFFFFFFFFu}); }
Bytes ddsCubeArrayHuge() { return ddsDx10(4096, 4096, 0, 13, {71, 3, 0x4, 300000000}); }
Bytes ddsBc7Huge() { return ddsDx10(32768, 32768, 0, 16, {98, 3, 0, 1}); }
// Eight bytes per pixel make exactly 1 GiB: 2^14 * 2^13 * 2^3 = 2^30.
Bytes ddsHalfFloatHuge() { return ddsDx10(16384, 8192, 0, 1, {10, 3, 0, 1}); }
Bytes ddsDx10VolumeHuge() { return ddsDx10(2048, 2048, 64, 1, {28, 4, 0, 1}); }

// ---- KTX 1 and KTX2: the test writer's files, their sizes then claimed.

const uint32_t glRgba = 0x1908, glUnsignedByte = 0x1401, glRgba8 = 0x8058, glDxt1 = 0x83F0;
const uint32_t vkRgba8 = 37, vkBc1 = 131, vkBc7 = 145;

// Where the imageSize of the first level stands (no key/value data).
const size_t ktxFirstImageSize = 64;

Bytes ktxClaiming(KtxFields fields, uint32_t imageSize, size_t dataBytes)
{
    // The claims are set aside before the fields shrink to one pixel, one face and one level. The
    // writer then needs a single small block of data and makes a valid file, over which the claims
    // are stored.
    const uint32_t width = fields.width, height = fields.height, depth = fields.depth;
    const uint32_t elements = fields.arrayElements, faces = fields.faces, levels = fields.levels;
    fields.width = fields.height = 1;
    fields.depth = fields.arrayElements = 0;
    fields.faces = fields.levels = 1;
    // Compressed formats leave pixelBytes at 0 and get 8 bytes, the size of one BC1 block.
    Bytes file = ktxFile(fields, {Bytes(fields.pixelBytes ? fields.pixelBytes : 8, 1)});
    // Offsets in the 64-byte KTX header, which starts with 12 bytes of identifier. The words from
    // 36 on are width, height, depth, array elements, faces and mipmap levels.
    for (const auto& [at, value] : {std::pair<size_t, uint32_t>{36, width}, {40, height}, {44, depth},
                                    {48, elements}, {52, faces}, {56, levels}})
        storeLE32(&file[at], value);
    // Drops the writer's own pixels and keeps the header and the imageSize word, 68 bytes, so that
    // dataBytes alone decides how much data follows.
    file.resize(ktxFirstImageSize + 4);
    storeLE32(&file[ktxFirstImageSize], imageSize);
    return file + Bytes(dataBytes, 3);
}

KtxFields ktxRgba8(uint32_t width, uint32_t height)
{
    KtxFields fields;
    fields.glType = glUnsignedByte;
    fields.glFormat = glRgba;
    fields.glInternalFormat = glRgba8;
    fields.width = width;
    fields.height = height;
    // Also tells ktxClaiming how many bytes its one pixel needs.
    fields.pixelBytes = 4;
    return fields;
}

// 1 GiB of pixels, as the imageSize says too.
Bytes ktxRgbaHuge() { return ktxClaiming(ktxRgba8(16384, 16384), 1u << 30, 200); }
Bytes ktxVolumeHuge()
{
    // 1024 x 1024 x 256 pixels of 4 bytes are again 1 GiB, this time because of the depth.
    KtxFields fields = ktxRgba8(1024, 1024);
    fields.depth = 256;
    return ktxClaiming(fields, 1u << 30, 200);
}
Bytes ktxCubeArrayHuge()
{
    KtxFields fields;
    fields.glInternalFormat = glDxt1;
    fields.width = fields.height = 16384;
    // With six faces each, these elements make nearly 12.9 billion faces, more than 32 bits can
    // count. The 15 levels fit a side of 16384, so the chain itself is no reason to refuse.
    fields.arrayElements = 0x7FFFFFFF;
    fields.faces = 6;
    fields.levels = 15;
    return ktxClaiming(fields, 0xFFFFFFFFu, 200);
}
Bytes ktxKeyValueHuge()
{
    Bytes file = ktxClaiming(ktxRgba8(64, 64), 64 * 64 * 4, 200);
    // The length of the key/value data, which stands before the first level. A reader adds it to
    // the 64 bytes of the header: in 32 bits 64 + 0xFFFFFFF0 wraps round to 48, back inside the
    // header.
    storeLE32(&file[60], 0xFFFFFFF0u);
    return file;
}

// A KTX2 file of one small level whose index entry then claims the level
// of the header's size: uncompressed, stored bytes as they are.
Bytes ktx2Claiming(Ktx2Fields fields, const Bytes& level, uint64_t uncompressed, uint64_t stored = 0)
{
    // As in ktxClaiming, the claims are saved, a valid file of one pixel is written, and the
    // claims are stored over its header. KTX2 has its own offsets: width at 20, height at 24,
    // layers at 32, faces at 36 and levels at 40.
    const uint32_t width = fields.width, height = fields.height, layers = fields.layers;
    const uint32_t faces = fields.faces, levels = fields.levels;
    fields.width = fields.height = 1;
    fields.layers = 0;
    fields.faces = fields.levels = 1;
    Bytes file = ktx2File(fields, {level});
    for (const auto& [at, value] : {std::pair<size_t, uint32_t>{20, width}, {24, height}, {32, layers},
                                    {36, faces}, {40, levels}})
        storeLE32(&file[at], value);
    const size_t entry = ktx2LevelEntry(0);
    // A stored length of 0 keeps the true one from the writer, so a compressed frame can still be
    // found and only its unpacked size is false. The entry's numbers have 64 bits and are written
    // as two halves, the lower one first.
    if (stored) {
        storeLE32(&file[entry + 8], static_cast<uint32_t>(stored));
        storeLE32(&file[entry + 12], static_cast<uint32_t>(stored >> 32));
    }
    storeLE32(&file[entry + 16], static_cast<uint32_t>(uncompressed));
    storeLE32(&file[entry + 20], static_cast<uint32_t>(uncompressed >> 32));
    return file;
}

Ktx2Fields ktx2Of(uint32_t vkFormat, uint32_t width, uint32_t height, uint32_t scheme)
{
    Ktx2Fields fields;
    fields.vkFormat = vkFormat;
    fields.width = width;
    fields.height = height;
    fields.scheme = scheme;
    return fields;
}

// 1 GiB of RGBA pixels, the decode limit, from a Zstandard frame of 1000
// zero bytes.
Bytes ktx2ZstdHuge() { return ktx2Claiming(ktx2Of(vkRgba8, 16384, 16384, 2), Bytes(1000, 0), 1u << 30); }
// 100000 layers of 64 x 64 BC1 blocks: 200 MB from one small frame.
Bytes ktx2ZstdLayers()
{
    // 64 x 64 pixels are 16 x 16 blocks of 8 bytes, 2048 bytes a layer. The frame holds exactly
    // one layer of zeros, while the level claims 100000 of them.
    Ktx2Fields fields = ktx2Of(vkBc1, 64, 64, 2);
    fields.layers = 100000;
    return ktx2Claiming(fields, Bytes(2048, 0), uint64_t(2048) * 100000);
}
// Without supercompression the stored and the unpacked length have to agree, so both claim 1 GiB.
// What gives the file away is its end, after 64 bytes.
Bytes ktx2StoredHuge() { return ktx2Claiming(ktx2Of(vkRgba8, 16384, 16384, 0), Bytes(64, 1), 1u << 30, 1u << 30); }
Bytes ktx2CubeBc7()
{
    Ktx2Fields fields = ktx2Of(vkBc7, 8192, 8192, 2);
    fields.faces = 6;
    // BC7 takes one byte per pixel, so six faces of 64 MiB make 384 MiB, claimed for a frame of
    // 4096 zeros.
    return ktx2Claiming(fields, Bytes(4096, 0), uint64_t(8192) * 8192 * 6);
}

// ---- HDR: a resolution line and a few run-length scanlines.

Bytes hdrOf(const std::string& resolution, int scanlines, int width)
{
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n" + resolution + "\n";
    Bytes file(header.begin(), header.end());
    for (int s = 0; s < scanlines; ++s) {
        // A run-length scanline starts with 2, 2 and its width, high byte first. The four channels
        // follow one after the other as pairs of 128 + count and value. For 30000 pixels that is
        // 236 runs of 127 and one of 28 for each channel, so the scanline takes 4 + 4 * 474 = 1900
        // bytes.
        appendBE16(file, 0x0202);
        appendBE16(file, static_cast<uint32_t>(width));
        for (int c = 0; c < 4; ++c)
            for (int left = width; left > 0; left -= 127)
                file.insert(file.end(), {static_cast<unsigned char>(128 + std::min(left, 127)), 100});
    }
    return file;
}

Bytes hdrHuge() { return hdrOf("-Y 30000 +X 30000", 1, 30000); }
// The file ends after the resolution line. The width is far beyond the 32767 that a run-length
// scanline can state.
Bytes hdrWideFlat() { return hdrOf("-Y 1 +X 2000000000", 0, 0); }
// Eight pixels is the narrowest scanline that may use this run-length form. Ten of them take 12
// bytes each, against 2 billion claimed.
Bytes hdrTallRuns() { return hdrOf("-Y 2000000000 +X 8", 10, 8); }
// With X named first, a scanline of the file is a column of the picture, so a reader has to turn
// what it decodes.
Bytes hdrColumns() { return hdrOf("+X 30000 -Y 30000", 2, 30000); }

// ---- OBJ: a few lines of text.

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

const std::string triangleVertices = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";

// The corners go round the same three vertices, 1 2 3 1 2 3 and so on: valid indices, but a
// polygon of 300 corners without a proper outline.
Bytes objManyCorners()
{
    std::string face = "f";
    for (int i = 0; i < 300; ++i)
        face += " " + std::to_string(i % 3 + 1);
    return text(triangleVertices + face + "\n");
}
// Negative indices count back from the last vertex, so -1 is vertex 3. The first index is the
// smallest 32-bit integer, whose negation does not fit in 32 bits.
Bytes objNegativeIndices() { return text(triangleVertices + "f -2147483648 -2147483647 -1\n"); }
// The largest signed 32-bit value, then the largest unsigned one, which becomes -1 when narrowed
// to a signed int, and last a number that does not fit in 64 bits either.
Bytes objHugeIndices() { return text(triangleVertices + "f 2147483647 4294967295 99999999999999999999\n"); }
// Tag lines, which the parser turns into up to 8192 values of each kind.
Bytes objTags()
{
    // The triangle comes first, so the file also has an ordinary face. A tag line of 19 bytes asks
    // for 3 * 8192 = 24576 values, and 200 of them for about 4.9 million.
    std::string lines = triangleVertices + "f 1 2 3\n";
    for (int i = 0; i < 200; ++i)
        lines += "t c 8192/8192/8192\n";
    return text(lines);
}
// A 255-corner polygon whose every convex corner has another corner
// inside its ear: the slowest cut there is.
Bytes objComb()
{
    // 127 pairs of vertices, one on the base line and one above it at height 0.01 or 1 in turn,
    // make 254. The one below the line at 63, -1 is the 255th and closes the outline.
    std::string lines;
    for (int i = 0; i < 127; ++i)
        lines += "v " + std::to_string(i) + " 0 0\nv " + std::to_string(i) + ".5 " + (i % 2 ? "1" : "0.01") + " 0\n";
    lines += "v 63 -1 0\nf";
    for (int i = 1; i <= 255; ++i)
        lines += " " + std::to_string(i);
    return text(lines + "\n");
}

// ---- glTF and GLB: the test writer's documents, their counts and lengths
// then claimed.

gltftest::Writer triangleDocument()
{
    gltftest::Writer w;
    // Nine floats, 36 bytes. This is the first accessor and the first buffer view in the document,
    // and the functions below rely on finding both at index 0.
    const int positions = w.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    w.add("meshes", {{"primitives", gltftest::Json::array({{{"attributes", {{"POSITION", positions}}}}})}});
    w.add("nodes", {{"mesh", 0}});
    w.doc["scenes"] = gltftest::Json::array({{{"nodes", {0}}}});
    w.doc["scene"] = 0;
    return w;
}

Bytes gltfText(const gltftest::Writer& w) { return w.bytes(gltftest::Form::DataUri); }
Bytes glb(const gltftest::Writer& w) { return w.bytes(gltftest::Form::Binary); }

gltftest::Writer claimingPositions(uint64_t count)
{
    gltftest::Writer w = triangleDocument();
    // Changes the count alone: the buffer view and its 36 bytes stay as the writer made them, so
    // accessor and data no longer agree.
    w.doc["accessors"][0]["count"] = count;
    return w;
}

// 2^31 is one more than a signed 32-bit count can hold, and at 12 bytes a position it claims 24
// GiB.
Bytes gltfCount2To31() { return gltfText(claimingPositions(uint64_t(1) << 31)); }
// As many positions as the decode limit lets through.
Bytes gltfCountAtTheLimit() { return gltfText(claimingPositions((uint64_t(1) << 30) / 12)); }
// 2^30 / 12 rounds down to 89478485 positions, 1073741820 bytes, which is 4 below 1 GiB. The
// refusal therefore has to come from the size of the buffer.
Bytes glbCountAtTheLimit() { return glb(claimingPositions((uint64_t(1) << 30) / 12)); }
// Positions without a buffer view are zeros the file need not hold.
Bytes gltfCountWithoutView()
{
    gltftest::Writer w = claimingPositions((uint64_t(1) << 30) / 12);
    // Without a view there is no buffer to compare the count with: the format defines such values
    // as zeros.
    w.doc["accessors"][0].erase("bufferView");
    return gltfText(w);
}
Bytes gltfIndicesHuge()
{
    gltftest::Writer w = triangleDocument();
    const int indices = w.values({0, 1, 2}, gltftest::unsignedIntType, "SCALAR");
    // 2^28 indices of 4 bytes are 1 GiB. The positions stay honest, so the indices are the one
    // false claim in the document.
    w.doc["accessors"][indices]["count"] = (uint64_t(1) << 30) / 4;
    w.doc["meshes"][0]["primitives"][0]["indices"] = indices;
    return gltfText(w);
}
Bytes gltfBufferHuge()
{
    gltftest::Writer w = triangleDocument();
    // The finished text already has the buffer entry with its data URI, so the document is
    // written, parsed back, changed and written again.
    gltftest::Json doc = gltftest::Json::parse(gltfText(w));
    doc["buffers"][0]["byteLength"] = 0xFFFFFFF0u;
    // 240 bytes less than the buffer claims, so that the view's length agrees with the buffer's
    // and the data itself has to show the lie.
    doc["bufferViews"][0]["byteLength"] = 0xFFFFFF00u;
    const std::string dumped = doc.dump();
    return text(dumped);
}
Bytes gltfExternalBufferHuge()
{
    gltftest::Writer w = triangleDocument();
    gltftest::Json doc = gltftest::Json::parse(gltfText(w));
    // Replaces the entry as a whole, data URI included, by one that names a file which this test
    // does not write.
    doc["buffers"][0] = {{"byteLength", 0xFFFFFFF0u}, {"uri", "absent.bin"}};
    return text(doc.dump());
}
Bytes glbBufferHuge()
{
    gltftest::Writer w = triangleDocument();
    w.doc["buffers"] = gltftest::Json::array({{{"byteLength", 0xFFFFFFF0u}}});
    // A first buffer without a uri means the binary chunk, which holds the triangle's 36 bytes.
    // The JSON and the chunk are handed over directly, so the false length stands as it is.
    return gltftest::glbOf(w.doc.dump(), w.bin);
}
// The triangle's colour map, held in the buffer: a picture of the hostile
// kind above, which the reader decodes as it reads the file.
Bytes glbImageOf(const Bytes& picture, const std::string& mimeType)
{
    gltftest::Writer w = triangleDocument();
    const int map = w.texture(w.embeddedImage(picture, mimeType));
    w.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", map}}}}}});
    // Index 0 is the material just added, as triangleDocument makes none. The picture is reachable
    // from the mesh through material and texture, as in an ordinary model.
    w.doc["meshes"][0]["primitives"][0]["material"] = 0;
    return glb(w);
}
Bytes glbPngImage() { return glbImageOf(pngTwoRows(), "image/png"); }
Bytes glbJpegImage() { return glbImageOf(jpegBaseline(), "image/jpeg"); }
Bytes glbBmpImage() { return glbImageOf(bmpRle8WideRow(), "image/bmp"); }

// ---- Models that name one thing many times, and references that leave
// the model's folder: a file of a few kilobytes that names its parts, maps
// and libraries over and over must cost what the parts cost once.

// 100 nodes placing one mesh of 100 primitives that all draw one strip of
// 1020 triangles: 10.2 million triangles by reference, one mesh's worth of
// data.
gltftest::Writer instancedDocument()
{
    gltftest::Writer w;
    std::vector<float> strip;
    for (int i = 0; i < 1022; ++i)
        strip.insert(strip.end(), {static_cast<float>(i / 2), static_cast<float>(i % 2), 0});
    const int positions = w.floats(strip, "VEC3");
    gltftest::Json primitives = gltftest::Json::array();
    for (int i = 0; i < 100; ++i)
        primitives.push_back({{"attributes", {{"POSITION", positions}}}, {"mode", 5}});
    w.add("meshes", {{"primitives", primitives}});
    std::vector<int> roots;
    for (int i = 0; i < 100; ++i)
        roots.push_back(w.add("nodes", {{"mesh", 0}, {"translation", {0, 0, i}}}));
    w.doc["scenes"] = gltftest::Json::array({{{"nodes", roots}}});
    return w;
}
Bytes gltfInstanced() { return gltfText(instancedDocument()); }
Bytes glbInstanced() { return glb(instancedDocument()); }

// ---- Animations, skins and morph targets: damaged keys and influences,
// refused with a message or left out, and claims past the data.

// The triangle with a skin of two joints (nodes 1 and 2), JOINTS_0 and
// WEIGHTS_0, a morph target, and one animation channel per entry of
// channels, each with a sampler of its own.
struct KeyedChannel {
    std::vector<float> times;
    std::vector<float> values;
    const char* type;
    const char* path;
    const char* interpolation;
    int node;
};

gltftest::Writer animatedTriangle(const std::vector<KeyedChannel>& channels, const std::vector<double>& joints = {0, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 0})
{
    gltftest::Writer w;
    const int positions = w.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
    const int target = w.floats({0, 0, 0, 0, 1, 0, 0, 0, 0}, "VEC3");
    const int jointAccessor = w.values(joints, gltftest::unsignedByteType, "VEC4");
    const int weights = w.floats({1, 0, 0, 0, 1, 0, 0, 0, 0.5f, 0.5f, 0, 0}, "VEC4");
    w.add("meshes", {{"primitives", gltftest::Json::array({{{"attributes", {{"POSITION", positions}, {"JOINTS_0", jointAccessor}, {"WEIGHTS_0", weights}}},
                                                            {"targets", gltftest::Json::array({{{"POSITION", target}}})}}})},
                     {"weights", {0}}});
    w.add("nodes", {{"mesh", 0}, {"skin", 0}});
    w.add("nodes", {{"children", {2}}});
    w.add("nodes", {{"translation", {1, 0, 0}}});
    w.add("skins", {{"joints", {1, 2}}});
    w.doc["scenes"] = gltftest::Json::array({{{"nodes", {0, 1}}}});
    w.doc["scene"] = 0;
    gltftest::Json animation = {{"samplers", gltftest::Json::array()}, {"channels", gltftest::Json::array()}};
    for (const KeyedChannel& c : channels) {
        animation["samplers"].push_back({{"input", w.floats(c.times, "SCALAR")}, {"output", w.floats(c.values, c.type)},
                                         {"interpolation", c.interpolation}});
        animation["channels"].push_back({{"sampler", animation["samplers"].size() - 1}, {"target", {{"node", c.node}, {"path", c.path}}}});
    }
    w.add("animations", animation);
    return w;
}

const float notANumber = std::numeric_limits<float>::quiet_NaN();
// A sound channel beside each damaged one: the rest of the animation plays.
const KeyedChannel soundChannel = {{0, 1}, {0, 0, 0, 1, 0, 0}, "VEC3", "translation", "LINEAR", 2};

Bytes gltfKeysGoingBack() { return gltfText(animatedTriangle({soundChannel, {{0, 1, 0.5f}, {0, 0, 0, 1, 1, 1, 2, 2, 2}, "VEC3", "translation", "LINEAR", 1}})); }
Bytes gltfKeyTimeNotANumber() { return gltfText(animatedTriangle({soundChannel, {{0, notANumber}, {0, 0, 0, 1, 1, 1}, "VEC3", "scale", "STEP", 1}})); }
Bytes gltfKeyValueNotANumber() { return gltfText(animatedTriangle({soundChannel, {{0, 1}, {0, 0, 0, 1, 0, notANumber, 0, 1}, "VEC4", "rotation", "LINEAR", 1}})); }
Bytes gltfValuesShort() { return gltfText(animatedTriangle({soundChannel, {{0, 1, 2}, {0, 0, 0, 1, 1, 1}, "VEC3", "translation", "LINEAR", 1}})); }
// A cubic spline needs an in-tangent, a value and an out-tangent per key.
Bytes gltfSplineOneValuePerKey() { return gltfText(animatedTriangle({soundChannel, {{0, 1}, {0, 0, 0, 1, 1, 1}, "VEC3", "translation", "CUBICSPLINE", 1}})); }
Bytes gltfWeightsCountWrong() { return gltfText(animatedTriangle({soundChannel, {{0, 1}, {0, 1, 0, 1}, "SCALAR", "weights", "LINEAR", 0}})); }
Bytes gltfWeightsWithoutTargets() { return gltfText(animatedTriangle({soundChannel, {{0, 1}, {0, 1}, "SCALAR", "weights", "LINEAR", 1}})); }
Bytes gltfChannelOfNoNode() { return gltfText(animatedTriangle({soundChannel, {{0, 1}, {0, 0, 0, 1, 0, 0}, "VEC3", "translation", "LINEAR", 99}})); }
Bytes gltfJointsPastTheSkin() { return gltfText(animatedTriangle({soundChannel}, {0, 0, 0, 0, 200, 0, 0, 0, 1, 9, 0, 0})); }
Bytes gltfSkinOfNoNodes()
{
    gltftest::Writer w = animatedTriangle({soundChannel});
    w.doc["skins"][0]["joints"] = {1, 70000};
    return gltfText(w);
}
Bytes gltfFewBindMatrices()
{
    gltftest::Writer w = animatedTriangle({soundChannel});
    w.doc["skins"][0]["inverseBindMatrices"] = w.floats({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, "MAT4");
    return gltfText(w);
}
// Key times claiming 2^31 entries of a 16-byte view, and 100 million zero
// times without a view (not increasing).
Bytes gltfKeysClaimed()
{
    gltftest::Writer w = animatedTriangle({soundChannel, {{0, 1}, {0, 0, 0, 1, 1, 1}, "VEC3", "translation", "LINEAR", 1}});
    const int input = w.doc["animations"][0]["samplers"][1]["input"].get<int>();
    w.doc["accessors"][input]["count"] = uint64_t(1) << 31;
    return gltfText(w);
}
Bytes gltfZeroKeysWithoutView()
{
    gltftest::Writer w = animatedTriangle({soundChannel, {{0, 1}, {0, 0, 0, 1, 1, 1}, "VEC3", "translation", "LINEAR", 1}});
    const int input = w.doc["animations"][0]["samplers"][1]["input"].get<int>();
    w.doc["accessors"][input].erase("bufferView");
    w.doc["accessors"][input]["count"] = 100000000;
    return gltfText(w);
}
// 20000 channels naming one sampler of 100000 keys, sound or with its last
// key time not a number: one sampler's worth of work either way.
Bytes sharedSampler(bool damaged)
{
    std::vector<float> times(100000), values(300000, 0.5f);
    for (size_t i = 0; i < times.size(); ++i)
        times[i] = static_cast<float>(i) * 0.01f;
    if (damaged)
        times.back() = notANumber;
    gltftest::Writer w = animatedTriangle({{times, values, "VEC3", "translation", "LINEAR", 1}});
    for (int i = 0; i < 20000; ++i)
        w.doc["animations"][0]["channels"].push_back({{"sampler", 0}, {"target", {{"node", 1 + i % 2}, {"path", i % 3 ? "translation" : "scale"}}}});
    return glb(w);
}
Bytes glbChannelsSharingASampler() { return sharedSampler(false); }
Bytes glbChannelsSharingADamagedSampler() { return sharedSampler(true); }

// 1000 primitives, each one triangle of its own indices into one list of
// 10000 vertices: each holds the three it uses, not the whole list.
Bytes glbPrimitivesOfOneVertexList()
{
    gltftest::Writer w;
    const int count = 10000;
    std::vector<float> grid;
    for (int i = 0; i < count; ++i)
        grid.insert(grid.end(), {static_cast<float>(i % 100), static_cast<float>(i / 100), 0});
    const int positions = w.floats(grid, "VEC3");
    gltftest::Json primitives = gltftest::Json::array();
    for (int i = 0; i < 1000; ++i) {
        const double a = 9 * i;
        const int indices = w.values({a, a + 1, a + 100}, gltftest::unsignedShortType, "SCALAR");
        primitives.push_back({{"attributes", {{"POSITION", positions}}}, {"indices", indices}});
    }
    w.add("meshes", {{"primitives", primitives}});
    w.doc["scenes"] = gltftest::Json::array({{{"nodes", {w.add("nodes", {{"mesh", 0}})}}}});
    return glb(w);
}

Bytes smallJpeg() { return jpegOf(8, 3, asIs); }

// 64 images of one JPEG, each the colour map of a material of its own.
gltftest::Json sixtyFourImages(const std::string& uri)
{
    gltftest::Writer w = triangleDocument();
    for (int i = 0; i < 64; ++i) {
        const int image = w.add("images", {{"uri", uri}});
        const int texture = w.add("textures", {{"source", image}});
        w.add("materials", {{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", texture}}}}}});
    }
    w.doc["meshes"][0]["primitives"][0]["material"] = 63;
    return gltftest::Json::parse(gltfText(w));
}
Bytes gltfImagesInDataUris()
{
    return text(sixtyFourImages("data:image/jpeg;base64," + gltftest::base64(smallJpeg())).dump());
}
Bytes gltfImagesOfOneFile() { return text(sixtyFourImages("one.jpg").dump()); }
void besideOneJpeg(const TempDir& dir) { dir.write("one.jpg", smallJpeg()); }

// 300 objects whose material's maps all name one JPEG.
Bytes objObjectsSharingAMap()
{
    std::string lines = "mtllib shared.mtl\n" + triangleVertices;
    for (int i = 0; i < 300; ++i)
        lines += "o part" + std::to_string(i) + "\nusemtl m" + std::to_string(i % 30) + "\nf 1 2 3\n";
    return text(lines);
}
void besideSharedMaps(const TempDir& dir)
{
    std::string mtl;
    for (int i = 0; i < 30; ++i)
        mtl += "newmtl m" + std::to_string(i) + "\nmap_Kd one.jpg\nmap_Ks ./one.jpg\nbump sub/../one.jpg\n";
    dir.write("shared.mtl", mtl);
    besideOneJpeg(dir);
}

// The model as its own material library, 333 times.
Bytes objNamingItself()
{
    std::string lines = triangleVertices + "f 1 2 3\n";
    for (int i = 0; i < 333; ++i)
        lines += "mtllib itself.obj\n";
    return text(lines);
}

// 20 lines naming one library of 4 MB.
Bytes objOneLibraryTwentyTimes()
{
    std::string lines;
    for (int i = 0; i < 20; ++i)
        lines += "mtllib large.mtl\n";
    return text(lines + triangleVertices + "usemtl last\nf 1 2 3\n");
}
void besideLargeLibrary(const TempDir& dir)
{
    std::string mtl;
    for (int i = 0; mtl.size() < (4u << 20); ++i)
        mtl += "newmtl m" + std::to_string(i) + "\nKd 0.5 0.5 0.5\nNs 10\n";
    dir.write("large.mtl", mtl + "newmtl last\nKd 1 0 0\n");
}

// 20,000 objects of one face each: linear work, not one pass over the
// parts so far for each new one.
Bytes objManyObjects()
{
    std::string lines = triangleVertices;
    for (int i = 0; i < 20000; ++i)
        lines += "o o" + std::to_string(i) + "\nf 1 2 3\n";
    return text(lines);
}

// References out of the model's folder, to a file of 100 MB beside it:
// refused without being read.
void besideLargeFileAbove(const TempDir& dir) { dir.write("large.bin", Bytes(100u << 20, 7)); }
Bytes gltfBufferAbove()
{
    gltftest::Writer w = triangleDocument();
    gltftest::Json doc = gltftest::Json::parse(gltfText(w));
    doc["buffers"][0] = {{"byteLength", 100u << 20}, {"uri", "../large.bin"}};
    return text(doc.dump());
}
Bytes gltfImageAbove() { return text(sixtyFourImages("../large.bin").dump()); }
Bytes objLibraryAbove() { return text("mtllib ../large.bin\nmtllib ../../large.bin\n" + triangleVertices + "f 1 2 3\n"); }

// Models inside archives: their references resolve inside the archive.
void zipOfInstancedModel(const TempDir& dir)
{
    const Bytes model = gltfInstanced();
    zipWithTool(dir, "models.zip", {{"inside/instanced.gltf", std::string(model.begin(), model.end())}});
}
void rarOfModelNamingItself(const TempDir& dir)
{
    rartest::Archive archive;
    archive.entries.push_back(rartest::packedFile("inside\\itself.obj", {rartest::lzData(objNamingItself())}));
    rartest::save(dir, "models.rar", rartest::writeChecked(archive).bytes);
}
Bytes unused() { return text("not read: the model is in the archive\n"); }

// The chunk lengths of a valid file rewritten: the JSON's, the binary
// chunk's, the whole file's.
Bytes glbLength(size_t at, uint32_t value)
{
    Bytes file = glb(triangleDocument());
    // The offsets passed in are those of the GLB layout: 8 is the length of the whole file and 12
    // the length of the JSON chunk, whose text starts at 20.
    storeLE32(&file[at], value);
    return file;
}
Bytes glbJsonChunkHuge() { return glbLength(12, 0xFFFFFFF0u); }
Bytes glbTotalHuge() { return glbLength(8, 0xFFFFFFF0u); }
Bytes glbBinChunkHuge()
{
    Bytes file = glb(triangleDocument());
    // The binary chunk begins where the JSON text ends, at 20 plus the JSON length, and its first
    // word is its own length. With 400 bytes of JSON that word stands at 420.
    storeLE32(&file[20 + loadLE32(&file[12])], 0xFFFFFFF0u);
    return file;
}

// ---- Compressed glTF geometry: real streams, made by meshoptimizer's and
// Draco's encoders, under counts they cannot hold.

gltftest::MeshData triangleMesh()
{
    return {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {}, {}, {0, 1, 2}};
}

// w's document with a node placing one primitive.
gltftest::Writer& placing(gltftest::Writer& w, const gltftest::Json& primitive)
{
    w.add("meshes", {{"primitives", gltftest::Json::array({primitive})}});
    w.add("nodes", {{"mesh", 0}});
    w.doc["scenes"] = gltftest::Json::array({{{"nodes", {0}}}});
    return w;
}

gltftest::Writer meshoptTriangle(uint64_t count)
{
    const std::vector<float> positions = triangleMesh().positions;
    Bytes stream(meshopt_encodeVertexBufferBound(3, 12));
    stream.resize(meshopt_encodeVertexBuffer(stream.data(), stream.size(), positions.data(), 3, 12));
    gltftest::Writer w;
    const int view = gltftest::meshoptView(w, stream, count, 12, "ATTRIBUTES");
    const int accessor = w.accessor(view, 0, gltftest::floatType, count, "VEC3");
    return placing(w, {{"attributes", {{"POSITION", accessor}}}});
}
Bytes glbMeshoptCountHuge() { return gltftest::meshoptGlb(meshoptTriangle(uint64_t(1) << 28)); }
// The fallback buffer is never read, whatever it claims.
Bytes glbMeshoptFallbackHuge()
{
    Bytes bin;
    gltftest::Json doc = gltftest::jsonOf(gltftest::meshoptGlb(meshoptTriangle(3)), &bin);
    doc["buffers"][1]["byteLength"] = 0xFFFFFFF0u;
    return gltftest::glbOf(doc.dump(), bin);
}
Bytes glbDracoCountHuge()
{
    gltftest::Writer w;
    const gltftest::Json primitive = gltftest::dracoPrimitive(w, triangleMesh(), gltftest::DracoSettings{11, 0, 0, false});
    for (gltftest::Json& accessor : w.doc["accessors"])
        accessor["count"] = uint64_t(1) << 31;
    return glb(placing(w, primitive));
}
// A sequential Draco mesh's face count, its first field, rewritten to
// 2^32 - 1 (a five-byte varint).
Bytes glbDracoFacesHuge()
{
    gltftest::DracoMesh encoded = gltftest::encodeDraco(triangleMesh(), {11, 0, 0, true});
    const size_t faces = 11; // after "DRACO", the version, the kind, the method and the flags
    encoded.bytes.erase(encoded.bytes.begin() + faces);
    encoded.bytes.insert(encoded.bytes.begin() + faces, {0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    gltftest::Writer w;
    const gltftest::Json primitive = gltftest::dracoPrimitive(w, triangleMesh(), encoded);
    return glb(placing(w, primitive));
}

// ---- The table

// How the child reads the file: hostile_read's reader and, inside an
// archive, the entry.
struct Read {
    const char* reader;
    // Empty for a file that is not an archive, and still passed to the child as the last argument.
    const char* entry;
};
const Read image = {"image", ""};
const Read zipEntry = {"zip", "claim.bin"};
const Read rarEntry = {"rar", "claim.bin"};
const Read cube = {"cube", ""};
const Read volume = {"volume", ""};
const Read model = {"model", ""};
const Read zipModel = {"zipmodel", "inside/instanced.gltf"};
const Read rarModel = {"rarmodel", "inside/itself.obj"};
// Read, then played: every animation sampled, blended and bounded, every
// skinned or morphed part deformed.
const Read animated = {"animated", ""};

struct HostileCase {
    std::string name;
    std::string fileName; // its extension picks the decoder
    std::function<Bytes()> write;
    Read read;
    // Files the row's file names, written beside it first.
    std::function<void(const TempDir&)> beside = nullptr;
    // Words the reader's messages must hold (a refusal or what was left out).
    const char* says = nullptr;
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
    {"DDS 32-bit, 23000 x 23000", "rgba.dds", dds32BitHuge, image},
    {"DDS DXT5, 65536 x 16384 with its mipmap chain", "chain.dds", ddsDxt5Chain, image},
    {"DDS cube map of 16384 x 16384 RGBA faces", "cube.dds", ddsCubeAtTheLimit, image},
    {"DDS cube map of 16384 x 16384 RGBA, as faces", "faces.dds", ddsCubeAtTheLimit, cube},
    {"DDS DXT1 cube map 32768 x 32768, as faces", "dxt1faces.dds", ddsCubeDxt1, cube},
    {"DDS volume 2048 x 2048 x 64", "volume.dds", ddsVolumeHuge, volume},
    {"DDS volume 2048 x 2048 x 64 as an image", "slices.dds", ddsVolumeHuge, image},
    {"DDS DX10 BC1 array of 100 million layers", "array.dds", ddsArrayHuge, image},
    {"DDS DX10 BC7 array of 2^32 - 1 layers", "overflow.dds", ddsArrayOverflow, image},
    {"DDS DX10 array of 300 million cube maps", "cubes.dds", ddsCubeArrayHuge, image},
    {"DDS DX10 BC7 32768 x 32768 with its mipmaps", "bc7.dds", ddsBc7Huge, image},
    {"DDS DX10 RGBA16F 16384 x 8192", "half.dds", ddsHalfFloatHuge, image},
    {"DDS DX10 RGBA8 volume 2048 x 2048 x 64", "dx10volume.dds", ddsDx10VolumeHuge, image},
    {"KTX RGBA8 16384 x 16384 with 200 bytes", "rgba.ktx", ktxRgbaHuge, image},
    {"KTX volume 1024 x 1024 x 256", "volume.ktx", ktxVolumeHuge, image},
    {"KTX BC1 cube array of 2^31 - 1 elements", "cubes.ktx", ktxCubeArrayHuge, image},
    {"KTX key/value data claiming 4 GiB", "keys.ktx", ktxKeyValueHuge, image},
    {"KTX2 Zstandard level claiming 1 GiB", "zstd.ktx2", ktx2ZstdHuge, image},
    {"KTX2 Zstandard, 100000 BC1 layers", "layers.ktx2", ktx2ZstdLayers, image},
    {"KTX2 uncompressed level claiming 1 GiB", "stored.ktx2", ktx2StoredHuge, image},
    {"KTX2 Zstandard BC7 cube map 8192 x 8192", "cube.ktx2", ktx2CubeBc7, image},
    {"HDR 30000 x 30000, one run-length scanline", "runs.hdr", hdrHuge, image},
    {"HDR one scanline of 2 billion pixels", "wide.hdr", hdrWideFlat, image},
    {"HDR 2 billion scanlines of 8 pixels", "tall.hdr", hdrTallRuns, image},
    {"HDR 30000 x 30000 in columns", "columns.hdr", hdrColumns, image},
    {"OBJ face of 300 corners", "corners.obj", objManyCorners, model},
    {"OBJ face of huge negative indices", "negative.obj", objNegativeIndices, model},
    {"OBJ face of huge indices", "huge.obj", objHugeIndices, model},
    {"OBJ 200 tag lines of 8192 values each", "tags.obj", objTags, model},
    {"OBJ comb of 255 corners", "comb.obj", objComb, model},
    {"glTF accessor count 2^31, a 36-byte buffer", "count.gltf", gltfCount2To31, model},
    {"glTF accessor count at the limit, a 36-byte buffer", "limit.gltf", gltfCountAtTheLimit, model},
    {"glTF accessor of 89 million zero positions", "zeros.gltf", gltfCountWithoutView, model},
    {"glTF index accessor of 1 GiB, a tiny buffer", "indices.gltf", gltfIndicesHuge, model},
    {"glTF data: buffer claiming 4 GB", "buffer.gltf", gltfBufferHuge, model},
    {"glTF external buffer claiming 4 GB", "external.gltf", gltfExternalBufferHuge, model},
    {"GLB accessor count at the limit", "limit.glb", glbCountAtTheLimit, model},
    {"GLB buffer claiming 4 GB of a 36-byte chunk", "buffer.glb", glbBufferHuge, model},
    {"GLB JSON chunk claiming 4 GB", "json.glb", glbJsonChunkHuge, model},
    {"GLB binary chunk claiming 4 GB", "bin.glb", glbBinChunkHuge, model},
    {"GLB total length claiming 4 GB", "total.glb", glbTotalHuge, model},
    {"GLB holding a PNG of 20000 x 20000", "png.glb", glbPngImage, model},
    {"GLB holding a JPEG of 20000 x 20000", "jpeg.glb", glbJpegImage, model},
    {"GLB holding a BMP row of 700 million pixels", "bmp.glb", glbBmpImage, model},
    {"GLB meshopt view of 2^28 positions from 40 bytes", "meshopt.glb", glbMeshoptCountHuge, model},
    {"GLB meshopt fallback buffer claiming 4 GB", "fallback.glb", glbMeshoptFallbackHuge, model},
    {"GLB Draco accessors of 2^31 points", "dracocount.glb", glbDracoCountHuge, model},
    {"GLB Draco mesh claiming 2^32 - 1 faces", "dracofaces.glb", glbDracoFacesHuge, model},
    {"glTF of 10.2 million triangles by reference", "instanced.gltf", gltfInstanced, model},
    {"GLB of 10.2 million triangles by reference", "instanced.glb", glbInstanced, model},
    {"GLB of 1000 one-triangle primitives of one vertex list", "shared.glb", glbPrimitivesOfOneVertexList, model},
    {"glTF of 64 data: URI images of one JPEG", "images.gltf", gltfImagesInDataUris, model},
    {"glTF of 64 images naming one JPEG file", "files.gltf", gltfImagesOfOneFile, model, besideOneJpeg},
    {"OBJ of 300 objects sharing one JPEG map", "shared.obj", objObjectsSharingAMap, model, besideSharedMaps},
    {"OBJ naming itself 333 times as its library", "itself.obj", objNamingItself, model},
    {"OBJ naming a 4 MB library 20 times", "twenty.obj", objOneLibraryTwentyTimes, model, besideLargeLibrary},
    {"OBJ of 20000 one-face objects", "objects.obj", objManyObjects, model},
    {"glTF buffer in the folder above", "sub/above.gltf", gltfBufferAbove, model, besideLargeFileAbove},
    {"glTF images in the folder above", "sub/images.gltf", gltfImageAbove, model, besideLargeFileAbove},
    {"OBJ libraries in the folders above", "sub/above.obj", objLibraryAbove, model, besideLargeFileAbove},
    {"ZIP holding the glTF of 10.2 million triangles", "unused.txt", unused, zipModel, zipOfInstancedModel},
    {"RAR holding the OBJ naming itself", "unused.txt", unused, rarModel, rarOfModelNamingItself},
    {"glTF animation keys going back in time", "back.gltf", gltfKeysGoingBack, animated, nullptr,
     "animation 0 channel 1 is left out: its times do not increase"},
    {"glTF animation key time not a number", "nantime.gltf", gltfKeyTimeNotANumber, animated, nullptr,
     "channel 1 is left out: its times do not increase"},
    {"glTF animation key value not a number", "nanvalue.gltf", gltfKeyValueNotANumber, animated, nullptr,
     "channel 1 is left out: a value is not finite"},
    {"glTF animation of 3 times and 2 values", "short.gltf", gltfValuesShort, animated, nullptr,
     "channel 1 is left out: its values do not match its times"},
    {"glTF cubic spline of one value per key", "spline.gltf", gltfSplineOneValuePerKey, animated, nullptr,
     "channel 1 is left out: its values do not match its times"},
    {"glTF weights of 2 targets for a mesh of 1", "weights.gltf", gltfWeightsCountWrong, animated, nullptr,
     "channel 1 is left out: its values do not match its times"},
    {"glTF weights for a node without targets", "notargets.gltf", gltfWeightsWithoutTargets, animated, nullptr,
     "channel 1 is left out: its node's mesh has no morph targets"},
    {"glTF channel naming node 99 of 3", "nonode.gltf", gltfChannelOfNoNode, animated, nullptr,
     "channel 1 is left out: it names no such node"},
    {"glTF joints 200 and 9 of a skin of 2", "joints.gltf", gltfJointsPastTheSkin, animated, nullptr,
     "2 joint influences name a joint its skin lacks"},
    {"glTF skin naming node 70000 of 3", "skin.gltf", gltfSkinOfNoNodes, animated, nullptr,
     "skin 0 names joints or matrices the file lacks"},
    {"glTF skin of 2 joints and 1 bind matrix", "bind.gltf", gltfFewBindMatrices, animated, nullptr,
     "skin 0 names joints or matrices the file lacks"},
    {"glTF key times claiming 2^31 of 8 bytes", "keys.gltf", gltfKeysClaimed, animated},
    {"glTF 100 million zero key times without a view", "zerokeys.gltf", gltfZeroKeysWithoutView, animated},
    {"GLB 20000 channels sharing 100000 keys", "channels.glb", glbChannelsSharingASampler, animated},
    {"GLB 20000 channels sharing damaged keys", "damagedkeys.glb", glbChannelsSharingADamagedSampler, animated, nullptr,
     "its times do not increase"},
};

// The table, and the DDS decoder's own hostile files (its test checks their
// refusals' words), read as that test reads them.
std::vector<HostileCase> allHostileCases()
{
    std::vector<HostileCase> cases(std::begin(hostileCases), std::end(hostileCases));
    int number = 0;
    for (DdsHostileFile& f : ddsHostileFiles()) {
        const Read read = f.reading == DdsReading::cubeMap ? cube : f.reading == DdsReading::volume ? volume : image;
        // The lambda takes the bytes over, so they outlive the loop, and returns a copy, so the
        // case can be written more than once. The number gives each file a name of its own.
        cases.push_back({std::string("DDS decoder's ") + f.name, "decoder" + std::to_string(++number) + ".dds",
                         [bytes = std::move(f.file)] { return bytes; }, read});
    }
    return cases;
}

// A result this small is harmless whatever the file claimed.
const long long smallResult = 8 << 20;
// In KiB, the unit of both memory figures in Outcome.
const long peakLimitKiB = 64 * 1024;
// Less than the 1 GiB that many of the files claim, so reserving such a claim in one piece fails
// even if the memory is not touched.
const long addressSpaceMiB = 512;
#ifdef HOSTILE_UNDER_ASAN
// AddressSanitizer checks memory accesses as the program runs and slows it down, hence the longer
// limit.
const double secondsLimit = 30;
#else
const double secondsLimit = 5;
#endif

// What one run of the child gave. The defaults for result and reservedKiB mean unknown and stay
// when the child's output has no such line.
struct Outcome {
    ProcessResult run;
    double seconds = 0;
    long long result = -2; // -1 for "null", -2 when no result line came
    long reservedKiB = -1;  // the growth of the child's peak of mapped memory while it read, where known
    size_t fileBytes = 0;
};

Outcome runReader(const TempDir& dir, const std::string& path, const Read& read,
                  const std::vector<std::string>& flags)
{
    std::vector<std::string> argv = {HOSTILE_READ};
    argv.insert(argv.end(), flags.begin(), flags.end());
    // The order in which the child takes its arguments: flags first, then reader, path and entry.
    argv.insert(argv.end(), {read.reader, path, read.entry});
    ProcessOptions options;
    options.workingDir = dir.path();
    // Four times the limit under test, 20 seconds instead of 5, so a child that is only too slow
    // can still finish and be reported with its real time.
    options.timeoutSeconds = secondsLimit * 4;
    Outcome outcome;
    const auto start = std::chrono::steady_clock::now();
    outcome.run = runProcess(argv, options);
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The last occurrence counts, so the same word earlier in the output does no harm. The 7 skips
    // "result " and the 9 below skips "reserved ".
    const size_t at = outcome.run.out.rfind("result ");
    if (at != std::string::npos) {
        const std::string value = outcome.run.out.substr(at + 7);
        // "null" becomes -1, which keeps a refusal apart from an empty result of 0. For a number,
        // atoll stops at the first character that is not a digit.
        outcome.result = value.compare(0, 4, "null") == 0 ? -1 : std::atoll(value.c_str());
    }
    const size_t reserved = outcome.run.out.rfind("reserved ");
    if (reserved != std::string::npos)
        outcome.reservedKiB = std::atol(outcome.run.out.c_str() + reserved + 9);
    return outcome;
}

// The row's file written into dir and read in a child, with its address
// space limited to that many MiB unless 0.
Outcome readInChild(const TempDir& dir, const HostileCase& c, long addressSpace)
{
    const Bytes bytes = c.write();
    if (c.beside)
        c.beside(dir);
    std::vector<std::string> flags;
    if (addressSpace)
        flags = {"--address-space-mib", std::to_string(addressSpace)};
    Outcome outcome = runReader(dir, dir.write(c.fileName, bytes), c.read, flags);
    outcome.fileBytes = bytes.size();
    return outcome;
}

void expectHarmless(const HostileCase& c, const Outcome& o)
{
    if (c.says) {
        EXPECT_NE(o.run.err.find(c.says), std::string::npos) << o.run.err;
    }
    EXPECT_EQ(o.run.signal, 0) << o.run.err;
    EXPECT_EQ(o.run.exitStatus, 0) << o.run.err;
    EXPECT_NE(o.result, -2) << o.run.out << o.run.err;
    EXPECT_LE(o.result, smallResult);
    EXPECT_LT(o.seconds, secondsLimit);
    printf("%-50s %6zu bytes %8ld KiB %8ld KiB mapped %7.3f s  result %lld\n", c.name.c_str(), o.fileBytes,
           o.run.peakResidentKiB, o.reservedKiB, o.seconds, o.result);
}

TEST(HostileInput, EveryFileEndsQuicklyWithNoResultOrASmallOne)
{
    TempDir dir;
    for (const HostileCase& c : allHostileCases()) {
        SCOPED_TRACE(c.name);
        // 0 means no limit on the address space: here the outcome and the time count.
        expectHarmless(c, readInChild(dir, c, 0));
    }
}

TEST(HostileInput, PeakResidentMemoryStaysBelow64MiB)
{
#ifdef _WIN32
    // GTEST_SKIP returns from the test, so the loop below is still compiled here but does not run.
    GTEST_SKIP() << "under Wine the child is measured from the Unix side, Wine's own memory included";
#elif defined(HOSTILE_UNDER_ASAN)
    GTEST_SKIP() << "AddressSanitizer's shadow memory and quarantine count in the child's resident memory";
#endif
    TempDir dir;
    for (const HostileCase& c : allHostileCases()) {
        SCOPED_TRACE(c.name);
        const Outcome o = readInChild(dir, c, 0);
        expectHarmless(c, o);
        // A peak of 0 would mean that nothing was measured, and it would pass the upper bound
        // unnoticed.
        EXPECT_GT(o.run.peakResidentKiB, 0);
        EXPECT_LT(o.run.peakResidentKiB, peakLimitKiB);
        // Memory reserved and left untouched stays out of the resident
        // count; where the system says how much was mapped, that is held
        // to the same bound.
        EXPECT_LT(o.reservedKiB, peakLimitKiB);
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
    for (const HostileCase& c : allHostileCases()) {
        SCOPED_TRACE(c.name);
        // expectHarmless asks for exit status 0 and a result line here too, so an allocation that
        // fails has to end as a refusal inside the child and not as a crash.
        expectHarmless(c, readInChild(dir, c, addressSpaceMiB));
    }
}

// ---- The decode limit: files of every reader made by real tools, or by
// the test writers of the readers' own tests (the RAR writer, which unar
// checks; the KTX writers; the glTF writer, which assimp checks), whose
// results the limit just passes or just holds.

std::string magick(const TempDir& dir, const std::string& name)
{
    // ImageMagick picks the format by the name's extension, so one function serves several
    // readers. If the tool fails, the path is returned all the same, and the test then stops at
    // its first reading.
    const std::string path = dir.file(name);
    const ProcessResult made = runProcess({"convert", "-size", "16x8", "gradient:red-blue", path});
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    return path;
}

std::string limitBmp(const TempDir& dir) { return magick(dir, "limit.bmp"); }
std::string limitHdr(const TempDir& dir) { return magick(dir, "limit.hdr"); }
std::string limitKtx(const TempDir& dir)
{
    return dir.write("limit.ktx", ktxFile(ktxRgba8(16, 8), {patternBytes(16 * 8 * 4, 1)}));
}
std::string limitKtx2(const TempDir& dir)
{
    return dir.write("limit.ktx2", ktx2File(ktx2Of(vkRgba8, 16, 8, 2), {patternBytes(16 * 8 * 4, 2)}));
}
std::string limitObj(const TempDir& dir)
{
    return dir.write("limit.obj", text("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nf 1 2 3 4\n"));
}
std::string limitGltf(const TempDir& dir) { return dir.write("limit.gltf", gltfText(triangleDocument())); }
std::string limitGlb(const TempDir& dir) { return dir.write("limit.glb", glb(triangleDocument())); }
std::string limitMeshopt(const TempDir& dir)
{
    const std::string packed = dir.file("limit-meshopt.glb");
    EXPECT_EQ(gltftest::runGltfpack(limitGltf(dir), packed, {"-c"}), "");
    return packed;
}
std::string limitDraco(const TempDir& dir)
{
    gltftest::Writer w;
    const gltftest::Json primitive = gltftest::dracoPrimitive(w, triangleMesh(), gltftest::DracoSettings{});
    return dir.write("limit-draco.glb", glb(placing(w, primitive)));
}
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
    // A function and not a path, because the file can be made only once the test has its
    // directory.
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
    {"HDR", limitHdr, image},
    {"KTX", limitKtx, image},
    {"KTX2", limitKtx2, image},
    {"OBJ", limitObj, model},
    {"glTF", limitGltf, model},
    {"GLB", limitGlb, model},
    {"GLB with meshopt compression", limitMeshopt, model},
    {"GLB with Draco compression", limitDraco, model},
};

TEST(DecodeLimit, EveryReaderRefusesAResultPastItWithAMessage)
{
    // Each file is read three times: without the flag to learn its decoded size, with exactly that
    // size as the limit, and with one byte less. A result of 1000 bytes is thus accepted at 1000
    // and refused at 999, and no size has to be written down here.
    TempDir dir;
    for (const LimitCase& c : limitCases) {
        SCOPED_TRACE(c.name);
        const std::string path = c.make(dir);
        const Outcome whole = runReader(dir, path, c.read, {});
        // An ASSERT, because both limits below are derived from this result and would mean nothing
        // without it. It ends the whole test, so later readers are not tried.
        ASSERT_GT(whole.result, 0) << whole.run.out << whole.run.err;
        const std::string size = std::to_string(whole.result);
        const Outcome at = runReader(dir, path, c.read, {"--decode-limit", size});
        EXPECT_EQ(at.result, whole.result) << at.run.err;
        EXPECT_EQ(at.run.err.find("decode limit"), std::string::npos) << at.run.err;

        const std::string below = std::to_string(whole.result - 1);
        const Outcome past = runReader(dir, path, c.read, {"--decode-limit", below});
        EXPECT_EQ(past.result, -1) << past.run.out;
        // A refusal is an ordinary outcome for the child: it reports null and still exits with 0.
        EXPECT_EQ(past.run.exitStatus, 0);
        // Takes what follows the last separator of either kind. If there were none, npos + 1 would
        // be 0 and the whole path would be kept.
        const std::string fileName = path.substr(path.find_last_of("/\\") + 1);
        EXPECT_NE(past.run.err.find(fileName), std::string::npos) << past.run.err;
        // The message has to give the true decoded size as well as the limit, so the reader must
        // know the full size at the moment it refuses.
        EXPECT_NE(past.run.err.find(size + " bytes once decoded"), std::string::npos) << past.run.err;
        EXPECT_NE(past.run.err.find("decode limit of " + below + " bytes"), std::string::npos) << past.run.err;
    }
}

} // namespace
