// The generated fieldstone maps in the demo's data directory: their files,
// their tiling, and that the three maps describe the same stones (the normal
// map's slopes fall towards the mortar, the gloss is high on the stones).
// Pixels are decoded by an independent reader (stb_image).

#include "tests/support/TempDir.h"
#include "tests/image/ImagePeer.h"

#include <gtest/gtest.h>


#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char* const kMapNames[] = { "Fieldstone.tga", "Fieldstone-bump.tga", "Fieldstone-gloss.tga" };

struct Image {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb; // row 0 at the bottom, as the texture holds it

    // Wraps around both edges, as the texture does on the torus.
    const unsigned char* at(int x, int y) const
    {
        x = ((x % width) + width) % width;
        y = ((y % height) + height) % height;
        return &rgb[(size_t(y) * width + x) * 3];
    }
};

Image load(const char* name)
{
    const std::string path = std::string(DEMOKIT_DEMO_DATA_DIR) + "/" + name;
    PeerImage peer;
    EXPECT_TRUE(decodeWithStb(path, peer));
    Image image;
    image.width = peer.width;
    image.height = peer.height;
    image.rgb = firstComponents(peer, 3);
    return image;
}

float decode(unsigned char b)
{
    return (b - 128) / 127.0f;
}

float luminance(const unsigned char* p)
{
    return (0.3f * p[0] + 0.59f * p[1] + 0.11f * p[2]) / 255;
}

// Mean absolute difference of neighbouring columns (dx = 1) or rows, either
// across the wrap-around seam or inside the picture.
double neighbourDifference(const Image& image, bool columns, bool seam)
{
    const int count = columns ? image.width : image.height;
    const int along = columns ? image.height : image.width;
    double sum = 0;
    int n = 0;
    for (int i = seam ? count - 1 : 0; i < (seam ? count : count - 1); i++)
        for (int j = 0; j < along; j++)
            for (int c = 0; c < 3; c++) {
                const unsigned char* a = columns ? image.at(i, j) : image.at(j, i);
                const unsigned char* b = columns ? image.at(i + 1, j) : image.at(j, i + 1);
                sum += std::abs(a[c] - b[c]);
                n++;
            }
    return sum / n;
}

} // namespace

TEST(FieldstoneMaps, ThreeUncompressed24BitFilesOfOneSize)
{
    for (const char* name : kMapNames) {
        const std::string bytes = readFileBytes(std::string(DEMOKIT_DEMO_DATA_DIR) + "/" + name);
        ASSERT_GE(bytes.size(), 18u) << name;
        const auto byte = [&](int i) { return static_cast<unsigned char>(bytes[i]); };
        const int width = byte(12) | byte(13) << 8, height = byte(14) | byte(15) << 8;
        EXPECT_EQ(byte(2), 2) << name << ": uncompressed true colour";
        EXPECT_EQ(byte(16), 24) << name;
        EXPECT_EQ(width, 256) << name;
        EXPECT_EQ(height, 768) << name;
        EXPECT_EQ(width % 4, 0) << name << ": rows must be whole 4-byte units for the upload";
        EXPECT_EQ(bytes.size(), 18u + size_t(width) * height * 3) << name;
    }
}

TEST(FieldstoneMaps, EveryMapTilesWithoutASeam)
{
    for (const char* name : kMapNames) {
        const Image image = load(name);
        ASSERT_FALSE(image.rgb.empty()) << name;
        for (const bool columns : { true, false }) {
            const double inside = neighbourDifference(image, columns, false);
            const double seam = neighbourDifference(image, columns, true);
            EXPECT_LT(seam, inside * 1.5 + 0.5) << name << (columns ? ": left/right" : ": top/bottom");
        }
    }
}

TEST(FieldstoneMaps, NormalsAreUnitAndFaceOutwards)
{
    const Image bump = load("Fieldstone-bump.tga");
    ASSERT_FALSE(bump.rgb.empty());
    int tilted = 0;
    for (int y = 0; y < bump.height; y++)
        for (int x = 0; x < bump.width; x++) {
            const unsigned char* p = bump.at(x, y);
            const float nx = decode(p[0]), ny = decode(p[1]), nz = decode(p[2]);
            const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
            ASSERT_NEAR(len, 1, 0.02) << x << "," << y;
            ASSERT_GT(nz, 0) << x << "," << y;
            tilted += nz < 0.9f;
        }
    // The stones' bevels and the mortar's roughness; not a flat map.
    EXPECT_GT(tilted, bump.width * bump.height / 10);
}

// The gloss rises from the matte mortar onto the stones much as the height
// does, so where it changes steeply the normals lean against its slope:
// red against the slope along the first texture coordinate (columns), green
// against the slope along the second (rows, from the bottom).
TEST(FieldstoneMaps, NormalsLeanAwayFromTheStones)
{
    const Image bump = load("Fieldstone-bump.tga");
    const Image gloss = load("Fieldstone-gloss.tga");
    ASSERT_FALSE(bump.rgb.empty());
    ASSERT_FALSE(gloss.rgb.empty());
    for (const bool alongX : { true, false }) {
        int agree = 0, steep = 0;
        for (int y = 0; y < gloss.height; y++)
            for (int x = 0; x < gloss.width; x++) {
                const int dx = alongX ? 1 : 0, dy = alongX ? 0 : 1;
                const int slope = gloss.at(x + dx, y + dy)[0] - gloss.at(x - dx, y - dy)[0];
                if (std::abs(slope) < 40)
                    continue;
                const float lean = decode(bump.at(x, y)[alongX ? 0 : 1]);
                steep++;
                agree += (lean < 0) == (slope > 0);
            }
        ASSERT_GT(steep, 1000) << (alongX ? "x" : "y");
        EXPECT_GT(agree, steep * 8 / 10) << (alongX ? "x" : "y") << ": " << agree << " of " << steep;
    }
}

// Stones: warm greys and browns, glossy; mortar: dark and matte.
TEST(FieldstoneMaps, GlossyWarmStonesInDarkMatteMortar)
{
    const Image colour = load("Fieldstone.tga");
    const Image gloss = load("Fieldstone-gloss.tga");
    ASSERT_FALSE(colour.rgb.empty());
    ASSERT_FALSE(gloss.rgb.empty());
    double red = 0, green = 0, blue = 0, mortarGloss = 0, stoneGloss = 0;
    int mortar = 0, stone = 0;
    for (int y = 0; y < colour.height; y++)
        for (int x = 0; x < colour.width; x++) {
            const unsigned char* c = colour.at(x, y);
            const float l = luminance(c);
            if (l < 0.2f) {
                mortar++;
                mortarGloss += gloss.at(x, y)[0] / 255.0;
            } else if (l > 0.35f) {
                stone++;
                stoneGloss += gloss.at(x, y)[0] / 255.0;
                red += c[0];
                green += c[1];
                blue += c[2];
            }
        }
    const int total = colour.width * colour.height;
    EXPECT_GT(mortar, total / 10);
    EXPECT_GT(stone, total / 3);
    EXPECT_LT(mortarGloss / mortar, 0.1);
    EXPECT_GT(stoneGloss / stone, 0.3);
    EXPECT_GT(red, green) << "warm";
    EXPECT_GT(green, blue) << "warm";
    EXPECT_LT(red, blue * 1.5) << "greys and browns, not a strong colour";
}
