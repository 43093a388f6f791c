// Build-time generator of the demo's surface maps: a wall of irregular,
// rounded fieldstones set in dark mortar.
//
//   fieldstone OUTPUT_DIR
//
// writes into OUTPUT_DIR
//   Fieldstone.tga        the stones' colour,
//   Fieldstone-bump.tga   a tangent-space normal map of their height field,
//   Fieldstone-gloss.tga  the specular strength (stones glossy, mortar matte),
// all 24-bit uncompressed TGA of the same size, stored bottom row first.
//
// The picture is laid out in texture space: column x runs with the first
// texture coordinate, row y (row 0 at the bottom) with the second. The demo's
// torus wraps the maps once each way, around a tube of circumference 2 pi and
// along a ring three times as long, so the image is three times as tall as it
// is wide and its stones come out round on the surface. Everything is periodic
// in both directions, so the maps tile without a seam.
//
// The normal map stores the unit normal n = normalize(-dh/dx, -dh/dy, 1) of
// the height field h(x, y) in that frame, each component v as the byte
// trunc(v * 127 + 128): red along growing x, green along growing y, blue out
// of the surface. A flat texel is (128, 128, 255).
//
// The program depends on nothing but the C++ library, so it builds before
// the rest of the project. Its output is a pure function of the constants
// below: every run writes the same bytes.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int width = 256;
constexpr int height = 768;

// The stones sit on a jittered grid of cellsX x cellsY cells (32
// texels square); cellsX divides width and cellsY divides height, so the
// grid wraps exactly.
constexpr int cellsX = 8;
constexpr int cellsY = 24;
constexpr float cellW = float(width) / cellsX;
constexpr float cellH = float(height) / cellsY;

struct Vec2 {
    float x, y;
};

struct Rgb {
    float r, g, b;
};

uint32_t hash(uint32_t a, uint32_t b, uint32_t c)
{
    uint32_t h = a * 0x8da6b343u ^ b * 0xd8163841u ^ c * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return h;
}

// A repeatable random number in [0, 1) for the integer triple.
float random01(int a, int b, int c)
{
    return (hash(uint32_t(a), uint32_t(b), uint32_t(c)) >> 8) * (1.0f / 16777216.0f);
}

int wrap(int i, int n)
{
    const int m = i % n;
    return m < 0 ? m + n : m;
}

float smooth(float t)
{
    return t * t * t * (t * (t * 6 - 15) + 10);
}

// Value noise on a lattice of periodX x periodY points over the whole
// picture, so it repeats with the picture. Result in [0, 1).
float valueNoise(float x, float y, int periodX, int periodY, int seed)
{
    const float fx = x * periodX / width;
    const float fy = y * periodY / height;
    const int ix = int(std::floor(fx));
    const int iy = int(std::floor(fy));
    const float tx = smooth(fx - ix);
    const float ty = smooth(fy - iy);
    auto at = [&](int i, int j) {
        return random01(wrap(i, periodX), wrap(j, periodY), seed);
    };
    const float bottom = at(ix, iy) + (at(ix + 1, iy) - at(ix, iy)) * tx;
    const float top = at(ix, iy + 1) + (at(ix + 1, iy + 1) - at(ix, iy + 1)) * tx;
    return bottom + (top - bottom) * ty;
}

// Octaves of value noise, each twice as fine and half as strong as the one
// before. Result in about [-0.5, 0.5].
float fractalNoise(float x, float y, int periodX, int periodY, int octaves, int seed)
{
    float sum = 0;
    float amplitude = 0.5f;
    float norm = 0;
    for (int k = 0; k < octaves; ++k) {
        sum += amplitude * (valueNoise(x, y, periodX, periodY, seed + k) - 0.5f);
        norm += amplitude;
        amplitude *= 0.5f;
        periodX *= 2;
        periodY *= 2;
    }
    return sum / norm;
}

// The stone of grid cell (i, j): its centre and its weight, which makes it
// claim more or less of the plane than its neighbours. i and j may lie outside
// the grid; the stone is then that of the wrapped cell moved by whole picture
// sizes.
struct Stone {
    Vec2 centre;
    float weight;  // in squared texels
};

Stone stoneAt(int i, int j)
{
    const int ci = wrap(i, cellsX);
    const int cj = wrap(j, cellsY);
    return {{(i + 0.2f + 0.6f * random01(ci, cj, 1)) * cellW,
             (j + 0.2f + 0.6f * random01(ci, cj, 2)) * cellH},
            (random01(ci, cj, 9) - 0.5f) * 0.5f * cellW * cellH};
}

// A smooth minimum: like min(a, b) far from a = b, lower where they meet, so
// the corners between straight stone edges come out rounded.
float smoothMin(float a, float b, float k)
{
    const float h = std::clamp(0.5f + 0.5f * (b - a) / k, 0.0f, 1.0f);
    return b + (a - b) * h - k * h * (1 - h);
}

struct Sample {
    int stoneI, stoneJ;  // wrapped grid cell of the stone the texel belongs to
    float inset;         // distance into the stone from its outline (< 0: mortar)
    float centreDist;    // distance from the stone's centre
};

// Finds the stone under texel (x, y): the cell of a weighted Voronoi (power)
// partition of a warped copy of the plane, and how far inside that stone's
// rounded outline the point lies.
Sample findStone(float x, float y)
{
    // Warping the point before the partition bends the straight cell edges
    // into irregular outlines.
    const Vec2 p{x + 6.0f * fractalNoise(x, y, 8, 24, 3, 10),
                 y + 6.0f * fractalNoise(x, y, 8, 24, 3, 20)};
    const int ci = int(std::floor(p.x / cellW));
    const int cj = int(std::floor(p.y / cellH));
    auto power = [&](const Stone& s) {
        const float dx = p.x - s.centre.x;
        const float dy = p.y - s.centre.y;
        return dx * dx + dy * dy - s.weight;
    };

    int bestI = ci;
    int bestJ = cj;
    float best = 1e30f;
    for (int dj = -2; dj <= 2; ++dj)
        for (int di = -2; di <= 2; ++di) {
            const float d = power(stoneAt(ci + di, cj + dj));
            if (d < best) {
                best = d;
                bestI = ci + di;
                bestJ = cj + dj;
            }
        }

    // The distance to the cell's outline is the smallest distance to the
    // straight borders between this stone and its neighbours; the border
    // with stone b lies where the two power distances are equal.
    const Stone a = stoneAt(bestI, bestJ);
    float edge = 1e30f;
    for (int dj = -2; dj <= 2; ++dj)
        for (int di = -2; di <= 2; ++di) {
            if (di == 0 && dj == 0)
                continue;
            const Stone b = stoneAt(bestI + di, bestJ + dj);
            const Vec2 ab{b.centre.x - a.centre.x, b.centre.y - a.centre.y};
            const float len = std::sqrt(ab.x * ab.x + ab.y * ab.y);
            const Vec2 mid{(a.centre.x + b.centre.x) * 0.5f, (a.centre.y + b.centre.y) * 0.5f};
            const float d = ((mid.x - p.x) * ab.x + (mid.y - p.y) * ab.y) / len
                          + (a.weight - b.weight) / (2 * len);
            edge = smoothMin(edge, d, 6.0f);
        }

    // Each stone has its own joint width, and the joint wanders a little.
    const int si = wrap(bestI, cellsX);
    const int sj = wrap(bestJ, cellsY);
    const float halfJoint = 1.8f + 1.2f * random01(si, sj, 3) + 1.2f * fractalNoise(x, y, 16, 48, 2, 30);
    const float cx = p.x - a.centre.x;
    const float cy = p.y - a.centre.y;
    return {si, sj, edge - halfJoint, std::sqrt(cx * cx + cy * cy)};
}

// Warm greys and browns of field stone; each stone mixes two of them.
constexpr Rgb stoneColours[] = {
    {0.52f, 0.49f, 0.45f},  // warm grey
    {0.47f, 0.38f, 0.29f},  // brown
    {0.63f, 0.57f, 0.47f},  // sandstone
    {0.37f, 0.34f, 0.31f},  // dark grey-brown
    {0.53f, 0.39f, 0.31f},  // rust brown
    {0.67f, 0.63f, 0.56f},  // pale limestone
    {0.43f, 0.42f, 0.40f},  // slate grey
};
constexpr int numStoneColours = sizeof(stoneColours) / sizeof(stoneColours[0]);

Rgb stoneColour(int i, int j)
{
    const Rgb& a = stoneColours[int(random01(i, j, 4) * numStoneColours)];
    const Rgb& b = stoneColours[int(random01(i, j, 5) * numStoneColours)];
    const float t = random01(i, j, 6);
    const float bright = 0.85f + 0.3f * random01(i, j, 7);
    return {(a.r + (b.r - a.r) * t) * bright,
            (a.g + (b.g - a.g) * t) * bright,
            (a.b + (b.b - a.b) * t) * bright};
}

// Per-texel noise that does not change from one texel to the next: the
// stone's fine grain.
float grain(int x, int y, int seed)
{
    return random01(wrap(x, width), wrap(y, height), seed) - 0.5f;
}

struct Maps {
    std::vector<float> heightField;  // in texels
    std::vector<Rgb> colour;         // 0..1
    std::vector<float> gloss;        // 0..1
};

Maps makeMaps()
{
    Maps maps;
    maps.heightField.resize(size_t(width) * height);
    maps.colour.resize(size_t(width) * height);
    maps.gloss.resize(size_t(width) * height);

    // Width of the rounded bevel from the joint up to a stone's face.
    const float bevel = 7.0f;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t at = size_t(y) * width + x;
            const Sample s = findStone(float(x), float(y));
            const float fine = grain(x, y, 40);
            const float speckle = fractalNoise(float(x), float(y), 64, 192, 2, 50);
            if (s.inset < 0) {
                // Mortar: low, rough, dark and matte; it darkens deeper in
                // the joint.
                const float depth = std::min(-s.inset, 3.0f);
                maps.heightField[at] = -depth * 0.4f + 1.2f * speckle + 0.5f * fine;
                const float shade = 0.17f + 0.05f * speckle + 0.05f * fine - 0.015f * depth;
                maps.colour[at] = {shade * 1.05f, shade, shade * 0.92f};
                maps.gloss[at] = 0.04f + 0.03f * fine;
                continue;
            }
            // Stone: a quarter-round bevel up from the joint, then a gently
            // domed, uneven face with fine grain.
            const float e = std::min(s.inset / bevel, 1.0f);
            const float rise = bevel * std::sqrt(1 - (1 - e) * (1 - e));
            const float lumps = fractalNoise(float(x), float(y), 16, 48, 3, 60 + s.stoneI + 7 * s.stoneJ);
            const float dome = 3.0f - 0.004f * s.centreDist * s.centreDist;
            maps.heightField[at] = rise + std::max(dome, 0.0f) + 5.0f * lumps * e + 0.8f * speckle + 0.35f * fine;

            const Rgb base = stoneColour(s.stoneI, s.stoneJ);
            const float mottle = 1 + 0.35f * fractalNoise(float(x), float(y), 12, 36, 4, 70)
                                   + 0.25f * lumps;
            // Scattered mineral grains, some dark and some light.
            const float mineral = grain(x, y, 41);
            const float specks = mineral > 0.45f ? -0.28f : mineral < -0.47f ? 0.22f : 0.0f;
            const float texture = mottle + 0.22f * speckle + 0.12f * fine + specks;
            // Darker toward the joint, where less light reaches.
            const float edgeShade = 0.55f + 0.45f * e;
            const float k = texture * edgeShade;
            maps.colour[at] = {base.r * k, base.g * k, base.b * k};
            maps.gloss[at] = std::clamp((0.4f + 0.35f * random01(s.stoneI, s.stoneJ, 8)
                                         + 0.5f * speckle) * (0.4f + 0.6f * e), 0.0f, 1.0f);
        }
    return maps;
}

unsigned char toByte(float v)
{
    return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f);
}

unsigned char normalByte(float v)
{
    return static_cast<unsigned char>(v * 127 + 128);
}

// Pixels are given as RGB rows, row 0 at the bottom.
bool writeTga(const std::string& path, const std::vector<unsigned char>& rgb)
{
    unsigned char header[18] = {};
    header[2] = 2;  // uncompressed true colour
    header[12] = width & 0xFF;
    header[13] = width >> 8;
    header[14] = height & 0xFF;
    header[15] = height >> 8;
    header[16] = 24;
    header[17] = 0;  // bottom row first, no alpha
    std::vector<unsigned char> bgr(rgb.size());
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        bgr[i] = rgb[i + 2];
        bgr[i + 1] = rgb[i + 1];
        bgr[i + 2] = rgb[i];
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = std::fwrite(header, 1, sizeof header, f) == sizeof header &&
                         std::fwrite(bgr.data(), 1, bgr.size(), f) == bgr.size();
    return std::fclose(f) == 0 && written;
}

std::vector<unsigned char> colourImage(const Maps& maps)
{
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < maps.colour.size(); ++i) {
        rgb[3 * i] = toByte(maps.colour[i].r);
        rgb[3 * i + 1] = toByte(maps.colour[i].g);
        rgb[3 * i + 2] = toByte(maps.colour[i].b);
    }
    return rgb;
}

std::vector<unsigned char> normalImage(const Maps& maps)
{
    // Heights are in texels; the scale sets how steep the stones' slopes
    // look to the light.
    const float scale = 0.7f;
    auto h = [&](int x, int y) { return maps.heightField[size_t(wrap(y, height)) * width + wrap(x, width)]; };
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const float dx = (h(x + 1, y) - h(x - 1, y)) * 0.5f * scale;
            const float dy = (h(x, y + 1) - h(x, y - 1)) * 0.5f * scale;
            const float len = std::sqrt(dx * dx + dy * dy + 1);
            const size_t at = (size_t(y) * width + x) * 3;
            rgb[at] = normalByte(-dx / len);
            rgb[at + 1] = normalByte(-dy / len);
            rgb[at + 2] = normalByte(1 / len);
        }
    return rgb;
}

std::vector<unsigned char> glossImage(const Maps& maps)
{
    std::vector<unsigned char> rgb(size_t(width) * height * 3);
    for (size_t i = 0; i < maps.gloss.size(); ++i)
        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = toByte(maps.gloss[i]);
    return rgb;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    const Maps maps = makeMaps();
    const struct {
        const char* name;
        std::vector<unsigned char> pixels;
    } outputs[] = {
        {"Fieldstone.tga", colourImage(maps)},
        {"Fieldstone-bump.tga", normalImage(maps)},
        {"Fieldstone-gloss.tga", glossImage(maps)},
    };
    for (const auto& out : outputs) {
        const std::string path = dir + "/" + out.name;
        if (!writeTga(path, out.pixels)) {
            std::fprintf(stderr, "fieldstone: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
