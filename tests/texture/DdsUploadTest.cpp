#include "texture/DdsLoader.h"

#include "glext/EntryPoints.h"
#include "tests/support/TempDir.h"
#include "tests/texture/DdsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

struct UploadCase {
    const char* name;
    std::string path;
    int levels;
    bool compareAlpha; // DXT1 images are uploaded as opaque RGB
};

// The largest difference between the driver's and ImageMagick's decoding of
// the same blocks: both interpolate the 5-6-5 end points, with their own
// rounding.
int largestDifference(const Bytes& ours, const Bytes& peer, bool compareAlpha)
{
    int largest = 0;
    for (size_t i = 0; i < ours.size(); ++i)
        if (compareAlpha || i % 4 != 3)
            largest = std::max(largest, std::abs(ours[i] - peer[i]));
    return largest;
}

TEST(DdsUpload, TheDriverDecodesTheBlocksAsImageMagickDoes)
{
    TempDir dir;
    const std::string source = dir.file("source.png");
    ASSERT_TRUE(runConvert({"-size", "64x32", "-seed", "7", "plasma:fractal", "-alpha", "set",
                            "-channel", "A", "-fx", "i/w", "+channel", source}));
    std::vector<UploadCase> cases;
    for (const char* compression : {"dxt1", "dxt5"}) {
        for (const char* mipmaps : {"0", "6"}) {
            const std::string name = std::string(compression) + " mipmaps " + mipmaps;
            const std::string path = dir.file(name + ".dds");
            ASSERT_TRUE(runConvert({source, "-define",
                                    std::string("dds:compression=") + compression, "-define",
                                    std::string("dds:mipmaps=") + mipmaps, path}));
            cases.push_back({"ImageMagick", path, 1 + atoi(mipmaps), compression[3] == '5'});
        }
    }
    // ImageMagick reads DXT3 but does not write it: any bytes are valid blocks.
    const std::string dxt3 = dir.write("dxt3.dds", [] {
        const Bytes file = ddsFile(compressedFields("DXT3", 16, 8, 2), patternBytes(128 + 32, 8));
        return std::string(file.begin(), file.end());
    }());
    cases.push_back({"DXT3", dxt3, 2, true});

    for (const UploadCase& c : cases) {
        SCOPED_TRACE(c.path);
        const Bytes bytes = readBytes(c.path);
        DdsLoader loader;
        const std::unique_ptr<Texture> image(loader.load(memoryFile(bytes).get()));
        ASSERT_NE(image, nullptr);
        ASSERT_TRUE(image->isCompressed());

        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        EXPECT_TRUE(image->upload(GL_TEXTURE_2D, true));
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        GLint width = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, c.levels - 1, GL_TEXTURE_WIDTH, &width);
        EXPECT_EQ(width, std::max(1, image->getWidth() >> (c.levels - 1)));

        const size_t pixels = static_cast<size_t>(image->getWidth()) * image->getHeight();
        Bytes ours(pixels * 4);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, ours.data());
        glDeleteTextures(1, &name);
        Bytes peer;
        ASSERT_TRUE(decodeWithImageMagick(c.path, pixels, peer));
        EXPECT_LE(largestDifference(ours, peer, c.compareAlpha), 2);
    }
}

} // namespace
