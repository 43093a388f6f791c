/*
 * Builds KTX 1 and KTX 2 files in memory and checks decoded textures against the bytes that went
 * into them. Callers make a field set, get tightly packed levels from patternLevels, hand both to
 * ktxFile or ktx2File, and after decoding pass the same levels to expectGpuImage. Padding, byte
 * swapping and compression are applied to copies inside the writers, so the caller's levels remain
 * the expected result. KtxShape reduces both kinds of field set to one form, which lets the
 * pattern and the check serve both formats.
 */
#include "tests/image/KtxFile.h"

#include "system/Bytes.h"
#include "tests/image/DdsFile.h"

#include <zstd.h>

#include <algorithm>

using namespace demokit::internal;

namespace {

const unsigned char ktxIdentifier[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
const unsigned char ktx2Identifier[12] = {0xAB, 'K', 'T', 'X', ' ', '2', '0', 0xBB, '\r', '\n', 0x1A, '\n'};

void appendField(Bytes& bytes, uint32_t value, bool bigEndian)
{
    // Swapping first and then appending little-endian gives big-endian order: 0x04030201 becomes
    // 0x01020304 and is written as 04 03 02 01.
    if (bigEndian)
        value = (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
    appendLE32(bytes, value);
}

void appendLE64(Bytes& bytes, uint64_t value)
{
    // The low word goes first, which keeps the whole 64-bit value little-endian.
    appendLE32(bytes, static_cast<uint32_t>(value));
    appendLE32(bytes, static_cast<uint32_t>(value >> 32));
}

// Aligns the length of the whole buffer, so it pads a part correctly only if that part began at a
// multiple of 4.
void padTo4(Bytes& bytes)
{
    while (bytes.size() % 4)
        bytes.push_back(0);
}

} // namespace

Bytes ktxFile(const KtxFields& fields, const std::vector<Bytes>& levels, bool bigEndian, const Bytes& keyValue)
{
    Bytes file(ktxIdentifier, ktxIdentifier + 12);
    // The reader learns the byte order from this word: 01 02 03 04 in the file means
    // little-endian.
    appendField(file, 0x04030201, bigEndian);
    // The order is that of the header. glFormat appears twice because the fifth word, the base
    // internal format, is given the same value.
    const uint32_t header[] = {fields.glType,        fields.glTypeSize,     fields.glFormat,
                               fields.glInternalFormat, fields.glFormat,    fields.width,
                               fields.height,        fields.depth,          fields.arrayElements,
                               fields.faces,         fields.levels,         static_cast<uint32_t>(keyValue.size())};
    for (uint32_t value : header)
        appendField(file, value, bigEndian);
    file.insert(file.end(), keyValue.begin(), keyValue.end());

    // A cube map that is not an array is the one case where KTX 1 states the size of a single face
    // and pads each face.
    const bool facesApart = fields.faces == 6 && fields.arrayElements == 0;
    // An arrayElements of 0 means no array and counts as one layer. Faces has to be at least 1,
    // since the level size is divided by this product.
    const size_t images = std::max<uint32_t>(fields.arrayElements, 1) * fields.faces;
    for (size_t level = 0; level < levels.size(); ++level) {
        Bytes data = levels[level];
        // Pixel data follows the file's byte order in units of glTypeSize, so 16-bit channels are
        // reversed in pairs while single bytes need nothing.
        if (bigEndian && fields.glTypeSize > 1)
            for (size_t i = 0; i + fields.glTypeSize <= data.size(); i += fields.glTypeSize)
                std::reverse(data.begin() + static_cast<std::ptrdiff_t>(i),
                             data.begin() + static_cast<std::ptrdiff_t>(i + fields.glTypeSize));
        // A pixelBytes of 0 marks block data, which has no row padding. Otherwise the level has to
        // hold whole rows, or the copy would run past its end. A row of 3 pixels at 3 bytes grows
        // from 9 to 12.
        if (fields.pixelBytes) {
            // Rows padded to 4 bytes.
            const size_t row = std::max<size_t>(fields.width >> level, 1) * fields.pixelBytes;
            Bytes padded;
            for (size_t at = 0; at < data.size(); at += row) {
                padded.insert(padded.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                              data.begin() + static_cast<std::ptrdiff_t>(at + row));
                padTo4(padded);
            }
            data = padded;
        }
        // Taken after the row padding, so the stated size includes it.
        const size_t face = data.size() / images;
        // For 4 x 4 RGBA8 a plain cube map writes 64 here, while a cube-map array of two layers
        // writes 64 * 12 = 768.
        appendField(file, static_cast<uint32_t>(facesApart ? face : data.size()), bigEndian);
        if (facesApart) {
            for (size_t f = 0; f < 6; ++f) {
                file.insert(file.end(), data.begin() + static_cast<std::ptrdiff_t>(f * face),
                            data.begin() + static_cast<std::ptrdiff_t>((f + 1) * face));
                padTo4(file);
            }
        } else {
            file.insert(file.end(), data.begin(), data.end());
            padTo4(file);
        }
    }
    return file;
}

Bytes ktxKeyValue(const std::string& key, const std::string& value, bool bigEndian)
{
    Bytes entry;
    // The length counts both terminating zeros but neither itself nor the padding. Key "ab" with
    // value "c" gives 2 + 1 + 2 = 5, and the entry of 9 bytes is padded to 12.
    appendField(entry, static_cast<uint32_t>(key.size() + value.size() + 2), bigEndian);
    entry.insert(entry.end(), key.begin(), key.end());
    entry.push_back(0);
    entry.insert(entry.end(), value.begin(), value.end());
    entry.push_back(0);
    padTo4(entry);
    return entry;
}

// Position of a level's index entry: the header takes 80 bytes and each entry 24, so level 1 is at
// 104. An entry holds the offset, the stored length at + 8 and the uncompressed length at + 16, 64
// bits each.
size_t ktx2LevelEntry(int level)
{
    return 80 + static_cast<size_t>(level) * 24;
}

Bytes ktx2File(const Ktx2Fields& fields, const std::vector<Bytes>& levels)
{
    // A basic descriptor block without samples: what the reader looks at.
    Bytes dfd;
    appendLE32(dfd, 28);           // total size
    appendLE32(dfd, 0);            // Khronos, basic block
    appendLE32(dfd, 2 | 24 << 16); // version 1.3, 24 bytes
    dfd.push_back(fields.colorModel);
    dfd.push_back(1); // BT.709 primaries
    dfd.push_back(fields.transfer);
    dfd.push_back(0);
    // Fills the block to its stated 24 bytes: 8 of block header, 4 for the bytes above, 12 here.
    // With the leading size word that makes 28.
    dfd.insert(dfd.end(), 12, 0);

    // Kept beside the originals because the index needs both lengths of a level. Schemes other
    // than 2 only put their number in the header and store the levels as given.
    std::vector<Bytes> stored = levels;
    if (fields.scheme == 2)
        for (Bytes& level : stored) {
            // The bound is the largest size the frame can reach; the second resize cuts the buffer
            // to what was used.
            Bytes packed(ZSTD_compressBound(level.size()));
            packed.resize(ZSTD_compress(packed.data(), packed.size(), level.data(), level.size(), 3));
            level = packed;
        }

    // The entry after the last one is the end of the index. It follows the levels given, not
    // fields.levels, so a test can state another count in the header.
    const size_t indexEnd = ktx2LevelEntry(static_cast<int>(levels.size()));
    const size_t dfdOffset = indexEnd;
    const size_t kvdOffset = dfdOffset + dfd.size();
    // Levels smallest first, each on an 8-byte boundary.
    std::vector<uint64_t> offsets(levels.size());
    // Offsets are worked out before anything is written, as the index precedes the data. With two
    // levels of 128 and 32 bytes and no key/value data, this starts at 156, level 1 goes to 160
    // and level 0 to 192.
    size_t at = kvdOffset + fields.keyValue.size();
    for (size_t level = levels.size(); level-- > 0;) {
        at = (at + 7) / 8 * 8;
        offsets[level] = at;
        at += stored[level].size();
    }

    Bytes file(ktx2Identifier, ktx2Identifier + 12);
    const uint32_t header[] = {fields.vkFormat, fields.typeSize, fields.width,  fields.height, fields.depth,
                               fields.layers,   fields.faces,    fields.levels, fields.scheme};
    for (uint32_t value : header)
        appendLE32(file, value);
    appendLE32(file, static_cast<uint32_t>(dfdOffset));
    appendLE32(file, static_cast<uint32_t>(dfd.size()));
    appendLE32(file, fields.keyValue.empty() ? 0 : static_cast<uint32_t>(kvdOffset));
    appendLE32(file, static_cast<uint32_t>(fields.keyValue.size()));
    appendLE64(file, 0); // no supercompression global data
    appendLE64(file, 0);
    // The index runs from the largest level down, opposite to the order of the data.
    for (size_t level = 0; level < levels.size(); ++level) {
        appendLE64(file, offsets[level]);
        appendLE64(file, stored[level].size());
        appendLE64(file, levels[level].size());
    }
    file.insert(file.end(), dfd.begin(), dfd.end());
    file.insert(file.end(), fields.keyValue.begin(), fields.keyValue.end());
    for (size_t level = levels.size(); level-- > 0;) {
        // Growing to the planned offset writes the alignment zeros. This loop has to visit the
        // levels in the same order as the one that set the offsets, or the resize would cut off
        // data already written.
        file.resize(offsets[level]);
        file.insert(file.end(), stored[level].begin(), stored[level].end());
    }
    return file;
}

Bytes levelBytes(const Texture& image, int level)
{
    const auto& gpu = static_cast<const CompressedTexture&>(image);
    const uint64_t start = gpu.getImageOffset(level, 0, 0);
    // Assumes that all layers and faces of a level lie together from its first image on. Depth is
    // not multiplied in, so getImageSize has to count the slices of a volume.
    const uint64_t size = gpu.getImageSize(level) * gpu.getLayers() * gpu.getFaces();
    return Bytes(image.getData() + start, image.getData() + start + size);
}

KtxFields ktxPixelFields(uint32_t internalFormat, uint32_t format, uint32_t type, uint32_t typeSize,
                         uint32_t pixelBytes, uint32_t width, uint32_t height, uint32_t levels)
{
    // Starts from the block fields and adds what pixel data needs; a nonzero pixelBytes is what
    // turns on row padding in ktxFile.
    KtxFields fields = ktxBlockFields(internalFormat, width, height, levels);
    fields.glType = type;
    fields.glTypeSize = typeSize;
    fields.glFormat = format;
    fields.pixelBytes = pixelBytes;
    return fields;
}

KtxFields ktxBlockFields(uint32_t internalFormat, uint32_t width, uint32_t height, uint32_t levels)
{
    KtxFields fields;
    fields.glInternalFormat = internalFormat;
    return sized(fields, width, height, levels);
}

Ktx2Fields ktx2Fields(uint32_t vkFormat, uint32_t width, uint32_t height, uint32_t levels)
{
    Ktx2Fields fields;
    fields.vkFormat = vkFormat;
    return sized(fields, width, height, levels);
}

KtxShape shapeOf(const KtxFields& fields)
{
    return {fields.width, fields.height, fields.depth, fields.arrayElements, fields.faces};
}

KtxShape shapeOf(const Ktx2Fields& fields)
{
    return {fields.width, fields.height, fields.depth, fields.layers, fields.faces};
}

namespace {

std::vector<Bytes> patternLevels(const KtxShape& shape, uint32_t levelCount, int blockWidth, int blockHeight,
                                 size_t bytes, unsigned seed)
{
    std::vector<Bytes> levels;
    for (int level = 0; level < static_cast<int>(std::max<uint32_t>(levelCount, 1)); ++level) {
        const size_t w = std::max<size_t>(shape.width >> level, 1);
        // The inner maximum turns a height of 0, a 1D texture, into 1 before the shift; the outer
        // one keeps small levels from reaching 0. Depth is treated alike, so 6 slices become 3,
        // then 1.
        const size_t h = std::max<size_t>(std::max<uint32_t>(shape.height, 1) >> level, 1);
        const size_t d = std::max<size_t>(std::max<uint32_t>(shape.depth, 1) >> level, 1);
        // Layers and faces do not shrink from level to level.
        const size_t images = std::max<uint32_t>(shape.layers, 1) * size_t(shape.faces);
        // Partial blocks count as whole ones: 13 x 11 in 6 x 5 blocks is 3 * 3 = 9 blocks, or 144
        // bytes at 16 each.
        const size_t size =
            (w + blockWidth - 1) / blockWidth * ((h + blockHeight - 1) / blockHeight) * d * bytes * images;
        levels.push_back(patternBytes(size, seed + static_cast<unsigned>(level)));
    }
    return levels;
}

} // namespace

std::vector<Bytes> patternLevels(const KtxFields& fields, int blockWidth, int blockHeight, size_t bytes,
                                 unsigned seed)
{
    return patternLevels(shapeOf(fields), fields.levels, blockWidth, blockHeight, bytes, seed);
}

std::vector<Bytes> patternLevels(const Ktx2Fields& fields, int blockWidth, int blockHeight, size_t bytes,
                                 unsigned seed)
{
    return patternLevels(shapeOf(fields), fields.levels, blockWidth, blockHeight, bytes, seed);
}

void expectGpuImage(const Texture& image, GLenum internalFormat, bool srgb, const KtxShape& shape,
                    const std::vector<Bytes>& levels)
{
    // Comes before the cast, which is valid only for a texture of that class. A failed ASSERT
    // leaves this function but not the calling test, so a loop over cases goes on.
    ASSERT_TRUE(image.isGpuReady());
    const auto& texture = static_cast<const CompressedTexture&>(image);
    EXPECT_EQ(texture.getGpuFormat().internalFormat, internalFormat);
    EXPECT_EQ(texture.isSrgb(), srgb);
    EXPECT_EQ(texture.getWidth(), int(shape.width));
    EXPECT_EQ(texture.getHeight(), int(std::max<uint32_t>(shape.height, 1)));
    EXPECT_EQ(texture.getDepth(), int(std::max<uint32_t>(shape.depth, 1)));
    EXPECT_EQ(texture.getLayers(), int(std::max<uint32_t>(shape.layers, 1)));
    EXPECT_EQ(texture.getFaces(), int(shape.faces));
    // Has to stop here on a mismatch, because the loop indexes levels by the texture's own count.
    ASSERT_EQ(texture.getLevels(), int(levels.size()));
    for (int level = 0; level < texture.getLevels(); ++level)
        EXPECT_EQ(levelBytes(texture, level), levels[static_cast<size_t>(level)]) << "level " << level;
}
