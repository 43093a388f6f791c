/*
 * Saves small pictures with saveDdsVolume, savePng and saveTga into temporary directories and
 * checks the files by independent means. A DDS volume is compared byte for byte with a file built
 * here and then read back through DdsLoader; PNG and TGA files are decoded by stb_image and
 * compared pixel for pixel. Further tests pass arguments the writers must refuse and check that no
 * file is left behind. The pixels come from fixed patterns, so every run writes the same data.
 */
#include "image/ImageWriters.h"

#include "files/FileData.h"
#include "image/DdsLoader.h"

#include "tests/support/TempDir.h"
#include "tests/image/DdsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

namespace {

struct VolumeCase {
    const char* name;
    int width, height, depth, components;
};

// 3 x 1 RGB rows take 3 padding bytes, 1-pixel RGB rows 1; RGBA rows none.
const VolumeCase volumeCases[] = {
    {"3 x 1 x 1 RGB", 3, 1, 1, 3},
    {"1 x 3 x 2 RGB", 1, 3, 2, 3},
    {"2 x 2 x 2 RGBA", 2, 2, 2, 4},
    {"3 x 1 x 2 RGBA", 3, 1, 2, 4},
};

// What the file must hold, built from the header table and the row rule.
Bytes expectedVolumeFile(const VolumeCase& c, const Bytes& voxels)
{
    // Built without calling the writer, so a mistake in the writer is not repeated in what it is
    // compared with.
    DdsFields fields;
    fields.flags = 0x801007;
    fields.width = static_cast<uint32_t>(c.width);
    fields.height = static_cast<uint32_t>(c.height);
    fields.depth = static_cast<uint32_t>(c.depth);
    fields.pixelFlags = c.components == 4 ? 0x41 : 0x40;
    fields.bits = static_cast<uint32_t>(8 * c.components);
    // In a pixel read as a little-endian number, 0xFF0000 picks the third byte and 0xFF the first.
    // Red is therefore stored third and blue first, which is why the rows below take voxel[2],
    // voxel[1], voxel[0].
    fields.masks[0] = 0xFF0000;
    fields.masks[1] = 0xFF00;
    fields.masks[2] = 0xFF;
    fields.masks[3] = c.components == 4 ? 0xFF000000 : 0;
    fields.caps1 = 0x1008;
    fields.caps2 = 0x200000;
    Bytes rows;
    const unsigned char* voxel = voxels.data();
    // The slices follow one another with nothing between them, so the volume is treated as height
    // * depth rows. The input has no padding, and voxel simply runs on from row to row.
    for (int row = 0; row < c.height * c.depth; ++row) {
        for (int x = 0; x < c.width; ++x, voxel += c.components) {
            rows.insert(rows.end(), {voxel[2], voxel[1], voxel[0]});
            if (c.components == 4)
                rows.push_back(voxel[3]);
        }
        // Testing the size of the whole buffer is enough, since each earlier row already ended on
        // a multiple of 4. A row of 3 RGB voxels grows from 9 to 12 bytes.
        while (rows.size() % 4)
            rows.push_back(0);
    }
    return ddsFile(fields, rows);
}

TEST(DdsVolumeWriter, WritesTheHeaderAndPaddedRowsThatTheLoaderReadsBack)
{
    TempDir dir;
    for (const VolumeCase& c : volumeCases) {
        SCOPED_TRACE(c.name);
        const Bytes voxels =
            patternBytes(static_cast<size_t>(c.width) * c.height * c.depth * c.components, 9);
        // Kept to show that the writer leaves the caller's voxels alone, though it has to store
        // them in another byte order.
        const Bytes original = voxels;
        const std::string file = dir.file("volume.dds");
        ASSERT_TRUE(saveDdsVolume(c.width, c.height, c.depth, c.components, voxels.data(),
                                  file.c_str()));
        EXPECT_EQ(voxels, original);
        EXPECT_EQ(readBytes(file), expectedVolumeFile(c, voxels));

        // Opened after the save has returned, so the loader reads the finished file from disk.
        FileData data(file.c_str());
        int width = 0, height = 0, depth = 0, components = 0;
        unsigned char* read = DdsLoader::loadVolume(&data, width, height, depth, components);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, c.height);
        EXPECT_EQ(depth, c.depth);
        EXPECT_EQ(components, c.components);
        // The loaded block has to be free of row padding: it is compared as exactly as many bytes
        // as the packed input.
        EXPECT_EQ(Bytes(read, read + voxels.size()), voxels);
        // The block belongs to the caller and is released with free, not delete.
        free(read);
    }
}

TEST(DdsVolumeWriter, SavingOverALargerFileLeavesExactlyTheNewSize)
{
    TempDir dir;
    // The old file is far larger than the new one, so a writer that did not truncate it would
    // leave 4096 bytes.
    const std::string file = dir.write("volume.dds", Bytes(4096, 0xAB));
    const Bytes voxels = patternBytes(9, 1);
    ASSERT_TRUE(saveDdsVolume(3, 1, 1, 3, voxels.data(), file.c_str()));
    // 128 bytes of magic and header, then one row of 9 bytes padded to 12.
    EXPECT_EQ(readBytes(file).size(), 128u + 12);
}

TEST(DdsVolumeWriter, RefusesWhatItCannotWrite)
{
    TempDir dir;
    // More than enough for the single voxel each case asks for, so the refusals come from the
    // path, the component count or the width.
    const Bytes voxels = patternBytes(64, 1);
    struct Case {
        const char* name;
        int width, height, depth, components;
        std::string file;
    };
    const Case cases[] = {
        {"unwritable path", 1, 1, 1, 3, dir.file("no-such-dir/v.dds")},
        {"2 components", 1, 1, 1, 2, dir.file("two.dds")},
        {"1 component", 1, 1, 1, 1, dir.file("one.dds")},
        {"negative width", -1, 1, 1, 3, dir.file("negative.dds")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(saveDdsVolume(c.width, c.height, c.depth, c.components, voxels.data(),
                                   c.file.c_str()));
        // The keyword struct is needed, because the function stat hides the type of the same name.
        struct stat info;
        // A stat that fails means that nothing exists at the path. Each case has its own file
        // name, so none can be hidden by another.
        EXPECT_NE(stat(c.file.c_str(), &info), 0);
    }
}

} // namespace

// Pictures given bottom row first, read back by stb_image (which gives them
// bottom row first as well) pixel for pixel.
TEST(PngWriter, WritesEveryPixelTheOtherDecoderReadsBack)
{
    TempDir dir;
    const struct {
        int width, height, components;
    } cases[] = { { 3, 2, 3 }, { 2, 3, 4 }, { 1, 1, 3 }, { 17, 5, 4 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " x " << c.components);
        Bytes pixels(static_cast<size_t>(c.width * c.height * c.components));
        // 37 is odd, so the bytes repeat only after 256 steps. Neighbouring bytes differ, and
        // swapped channels or shifted pixels show up.
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 37 + 11);
        const std::string file = dir.file("picture.png");
        ASSERT_TRUE(savePng(c.width, c.height, c.components, pixels.data(), file.c_str()));
        PeerImage peer;
        ASSERT_TRUE(decodeWithStb(file, peer));
        ASSERT_EQ(peer.width, c.width);
        ASSERT_EQ(peer.height, c.height);
        Bytes rgba;
        // Brings the input into the form decodeWithStb gives: RGBA groups, with alpha 255 where
        // the picture has only three components.
        for (size_t i = 0; i < pixels.size(); i += static_cast<size_t>(c.components)) {
            rgba.insert(rgba.end(), pixels.begin() + static_cast<long>(i), pixels.begin() + static_cast<long>(i) + 3);
            rgba.push_back(c.components == 4 ? pixels[i + 3] : 255);
        }
        EXPECT_EQ(peer.rgba, rgba);
    }
}

TEST(PngWriter, RefusesWhatItCannotWrite)
{
    TempDir dir;
    const Bytes pixels(64, 7);
    const std::string file = dir.file("refused.png");
    // The four refused calls share one path, so the single stat below covers them all.
    EXPECT_FALSE(savePng(2, 2, 2, pixels.data(), file.c_str()));
    EXPECT_FALSE(savePng(0, 2, 3, pixels.data(), file.c_str()));
    EXPECT_FALSE(savePng(2, -1, 3, pixels.data(), file.c_str()));
    EXPECT_FALSE(savePng(2, 2, 3, nullptr, file.c_str()));
    struct stat info;
    EXPECT_NE(stat(file.c_str(), &info), 0) << "nothing is created for a refused picture";
    // Here the picture itself is valid and only the directory is missing.
    EXPECT_FALSE(savePng(2, 2, 3, pixels.data(), dir.file("no-such-dir/picture.png").c_str()));
}

// Pictures given bottom row first, read back by stb_image pixel for pixel;
// odd widths give rows that are no multiple of 4 bytes, which the file
// stores unpadded.
TEST(TgaWriter, WritesEveryPixelTheOtherDecoderReadsBack)
{
    TempDir dir;
    // The rows take 9, 3, 15 and 12 bytes, so only the last is a multiple of 4.
    const struct {
        int width, height;
    } cases[] = { { 3, 2 }, { 1, 1 }, { 5, 3 }, { 4, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Bytes pixels(static_cast<size_t>(c.width * c.height * 3));
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<unsigned char>(i * 53 + 7);
        // TGA stores blue before red, so a writer that swapped the bytes in place would change the
        // caller's buffer; the copy reveals that.
        const Bytes original = pixels;
        const std::string file = dir.file("picture.tga");
        ASSERT_TRUE(saveTga(c.width, c.height, pixels.data(), file.c_str()));
        EXPECT_EQ(pixels, original) << "the caller's pixels stay as they were";
        // 18 is the length of the TGA header. A 5 x 3 picture gives 18 + 45 = 63 bytes, so any row
        // padding or data after the pixels would fail here.
        EXPECT_EQ(readBytes(file).size(), 18 + pixels.size());
        PeerImage peer;
        ASSERT_TRUE(decodeWithStb(file, peer));
        ASSERT_EQ(peer.width, c.width);
        ASSERT_EQ(peer.height, c.height);
        Bytes rgba;
        for (size_t i = 0; i < pixels.size(); i += 3) {
            rgba.insert(rgba.end(), pixels.begin() + static_cast<long>(i), pixels.begin() + static_cast<long>(i) + 3);
            rgba.push_back(255);
        }
        EXPECT_EQ(peer.rgba, rgba);
    }
}

TEST(TgaWriter, RefusesWhatItCannotWrite)
{
    TempDir dir;
    const Bytes pixels(64, 7);
    // TGA headers hold sizes in 16 bits, so a width of 65536 would be stored as 0. That case
    // claims far more pixels than the 64-byte buffer has, so it must be refused before any are
    // read.
    const struct {
        const char* name;
        int width, height;
        const unsigned char* pixels;
    } cases[] = {
        { "negative width", -1, 2, pixels.data() },
        { "negative height", 2, -1, pixels.data() },
        { "width beyond 16 bits", 65536, 1, pixels.data() },
        { "no pixels", 2, 2, nullptr },
    };
    // The cases share this name, so the file must still be missing after every one of them.
    const std::string file = dir.file("refused.tga");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(saveTga(c.width, c.height, c.pixels, file.c_str()));
        struct stat info;
        EXPECT_NE(stat(file.c_str(), &info), 0) << "nothing is created for a refused picture";
    }
    EXPECT_FALSE(saveTga(2, 2, pixels.data(), dir.file("no-such-dir/picture.tga").c_str()));
}
