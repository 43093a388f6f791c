// Our image decoders against stb_image, and PNG and JPEG also against a
// direct decode with the library into one buffer, the floor our wrapper adds
// to; DDS data (DXT5, BC7, RGBA16F) and KTX2 BC7 against a plain copy of
// their bytes, KTX2 Zstandard levels against libzstd on the same frames.
// Every picture is made here in memory, 2048 x 2048 (BC7 4096 x 4096,
// RGBA16F 1024 x 1024, the Zstandard levels 3584 x 3584), and each decoder
// is checked against its peer once before it is timed.

#include "bench/BenchCase.h"
#include "files/FileData.h"
#include "image/BmpLoader.h"
#include "image/DdsLoader.h"
#include "image/JpegLoader.h"
#include "image/Ktx2Loader.h"
#include "image/PngLoader.h"
#include "image/Texture.h"
#include "image/TgaLoader.h"

#include <csetjmp>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <png.h>
#include <zstd.h>

#include "tests/image/KtxFile.h"

// stb_image's implementation comes with the tests' image peer.
#include <stb/stb_image.h>

using namespace demokit::internal;

namespace {

const int side = 2048;
const double megapixels = side * side / 1e6;

// Pixels top row first, components bytes each in R, G, B (, A) order.
struct Picture {
    int width = side;
    int height = side;
    int components = 3;
    Bytes pixels;
};

// Smooth shading with grain, like a photograph: what PNG's filters and JPEG
// are made for, and without the runs that would flatter run-length coding.
Picture photo(int components)
{
    Picture picture;
    picture.components = components;
    picture.pixels.resize(static_cast<size_t>(side) * side * components);
    Random random(7);
    unsigned char* p = picture.pixels.data();
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const float u = x * 0.004f;
            const float v = y * 0.003f;
            const int grain = static_cast<int>(random.next() % 17) - 8;
            const float shade[4] = {128 + 90 * std::sin(u + 2 * v), 128 + 90 * std::cos(3 * u - v),
                                    128 + 90 * std::sin(u * v + 1), 255 - y * 200.0f / side};
            for (int c = 0; c < components; ++c) {
                const int value = static_cast<int>(shade[c]) + (c < 3 ? grain : 0);
                *p++ = static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
            }
        }
    }
    return picture;
}

// Flat patches a few dozen pixels wide, like a drawing: the pictures that
// run-length files hold. Indices into a 256-entry palette.
Bytes patchIndices()
{
    Bytes indices(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            Random cell(static_cast<uint32_t>((x / 37) * 7919 + (y / 23) * 104729 + 1));
            indices[static_cast<size_t>(y) * side + x] = static_cast<unsigned char>(cell.next());
        }
    return indices;
}

// Palette entries as R, G, B.
Bytes palette()
{
    Bytes colours(256 * 3);
    Random random(11);
    for (unsigned char& c : colours)
        c = static_cast<unsigned char>(random.next());
    return colours;
}

Picture indexedPicture(const Bytes& indices, const Bytes& colours)
{
    Picture picture;
    picture.pixels.resize(indices.size() * 3);
    for (size_t i = 0; i < indices.size(); ++i)
        memcpy(&picture.pixels[i * 3], &colours[indices[i] * 3], 3);
    return picture;
}

// One pixel in the file's blue, green, red (, alpha) order.
void putBgr(Bytes& bytes, const unsigned char* rgb, int components)
{
    bytes.push_back(rgb[2]);
    bytes.push_back(rgb[1]);
    bytes.push_back(rgb[0]);
    if (components == 4)
        bytes.push_back(rgb[3]);
}

// Rows bottom first, as most writers store them; run-length packets stay
// inside their row.
Bytes encodeTga(const Picture& picture, bool runLength)
{
    const int n = picture.components;
    Bytes file(18, 0);
    file[2] = runLength ? 10 : 2;
    file[12] = side & 0xFF;
    file[13] = side >> 8;
    file[14] = side & 0xFF;
    file[15] = side >> 8;
    file[16] = static_cast<unsigned char>(n * 8);
    file[17] = n == 4 ? 8 : 0;
    for (int y = side - 1; y >= 0; --y) {
        const unsigned char* row = &picture.pixels[static_cast<size_t>(y) * side * n];
        const auto same = [&](int a, int b) { return memcmp(row + a * n, row + b * n, n) == 0; };
        for (int x = 0; x < side;) {
            if (!runLength) {
                putBgr(file, row + x * n, n);
                ++x;
                continue;
            }
            int count = 1;
            if (x + 1 < side && same(x, x + 1)) {
                while (count < 128 && x + count < side && same(x, x + count))
                    ++count;
                file.push_back(static_cast<unsigned char>(0x80 | (count - 1)));
                putBgr(file, row + x * n, n);
            } else {
                while (count < 128 && x + count < side && !(x + count + 1 < side && same(x + count, x + count + 1)))
                    ++count;
                file.push_back(static_cast<unsigned char>(count - 1));
                for (int i = 0; i < count; ++i)
                    putBgr(file, row + (x + i) * n, n);
            }
            x += count;
        }
    }
    return file;
}

Bytes bmpHeaders(int bits, int compression, const Bytes& colours)
{
    const uint32_t paletteBytes = bits == 8 ? 256 * 4 : 0;
    Bytes file;
    appendLE16(file, 0x4D42);
    appendLE32(file, 0);  // file size: not read
    appendLE32(file, 0);
    appendLE32(file, 54 + paletteBytes);
    appendLE32(file, 40);
    appendLE32(file, side);
    appendLE32(file, side);
    appendLE16(file, 1);
    appendLE16(file, static_cast<unsigned>(bits));
    appendLE32(file, static_cast<uint32_t>(compression));
    for (int i = 0; i < 5; ++i)
        appendLE32(file, 0);
    if (bits == 8)
        for (int i = 0; i < 256; ++i) {
            putBgr(file, &colours[i * 3], 3);
            file.push_back(0);
        }
    return file;
}

Bytes encodeBmp24(const Picture& picture)
{
    Bytes file = bmpHeaders(24, 0, {});
    for (int y = side - 1; y >= 0; --y)
        for (int x = 0; x < side; ++x)
            putBgr(file, &picture.pixels[(static_cast<size_t>(y) * side + x) * 3], 3);
    return file;
}

Bytes encodeBmp8(const Bytes& indices, const Bytes& colours)
{
    Bytes file = bmpHeaders(8, 0, colours);
    for (int y = side - 1; y >= 0; --y)
        file.insert(file.end(), indices.begin() + static_cast<long>(y) * side,
                    indices.begin() + static_cast<long>(y + 1) * side);
    return file;
}

// Encoded runs for repeats, absolute runs for stretches of three or more
// different indices, an end-of-line code after every row.
Bytes encodeBmpRle8(const Bytes& indices, const Bytes& colours)
{
    Bytes file = bmpHeaders(8, 1, colours);
    for (int y = side - 1; y >= 0; --y) {
        const unsigned char* row = &indices[static_cast<size_t>(y) * side];
        for (int x = 0; x < side;) {
            int run = 1;
            while (run < 255 && x + run < side && row[x + run] == row[x])
                ++run;
            if (run >= 2) {
                file.push_back(static_cast<unsigned char>(run));
                file.push_back(row[x]);
                x += run;
                continue;
            }
            int count = 1;
            while (count < 255 && x + count < side
                   && !(x + count + 1 < side && row[x + count] == row[x + count + 1]))
                ++count;
            if (count < 3) {
                file.push_back(1);
                file.push_back(row[x]);
                ++x;
                continue;
            }
            file.push_back(0);
            file.push_back(static_cast<unsigned char>(count));
            file.insert(file.end(), row + x, row + x + count);
            if (count & 1)
                file.push_back(0);
            x += count;
        }
        file.push_back(0);
        file.push_back(0);
    }
    file.push_back(0);
    file.push_back(1);
    return file;
}

void appendToBytes(png_structp png, png_bytep data, png_size_t length)
{
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void noFlush(png_structp) {}

Bytes encodePng(const Picture& picture)
{
    Bytes file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &file, appendToBytes, noFlush);
    png_set_IHDR(png, info, side, side, 8,
                 picture.components == 4 ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < side; ++y)
        png_write_row(png, &picture.pixels[static_cast<size_t>(y) * side * picture.components]);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return file;
}

Bytes encodeJpeg(const Picture& picture)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = side;
    cinfo.image_height = side;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(
            &picture.pixels[static_cast<size_t>(cinfo.next_scanline) * side * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes file(buffer, buffer + size);
    free(buffer);
    return file;
}

// The bytes of DXT5 blocks for every level down to 1 x 1, and the number
// of levels.
uint64_t dxt5Chain(int& levels)
{
    uint64_t size = 0;
    levels = 0;
    for (int w = side, h = side;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        size += static_cast<uint64_t>((w + 3) / 4) * ((h + 3) / 4) * 16;
        ++levels;
        if (w == 1 && h == 1)
            return size;
    }
}

// DXT5 with the full chain of 12 levels; the blocks are noise, which the
// loader copies without looking at them.
Bytes encodeDxt5()
{
    int levels = 0;
    const uint64_t dataSize = dxt5Chain(levels);
    Bytes file{'D', 'D', 'S', ' '};
    appendLE32(file, 124);
    appendLE32(file, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);
    appendLE32(file, side);
    appendLE32(file, side);
    appendLE32(file, side / 4 * side / 4 * 16);
    appendLE32(file, 0);
    appendLE32(file, static_cast<uint32_t>(levels));
    for (int i = 0; i < 11; ++i)
        appendLE32(file, 0);
    appendLE32(file, 32);
    appendLE32(file, 0x4);
    appendLE32(file, 0x35545844);
    for (int i = 0; i < 5; ++i)
        appendLE32(file, 0);
    appendLE32(file, 0x1000 | 0x8 | 0x400000);
    for (int i = 0; i < 4; ++i)
        appendLE32(file, 0);
    Random random(3);
    for (uint64_t i = 0; i < dataSize; ++i)
        file.push_back(static_cast<unsigned char>(random.next()));
    return file;
}

// The bytes as a FileData of its own, as openFile hands them to a decoder.
std::unique_ptr<FileData> memoryFile(const Bytes& bytes)
{
    unsigned char* block = static_cast<unsigned char*>(malloc(bytes.size() ? bytes.size() : 1));
    memcpy(block, bytes.data(), bytes.size());
    return std::make_unique<FileData>(block, static_cast<int>(bytes.size()));
}

// A decoded picture, top row first, components per pixel as decoded.
struct Decoded {
    int width = 0;
    int height = 0;
    int components = 0;
    Bytes pixels;
};

Decoded fromTexture(const Texture& image, bool bottomFirst)
{
    Decoded d{image.getWidth(), image.getHeight(), image.getNumComponents(), {}};
    const size_t row = static_cast<size_t>(image.getBytesPerLine());
    d.pixels.resize(row * d.height);
    for (int y = 0; y < d.height; ++y)
        memcpy(&d.pixels[y * row], image.getData() + (bottomFirst ? d.height - 1 - y : y) * row, row);
    return d;
}

bool samePicture(const Decoded& a, const Decoded& b)
{
    return a.width == b.width && a.height == b.height && a.components == b.components
        && a.pixels == b.pixels;
}

// stb_image, native component count.
struct StbPeer {
    static bool decode(const Bytes& file, Decoded* out)
    {
        int w = 0, h = 0, n = 0;
        stbi_uc* pixels = stbi_load_from_memory(file.data(), static_cast<int>(file.size()), &w, &h, &n, 0);
        if (!pixels)
            return false;
        if (out) {
            *out = {w, h, n, Bytes(pixels, pixels + static_cast<size_t>(w) * h * n)};
        }
        stbi_image_free(pixels);
        return true;
    }
};

struct PngSource {
    const unsigned char* next;
    size_t remaining;
};

void readPngBytes(png_structp png, png_bytep destination, png_size_t length)
{
    PngSource* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (length > source->remaining)
        png_error(png, "Read error");
    memcpy(destination, source->next, length);
    source->next += length;
    source->remaining -= length;
}

// libpng on its own: the rows straight into one malloc block, top first.
bool decodePngDirect(const Bytes& file, Decoded* out)
{
    PngSource source = {file.data(), file.size()};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    unsigned char* volatile pixels = nullptr;
    png_bytep* volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        free(pixels);
        free(rows);
        return false;
    }
    png_set_read_fn(png, &source, readPngBytes);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    pixels = static_cast<unsigned char*>(malloc(rowBytes * height));
    rows = static_cast<png_bytep*>(malloc(height * sizeof(png_bytep)));
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = pixels + y * rowBytes;
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    if (out)
        *out = {static_cast<int>(width), static_cast<int>(height), png_get_channels(png, info),
                Bytes(pixels, pixels + rowBytes * height)};
    png_destroy_read_struct(&png, &info, nullptr);
    free(pixels);
    free(rows);
    return true;
}

struct JpegErrors {
    jpeg_error_mgr library;
    jmp_buf recovery;
};

void jpegFail(j_common_ptr cinfo)
{
    longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->recovery, 1);
}

// libjpeg-turbo on its own: RGB scan lines straight into one malloc block,
// as many rows per call as the library likes to write.
bool decodeJpegDirect(const Bytes& file, Decoded* out)
{
    jpeg_decompress_struct cinfo;
    JpegErrors errors;
    cinfo.err = jpeg_std_error(&errors.library);
    errors.library.error_exit = jpegFail;
    unsigned char* volatile pixels = nullptr;
    if (setjmp(errors.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        free(pixels);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), file.size());
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * 3;
    pixels = static_cast<unsigned char*>(malloc(rowBytes * cinfo.output_height));
    JSAMPROW rows[16];
    while (cinfo.output_scanline < cinfo.output_height) {
        for (int i = 0; i < 16; ++i)
            rows[i] = pixels + std::min<size_t>(cinfo.output_scanline + i, cinfo.output_height - 1) * rowBytes;
        jpeg_read_scanlines(&cinfo, rows, 16);
    }
    jpeg_finish_decompress(&cinfo);
    if (out)
        *out = {static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height), 3,
                Bytes(pixels, pixels + rowBytes * cinfo.output_height)};
    jpeg_destroy_decompress(&cinfo);
    free(pixels);
    return true;
}

// Times loader on a FileData of the file, as openFile would give it, once
// the first image it gives has passed check.
void timeDecoder(benchmark::State& state, TextureLoader& loader, const Bytes& file,
                 const std::function<bool(const Texture&)>& check, const char* refusal)
{
    std::unique_ptr<FileData> data = memoryFile(file);
    std::unique_ptr<Texture> first(loader.load(data.get()));
    if (!require(state, first && check(*first), refusal))
        return;
    // Both sides then start every iteration from the same free memory.
    first.reset();
    timeEach(state, [&] {
        data->seekAbs(0);
        std::unique_ptr<Texture> image(loader.load(data.get()));
        benchmark::DoNotOptimize(image.get());
        return image != nullptr;
    }, "our decoder failed");
}

using Peer = bool (*)(const Bytes&, Decoded*);

struct PeerSide {
    std::string name;
    Peer decode;
    double target;
    bool mustMatch;  // same pixels as ours, or only shown beside ours (JPEG's IDCT differs)
};

// Registers ours and every peer on the same bytes. The peers that must match
// are compared with ours before ours is timed.
template <class Loader>
void addDecoderCase(const std::string& name, std::shared_ptr<Lazy<Bytes>> file,
                    std::vector<PeerSide> peers)
{
    const Work work{"Mpx", megapixels};
    addSide(name, "ours", work, 0, [file, peers](benchmark::State& state) {
        const Bytes& bytes = file->get();
        Loader loader;
        timeDecoder(state, loader, bytes, [&](const Texture& first) {
            const Decoded ours = fromTexture(first, true);
            for (const PeerSide& peer : peers) {
                Decoded theirs;
                if (peer.mustMatch && !(peer.decode(bytes, &theirs) && samePicture(ours, theirs)))
                    return false;
            }
            return true;
        }, "our decoder refused the file or differs from a peer");
    });
    for (const PeerSide& peer : peers)
        addSide(name, peer.name, work, peer.target, [file, peer](benchmark::State& state) {
            const Bytes& bytes = file->get();
            if (!require(state, peer.decode(bytes, nullptr), "the peer refused the file"))
                return;
            timeEach(state, [&] { return peer.decode(bytes, nullptr); }, "the peer failed");
        });
}

// Ours against stb_image decoding the same picture from its uncompressed
// 8-bit form: stb_image reads no run-length bitmaps.
void addBmpRle8Case(std::shared_ptr<Lazy<Bytes>> indices, std::shared_ptr<Lazy<Bytes>> colours)
{
    const std::string name = "BMP RLE8";
    const Work work{"Mpx", megapixels};
    auto rle = lazy<Bytes>([=] { return encodeBmpRle8(indices->get(), colours->get()); });
    auto plain = lazy<Bytes>([=] { return encodeBmp8(indices->get(), colours->get()); });
    addSide(name, "ours", work, 0, [rle, plain](benchmark::State& state) {
        BmpLoader loader;
        timeDecoder(state, loader, rle->get(), [&](const Texture& first) {
            Decoded theirs;
            return StbPeer::decode(plain->get(), &theirs) && samePicture(fromTexture(first, true), theirs);
        }, "differs from stb_image on the uncompressed twin");
    });
    addSide(name, "stb_image (8-bit twin)", work, 1.0, [plain](benchmark::State& state) {
        timeEach(state, [&] { return StbPeer::decode(plain->get(), nullptr); }, "the peer failed");
    });
}

// A GPU-ready file against malloc, memcpy and free of its data, in
// megabytes of data per second: the loader's work beyond the copy is the
// header and the level walk. dataOffset is where the data starts (128, or
// 148 after the DXGI header); the image holds it unchanged.
void addDdsCase(const std::string& name, std::shared_ptr<Lazy<Bytes>> file, size_t dataOffset,
                uint64_t dataSize)
{
    const Work work{"MB", dataSize / 1e6};
    addSide(name, "ours", work, 0, [file, dataOffset](benchmark::State& state) {
        DdsLoader loader;
        timeDecoder(state, loader, file->get(), [&](const Texture& first) {
            return first.isGpuReady()
                && memcmp(first.getData(), file->get().data() + dataOffset,
                          file->get().size() - dataOffset) == 0;
        }, "our decoder did not return the data");
    });
    addSide(name, "memcpy", work, 0.5, [file, dataOffset](benchmark::State& state) {
        const Bytes& bytes = file->get();
        const size_t payload = bytes.size() - dataOffset;
        timeEach(state, [&] {
            unsigned char* copy = static_cast<unsigned char*>(malloc(payload));
            if (!copy)
                return false;
            memcpy(copy, bytes.data() + dataOffset, payload);
            benchmark::DoNotOptimize(copy);
            benchmark::ClobberMemory();
            free(copy);
            return true;
        }, "malloc failed");
    });
}

// Bytes of a full mipmap chain of width x width in blocks of blockSide
// pixels and blockBytes bytes, and its level count.
uint64_t chainSize(int width, int blockSide, int blockBytes, int& levels)
{
    uint64_t size = 0;
    levels = 0;
    for (int w = width;; w /= 2) {
        const uint64_t blocks = static_cast<uint64_t>((w + blockSide - 1) / blockSide);
        size += blocks * blocks * static_cast<uint64_t>(blockBytes);
        ++levels;
        if (w == 1)
            return size;
    }
}

// A square DDS under the DXGI header with its full chain of noise: BC7
// blocks or RGBA16F pixels, which the loader copies without looking at.
Bytes encodeDx10(int width, uint32_t dxgiFormat, int blockSide, int blockBytes)
{
    int levels = 0;
    const uint64_t dataSize = chainSize(width, blockSide, blockBytes, levels);
    Bytes file{'D', 'D', 'S', ' '};
    for (uint32_t value : {124u, 0x1u | 0x2 | 0x4 | 0x1000 | 0x20000, uint32_t(width),
                           uint32_t(width), 0u, 0u, uint32_t(levels)})
        appendLE32(file, value);
    for (int i = 0; i < 11; ++i)
        appendLE32(file, 0);
    for (uint32_t value : {32u, 0x4u, 0x30315844u, 0u, 0u, 0u, 0u, 0u, 0x1000u | 0x8 | 0x400000})
        appendLE32(file, value);
    for (int i = 0; i < 4; ++i)
        appendLE32(file, 0);
    for (uint32_t value : {dxgiFormat, 3u, 0u, 1u, 0u})
        appendLE32(file, value);
    Random random(5);
    for (uint64_t i = 0; i < dataSize; ++i)
        file.push_back(static_cast<unsigned char>(random.next()));
    return file;
}

void addDdsCases()
{
    int levels = 0;
    addDdsCase("DDS DXT5 mipmapped", lazy<Bytes>(encodeDxt5), 128, dxt5Chain(levels));
    addDdsCase("DDS BC7 4096 mipmapped", lazy<Bytes>([] { return encodeDx10(4096, 98, 4, 16); }),
               148, chainSize(4096, 4, 16, levels));
    // 1024 x 1024, so that its 11 MB stay below the heap's fixed mapping
    // threshold with every other picture (see runBenchmarks).
    addDdsCase("DDS RGBA16F 1024 mipmapped", lazy<Bytes>([] { return encodeDx10(1024, 10, 1, 8); }),
               148, chainSize(1024, 1, 8, levels));
}

// Levels of width x height images of bytesPerBlock-byte 4 x 4 blocks (or
// pixels, blocks 1), every level down to 1 x 1, made by fill.
std::vector<Bytes> levelChain(int width, int height, int block, int bytesPerBlock,
                              const std::function<void(Bytes&, int)>& fill)
{
    std::vector<Bytes> levels;
    for (int w = width, h = height;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        Bytes level(static_cast<size_t>((w + block - 1) / block) * ((h + block - 1) / block) * bytesPerBlock);
        fill(level, static_cast<int>(levels.size()));
        levels.push_back(std::move(level));
        if (w == 1 && h == 1)
            return levels;
    }
}

size_t totalSize(const std::vector<Bytes>& levels)
{
    size_t total = 0;
    for (const Bytes& level : levels)
        total += level.size();
    return total;
}

bool holdsLevels(const Texture& image, const std::vector<Bytes>& levels)
{
    const auto& gpu = static_cast<const CompressedTexture&>(image);
    if (!image.isGpuReady() || gpu.getLevels() != static_cast<int>(levels.size()))
        return false;
    for (size_t level = 0; level < levels.size(); ++level)
        if (gpu.getImageSize(static_cast<int>(level)) != levels[level].size()
            || memcmp(image.getData() + gpu.getImageOffset(static_cast<int>(level), 0, 0), levels[level].data(),
                      levels[level].size()) != 0)
            return false;
    return true;
}

struct Ktx2Case {
    Ktx2Fields fields;
    std::vector<Bytes> levels;
    Bytes file;
};

// A 4096 x 4096 BC7 chain of noise blocks, stored as they are: against
// malloc, memcpy and free of the same bytes.
void addKtx2Bc7Case()
{
    const std::string name = "KTX2 BC7 mipmapped";
    const int size = 4096;
    auto made = lazy<Ktx2Case>([] {
        Ktx2Case c;
        c.fields.vkFormat = 145; // BC7_UNORM_BLOCK
        c.fields.width = c.fields.height = size;
        Random random(5);
        c.levels = levelChain(size, size, 4, 16, [&](Bytes& level, int) {
            for (unsigned char& byte : level)
                byte = static_cast<unsigned char>(random.next());
        });
        c.fields.levels = static_cast<uint32_t>(c.levels.size());
        c.file = ktx2File(c.fields, c.levels);
        return c;
    });
    int levels = 0;
    const Work work{"MB", chainSize(size, 4, 16, levels) / 1e6};
    addSide(name, "ours", work, 0, [made](benchmark::State& state) {
        Ktx2Loader loader;
        timeDecoder(state, loader, made->get().file,
                    [&](const Texture& first) { return holdsLevels(first, made->get().levels); },
                    "our decoder did not return the blocks");
    });
    addSide(name, "memcpy", work, 0.5, [made](benchmark::State& state) {
        const std::vector<Bytes>& levels = made->get().levels;
        const size_t total = totalSize(levels);
        timeEach(state, [&] {
            unsigned char* copy = static_cast<unsigned char*>(malloc(total));
            if (!copy)
                return false;
            size_t at = 0;
            for (const Bytes& level : levels) {
                memcpy(copy + at, level.data(), level.size());
                at += level.size();
            }
            benchmark::DoNotOptimize(copy);
            benchmark::ClobberMemory();
            free(copy);
            return true;
        }, "malloc failed");
    });
}

// About 64 MiB of RGBA8 levels (3584 x 3584, 7 x 512, and its chain) that
// compress as pictures do, Zstandard level 3: against libzstd decompressing
// the same frames into one block of its own.
void addKtx2ZstdCase()
{
    const std::string name = "KTX2 Zstandard 64 MB";
    const int size = 3584;
    auto made = lazy<Ktx2Case>([] {
        Ktx2Case c;
        c.fields.vkFormat = 37; // R8G8B8A8_UNORM
        c.fields.width = c.fields.height = size;
        c.fields.scheme = 2;
        Random random(9);
        c.levels = levelChain(size, size, 1, 4, [&](Bytes& level, int) {
            // Smooth ramps with a little noise in the low bits.
            for (size_t i = 0; i < level.size(); ++i)
                level[i] = static_cast<unsigned char>(((i >> 6) & 0xF8) | (random.next() & 3));
        });
        c.fields.levels = static_cast<uint32_t>(c.levels.size());
        c.file = ktx2File(c.fields, c.levels);
        return c;
    });
    int levels = 0;
    const Work work{"MB", chainSize(size, 1, 4, levels) / 1e6};
    addSide(name, "ours", work, 0, [made](benchmark::State& state) {
        Ktx2Loader loader;
        timeDecoder(state, loader, made->get().file,
                    [&](const Texture& first) { return holdsLevels(first, made->get().levels); },
                    "our decoder did not return the levels");
    });
    addSide(name, "libzstd direct", work, 0.95, [made](benchmark::State& state) {
        const Ktx2Case& c = made->get();
        const size_t total = totalSize(c.levels);
        // The frames where the level index says they are.
        std::vector<std::pair<const unsigned char*, size_t>> frames;
        for (size_t level = 0; level < c.levels.size(); ++level) {
            const unsigned char* entry = c.file.data() + ktx2LevelEntry(static_cast<int>(level));
            frames.emplace_back(c.file.data() + loadLE32(entry), loadLE32(entry + 8));
        }
        timeEach(state, [&] {
            unsigned char* levels = static_cast<unsigned char*>(malloc(total));
            if (!levels)
                return false;
            size_t at = 0;
            bool ok = true;
            for (size_t level = 0; level < frames.size(); ++level) {
                const size_t got = ZSTD_decompress(levels + at, c.levels[level].size(), frames[level].first,
                                                   frames[level].second);
                ok = ok && got == c.levels[level].size();
                at += c.levels[level].size();
            }
            benchmark::DoNotOptimize(levels);
            benchmark::ClobberMemory();
            free(levels);
            return ok;
        }, "libzstd failed");
    });
}

void registerCases()
{
    auto rgb = lazy<Picture>([] { return photo(3); });
    auto rgba = lazy<Picture>([] { return photo(4); });
    auto indices = lazy<Bytes>(patchIndices);
    auto colours = lazy<Bytes>(palette);
    auto patches = lazy<Picture>([=] { return indexedPicture(indices->get(), colours->get()); });
    const PeerSide stb{"stb_image", StbPeer::decode, 1.0, true};

    addDecoderCase<TgaLoader>("TGA 24-bit", lazy<Bytes>([=] { return encodeTga(rgb->get(), false); }), {stb});
    addDecoderCase<TgaLoader>("TGA 32-bit", lazy<Bytes>([=] { return encodeTga(rgba->get(), false); }), {stb});
    addDecoderCase<TgaLoader>("TGA 24-bit RLE", lazy<Bytes>([=] { return encodeTga(patches->get(), true); }), {stb});
    addDecoderCase<BmpLoader>("BMP 24-bit", lazy<Bytes>([=] { return encodeBmp24(rgb->get()); }), {stb});
    addDecoderCase<BmpLoader>("BMP 8-bit palette",
                              lazy<Bytes>([=] { return encodeBmp8(indices->get(), colours->get()); }), {stb});
    addBmpRle8Case(indices, colours);
    const PeerSide pngDirect{"libpng direct", decodePngDirect, 0.95, true};
    addDecoderCase<PngLoader>("PNG RGB", lazy<Bytes>([=] { return encodePng(rgb->get()); }), {stb, pngDirect});
    addDecoderCase<PngLoader>("PNG RGBA", lazy<Bytes>([=] { return encodePng(rgba->get()); }), {stb, pngDirect});
    const PeerSide jpegStb{"stb_image", StbPeer::decode, 1.0, false};
    const PeerSide jpegDirect{"libjpeg-turbo direct", decodeJpegDirect, 0.95, true};
    addDecoderCase<JpegLoader>("JPEG colour", lazy<Bytes>([=] { return encodeJpeg(rgb->get()); }),
                               {jpegStb, jpegDirect});
    addDdsCases();
    addKtx2Bc7Case();
    addKtx2ZstdCase();
}

} // namespace

int main(int argc, char** argv)
{
    registerCases();
    return runBenchmarks(argc, argv);
}
