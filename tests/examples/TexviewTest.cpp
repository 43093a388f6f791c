// demokit-texview as a user meets it: what it prints, what its window shows
// (every pixel of the picture against an independent decoder's, the cube
// map's cross, the volume's slices, the normal map) and how it ends.

#include "tests/examples/ExampleRun.h"
#include "tests/files/ArchiveFixtures.h"
#include "tests/rar/RarTestSupport.h"
#include "tests/support/TempDir.h"
#include "tests/image/DdsFile.h"
#include "tests/image/KtxFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

using namespace demokit::internal;

namespace {

const char* const kTitle = "demokit-texview";
const std::string kTexview = exampleProgram("DEMOKIT_TEXVIEW_EXE", DEMOKIT_TEXVIEW_EXE);
// The literal coordinates in the tests below (128, 256, 384 and the like) are worked out for a
// side of 512, so a change here means changing them too.
const int kWindow = 512;

using Rgb = std::array<int, 3>;

// The picture as R, G, B, A groups with its top row first, as it is seen.
struct Picture {
    // A width of zero stands for a picture that could not be decoded; the tests look at it before
    // they start the viewer.
    int width = 0;
    int height = 0;
    Bytes rgba;

    // Finds the group at (y * width + x) * 4 and leaves alpha out, so the comparisons see colour
    // alone. In a picture 8 wide, x 3 and y 2 give byte 76. The coordinates are not checked.
    Rgb at(int x, int yFromTop) const
    {
        const unsigned char* p = &rgba[(static_cast<size_t>(yFromTop) * width + x) * 4];
        return { p[0], p[1], p[2] };
    }
};

// Turns the peer's rows over, as they come bottom row first: with a height of 32, row 0 of the
// result is the peer's row 31. What comes from decodeWithStb must pass through here before it is
// compared.
Picture fromPeer(const PeerImage& peer)
{
    // The bytes are sized at once because the loop copies into existing storage, whole rows at a
    // time.
    Picture picture { peer.width, peer.height, Bytes(peer.rgba.size()) };
    const size_t row = static_cast<size_t>(peer.width) * 4;
    for (int y = 0; y < peer.height; y++)
        std::copy_n(peer.rgba.begin() + (peer.height - 1 - y) * row, row, picture.rgba.begin() + y * row);
    return picture;
}

// Fractions are cut off, not rounded, so a centre at 132.5 reads pixel 132. Here y counts down
// from the top.
Rgb shotAt(const Screenshot& shot, double x, double y)
{
    const unsigned char* p = shot.pixel(static_cast<int>(x), static_cast<int>(y));
    return { p[0], p[1], p[2] };
}

// The tolerance holds for each channel by itself and includes its limit; 0 asks for equality.
bool closeTo(const Rgb& a, const Rgb& b, int tolerance)
{
    for (int i = 0; i < 3; i++)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

std::string describe(const Rgb& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// The viewer fits a w x h picture into the window at its own aspect, centred.
struct Placement {
    // The order matters: members are initialised as they are declared, and x0 and y0 are computed
    // from scale.
    double scale, x0, y0;

    // The smaller of the two ratios makes the whole picture fit, and the space left over is
    // halved. For 64 x 32 the scale is min(8, 16) = 8, x0 is 0 and y0 is (512 - 256) / 2 = 128.
    // For 8 x 12 the height decides: the scale is 42.67 and x0 is 85.33. Neither size may be zero.
    Placement(int w, int h)
        : scale(std::min(double(kWindow) / w, double(kWindow) / h)), x0((kWindow - w * scale) / 2),
          y0((kWindow - h * scale) / 2)
    {
    }
    // Takes a position in picture pixels, so callers add 0.5 to reach the middle of one. In a 64 x
    // 32 picture the first pixel's centre lies at 4 across and, through y, 132 down.
    double x(double px) const { return x0 + px * scale; }
    double y(double py) const { return y0 + py * scale; }
};

// Every pixel of the picture shows at the centre of its square, and the
// window is black beside the picture.
testing::AssertionResult showsPicture(const Screenshot& shot, const Picture& picture, int tolerance)
{
    // This must come first: the placement below assumes a shot of kWindow by kWindow, and an empty
    // shot would have no pixels to read.
    if (shot.width != kWindow || shot.height != kWindow)
        return testing::AssertionFailure() << "window of " << shot.width << " x " << shot.height;
    const Placement place(picture.width, picture.height);
    int wrong = 0;
    std::string first;
    for (int y = 0; y < picture.height; y++)
        for (int x = 0; x < picture.width; x++) {
            // The centre keeps the sample away from the borders between enlarged pixels, where
            // rounding could pick a neighbour.
            const Rgb seen = shotAt(shot, place.x(x + 0.5), place.y(y + 0.5)), expected = picture.at(x, y);
            // The count goes up only for a pixel that differs, since && skips the right side
            // otherwise; the text is built for the first such pixel alone.
            if (!closeTo(seen, expected, tolerance) && wrong++ == 0)
                first = "pixel " + std::to_string(x) + "," + std::to_string(y) + " from the top shows "
                      + describe(seen) + " for " + describe(expected);
        }
    if (wrong)
        return testing::AssertionFailure() << wrong << " pixels differ; " << first;
    // Beside the picture: above it for a wide one, left of it for a tall one.
    const Rgb outside = place.y0 >= 2 ? shotAt(shot, kWindow / 2, place.y0 / 2) : shotAt(shot, place.x0 / 2, kWindow / 2);
    // A margin under two pixels is not judged. A square picture has none, and the point sampled
    // for it, (0, 256), belongs to the picture. For 64 x 32 the sample is (256, 64), halfway up
    // the band above.
    if ((place.y0 >= 2 || place.x0 >= 2) && outside != Rgb { 0, 0, 0 })
        return testing::AssertionFailure() << "beside the picture: " << describe(outside);
    return testing::AssertionSuccess();
}

// Waits for the picture to show.
std::function<bool(const Screenshot&)> showing(const Picture& picture, int tolerance)
{
    // The picture is captured by value, so the returned function does not depend on the caller's
    // object. Only yes or no comes out of it; the tests call showsPicture again on the captured
    // shot to get the message.
    return [picture, tolerance](const Screenshot& shot) { return bool(showsPicture(shot, picture, tolerance)); };
}

// Four quadrants: red and green above, blue and yellow below, each 32 x 16
// unless quadrant names another size.
void makeQuadrants(const std::string& path, const std::vector<std::string>& options = {},
                   const std::string& quadrant = "32x16")
{
    // The first +append sets red and lime side by side, the parentheses do the same for blue and
    // yellow on their own, and -append stacks the two rows. The result is twice the quadrant's
    // size each way: 64 x 32 by default.
    std::vector<std::string> args = { "-size", quadrant, "xc:red", "-size", quadrant, "xc:lime", "+append", "(",
                                      "-size", quadrant, "xc:blue", "-size", quadrant, "xc:yellow", "+append", ")",
                                      "-append" };
    // The options stand after the finished picture and before the output name, so they act on the
    // whole of it and on how it is written.
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(path);
    // A failed ASSERT leaves only this helper, which is why it returns void; the calling test goes
    // on and meets the missing file later.
    ASSERT_TRUE(runConvert(args));
}

Picture stbPicture(const std::string& path)
{
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. After a
    // failure the caller gets whatever peer holds.
    PeerImage peer;
    EXPECT_TRUE(decodeWithStb(path, peer));
    return fromPeer(peer);
}

Picture imageMagickPicture(const std::string& path, int width, int height)
{
    // The size has to come from the caller, as only pixels are asked of the decoder. The rows are
    // taken as top first, without the turn that fromPeer makes.
    Picture picture { width, height, {} };
    EXPECT_TRUE(decodeWithImageMagick(path, size_t(width) * height, picture.rgba));
    // No pixels means no picture: the width goes back to zero, which the caller's check on the
    // width catches, and at() never indexes an empty buffer.
    return picture.rgba.empty() ? Picture() : picture;
}

// DXT1 colours of 5, 6 and 5 bits and what a decoder makes of them: the top
// bits repeated into the low ones.
struct Colour565 {
    // Red and blue run from 0 to 31 and green from 0 to 63. Nothing masks them, so a larger value
    // would spill into its neighbour when packed.
    int r, g, b;
    // Red takes the top five bits, green the middle six and blue the low five: { 16, 32, 0 } gives
    // 0x8000 | 0x0400 = 0x8400.
    uint16_t packed() const { return uint16_t(r << 11 | g << 5 | b); }
    // A red of 16 becomes 128 | 4 = 132 and a green of 32 becomes 128 | 2 = 130, while 31 and 63
    // both reach exactly 255.
    Rgb expanded() const { return { r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2 }; }
};

// One 4 x 4 DXT1 block of one colour.
Bytes solidBlock(const Colour565& c)
{
    // Both end colours are the same and the four index bytes are zero, so each of the 16 texels
    // picks the first colour. Index 0 matters: with equal end colours a DXT1 block is in its
    // three-colour mode, where index 3 means black.
    Bytes block;
    appendLE16(block, c.packed());
    appendLE16(block, c.packed());
    block.resize(8, 0);
    return block;
}

// Tests that open a window share this fixture. GoogleTest builds a new one for each test, so each
// has its own display and an empty directory; the ExampleRun objects are locals of the test bodies
// and are gone before either is torn down.
class Texview : public testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no viewer is started without a
    // display.
    void SetUp() override { ASSERT_TRUE(display.ok()); }

    // The program's path goes first, as argv[0], with the arguments after it in the order given.
    std::vector<std::string> command(const std::vector<std::string>& args) const
    {
        std::vector<std::string> argv = { kTexview };
        argv.insert(argv.end(), args.begin(), args.end());
        return argv;
    }

    // With the temporary directory as working directory the tests can name files without a path,
    // and the viewer's output, which repeats the name, can be compared word for word.
    ProcessOptions inDir() const
    {
        ProcessOptions options;
        options.workingDir = dir.path();
        return options;
    }

    PrivateDisplay display;
    TempDir dir;
};

// One row of the table: make writes the file, peer says what it should look like, and the viewer's
// picture and printed line are held against peer and info.
struct FlatCase {
    const char* name;
    // The bare name, used both to write the file and as the viewer's argument; info has to begin
    // with it.
    const char* file;
    std::function<void(const TempDir& dir, const std::string& name)> make;
    // Gets the full path after make has run. Rows whose colours are known beforehand ignore it and
    // build the picture themselves.
    std::function<Picture(const std::string& path)> peer;
    // The whole expected standard output except for its newline.
    const char* info;
    // Steps allowed in each channel; it is above zero where decoding or an sRGB round trip may
    // land a little off.
    int tolerance;
};

Picture quadrantsPeer(const std::string& path)
{
    return stbPicture(path);
}

// 8 x 8 in four blocks (red, green, blue and last), then the 4 x 4 level
// of one block.
Bytes dxt1Quadrants(const Colour565& last = { 16, 32, 16 })
{
    // Each channel is either empty or full, so it expands to exactly 0 or 255 and can be compared
    // without tolerance.
    const Colour565 red { 31, 0, 0 }, green { 0, 63, 0 }, blue { 0, 0, 31 };
    // Blocks run left to right, then down: two for the upper half and two for the lower. The fifth
    // is the whole 4 x 4 level, which makes 40 bytes in all.
    return solidBlock(red) + solidBlock(green) + solidBlock(blue) + solidBlock(last) + solidBlock(last);
}

// An 8 x 8 picture of four solid 4 x 4 quadrants, top left first.
Picture blockQuadrants(const std::array<Rgb, 4>& colours)
{
    // Alpha is left at zero, which does no harm in a comparison; code that writes these bytes to a
    // file has to fill it in.
    Picture picture { 8, 8, Bytes(8 * 8 * 4) };
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            // Whole division picks the quadrant: x 5, y 2 gives 0 * 2 + 1 = 1, the top right one.
            const Rgb& c = colours[(y / 4) * 2 + x / 4];
            std::copy(c.begin(), c.end(), picture.rgba.begin() + (y * 8 + x) * 4);
        }
    return picture;
}

// The same as BC1 sRGB blocks behind the extended header, in colours that
// sRGB decoding keeps as they are.
Bytes srgbDxt1Quadrants()
{
    DxgiFields dxgi;
    dxgi.format = 72;
    // The code DX10 sends the reader to the extended header for the format. Full white replaces
    // the default last colour because 0 and 255 stay put under the sRGB curve, while a middle tone
    // such as 132 would not.
    return extendedDdsFile(compressedFields("DX10", 8, 8, 2), dxgi, dxt1Quadrants({ 31, 63, 31 }));
}

// The rows run one after another in a single test and share its directory, so each needs a file
// name of its own. A failed ASSERT inside one of these functions leaves only that function.
const FlatCase flatCases[] = {
    { "PNG", "quad.png", [](const TempDir& d, const std::string& n) { makeQuadrants(d.file(n)); }, quadrantsPeer,
      "quad.png: 64 x 32, 3 components, GL_RGB, 1 level", 0 },
    { "TGA with alpha", "quad.tga",
      [](const TempDir& d, const std::string& n) {
          // Half-transparent pixels must still show their full colour: the comparison allows no
          // difference, so blending with the black background would fail it.
          makeQuadrants(d.file(n), { "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%" });
      },
      quadrantsPeer, "quad.tga: 64 x 32, 4 components, GL_RGBA, 1 level", 0 },
    { "BMP", "quad.bmp", [](const TempDir& d, const std::string& n) {
          // ImageMagick picks the output format from the BMP3: prefix, so the picture is made as a
          // PNG first and converted in a second step.
          makeQuadrants(d.file("bmp-source.png"));
          ASSERT_TRUE(runConvert({ d.file("bmp-source.png"), "BMP3:" + d.file(n) }));
      },
      quadrantsPeer, "quad.bmp: 64 x 32, 3 components, GL_RGB, 1 level", 0 },
    // Without chroma subsampling the decoders agree to a few steps.
    { "JPEG", "quad.jpg", [](const TempDir& d, const std::string& n) {
          makeQuadrants(d.file(n), { "-sampling-factor", "1x1", "-quality", "95" });
      },
      quadrantsPeer, "quad.jpg: 64 x 32, 3 components, GL_RGB, 1 level", 8 },
    // Rows are stored top first; every pixel differs from its neighbours.
    { "DDS 24-bit", "tall.dds",
      [](const TempDir& d, const std::string& n) {
          // The masks put red in the highest of the three bytes, so a pixel is stored blue, green,
          // red. A row has 8 * 3 = 24 bytes, already a multiple of four, so row padding plays no
          // part. Being taller than wide, this picture also has its black margin checked at the
          // left.
          d.write(n, ddsFile(uncompressedFields(24, 8, 12, 0xFF0000, 0xFF00, 0xFF, 0), patternBytes(8 * 12 * 3, 5)));
      },
      [](const std::string& p) { return imageMagickPicture(p, 8, 12); },
      "tall.dds: 8 x 12, 3 components, GL_RGB, 1 level", 0 },
    { "DDS DXT1 with two levels", "dxt1.dds",
      [](const TempDir& d, const std::string& n) { d.write(n, ddsFile(compressedFields("DXT1", 8, 8, 2), dxt1Quadrants())); },
      [](const std::string& p) { return imageMagickPicture(p, 8, 8); },
      "dxt1.dds: 8 x 8, 3 components, GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 2 levels", 0 },
    { "DDS BC1 sRGB", "srgb.dds", [](const TempDir& d, const std::string& n) { d.write(n, srgbDxt1Quadrants()); },
      [](const std::string&) { return blockQuadrants({ { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 255 } } }); },
      "srgb.dds: 8 x 8, 3 components, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT (sRGB), 2 levels", 0 },
    // sRGB bytes of middle tones, which sampling decodes: shown as stored,
    // as the same bytes in a PNG would be.
    { "DDS RGBA8 sRGB, middle tones", "tones.dds",
      [](const TempDir& d, const std::string& n) {
          DxgiFields dxgi;
          dxgi.format = 29; // R8G8B8A8_UNORM_SRGB
          const Picture tones = blockQuadrants({ { { 200, 100, 50 }, { 30, 160, 220 }, { 128, 128, 128 }, { 90, 20, 240 } } });
          Bytes rgba = tones.rgba;
          // Every fourth byte from the third on is an alpha, which blockQuadrants left at zero;
          // the file gets opaque pixels.
          for (size_t i = 3; i < rgba.size(); i += 4)
              rgba[i] = 255;
          // Unlike the 24-bit masks, these put red in the lowest byte, which matches the R, G, B,
          // A order of the bytes above.
          d.write(n, extendedDdsFile(uncompressedFields(32, 8, 8, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), dxgi, rgba));
      },
      [](const std::string&) { return blockQuadrants({ { { 200, 100, 50 }, { 30, 160, 220 }, { 128, 128, 128 }, { 90, 20, 240 } } }); },
      "tones.dds: 8 x 8, 4 components, GL_RGBA (sRGB), 1 level", 2 },
    // One channel: GL fills green and blue with zero.
    { "DDS ATI1 (RGTC1)", "ati1.dds",
      [](const TempDir& d, const std::string& n) {
          Bytes blocks;
          // An RGTC1 block holds two end values and six bytes of indices. With equal ends and zero
          // indices the whole block has that one red; the four blocks follow in the order top
          // left, top right, bottom left, bottom right.
          for (unsigned char red : { 200, 150, 100, 50 })
              blocks = blocks + Bytes { red, red, 0, 0, 0, 0, 0, 0 };
          d.write(n, ddsFile(compressedFields("ATI1", 8, 8, 1), blocks));
      },
      [](const std::string&) { return blockQuadrants({ { { 200, 0, 0 }, { 150, 0, 0 }, { 100, 0, 0 }, { 50, 0, 0 } } }); },
      "ati1.dds: 8 x 8, 3 components, GL_COMPRESSED_RED_RGTC1, 1 level", 0 },
};

} // namespace

TEST_F(Texview, ShowsEveryPixelOfA2DImageAtItsAspect)
{
    for (const FlatCase& c : flatCases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file(c.file);
        // The file has to exist before peer is asked, since most of the peers read it.
        c.make(dir, c.file);
        const Picture expected = c.peer(path);
        // Stops before a viewer is started for nothing, and before Placement would divide by a
        // zero width.
        ASSERT_GT(expected.width, 0);
        ExampleRun view(command({ c.file }), kTitle, inDir());
        ASSERT_TRUE(view.ok());
        // The shot is judged again after the wait, so a picture that never came right fails with
        // the first wrong pixel named.
        EXPECT_TRUE(showsPicture(view.capture(showing(expected, c.tolerance)), expected, c.tolerance));
        // The output is compared only once the program has ended, when all of it is there.
        const ProcessResult result = view.quitWith("q");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, std::string(c.info) + "\n");
        EXPECT_EQ(result.err, "");
    }
}

// 1024 x 512 shows at half size, 512 x 256 across the middle of the window.
TEST_F(Texview, ShrinksALargeImageIntoTheWindow)
{
    // Two quadrants each way make 1024 x 512. The scale is min(0.5, 1) = 0.5, so the picture
    // covers rows 128 to 383 and leaves a black band above and below.
    makeQuadrants(dir.file("large.png"), {}, "512x256");
    ExampleRun view(command({ "large.png" }), kTitle, inDir());
    ASSERT_TRUE(view.ok());
    const Rgb red { 255, 0, 0 }, green { 0, 255, 0 }, blue { 0, 0, 255 }, yellow { 255, 255, 0 }, black { 0, 0, 0 };
    const Screenshot shot = view.capture([&](const Screenshot& s) { return shotAt(s, 128, 192) == red; });
    ASSERT_EQ(shot.width, kWindow);
    // The first four points are the centres of the quadrants. The next two lie just inside the
    // picture's top left and bottom right corners, and the last two are three rows out into the
    // black bands.
    const struct {
        int x, y;
        Rgb colour;
    } points[] = { { 128, 192, red }, { 384, 192, green }, { 128, 320, blue }, { 384, 320, yellow },
                   { 2, 130, red }, { 509, 381, yellow }, { 256, 125, black }, { 256, 386, black } };
    for (const auto& p : points)
        EXPECT_EQ(shotAt(shot, p.x, p.y), p.colour) << p.x << "," << p.y;
    const ProcessResult result = view.quitWith("q");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "large.png: 1024 x 512, 3 components, GL_RGB, 1 level\n");
}

TEST_F(Texview, FindsTheFileInsideTheArchivesNamed)
{
    // The picture is made in a directory apart from the viewer's working directory. A loose
    // quad.png there could be opened in place of the one in the archive.
    TempDir source;
    makeQuadrants(source.file("quad.png"));
    const std::string png = readFileBytes(source.file("quad.png"));
    const Picture expected = stbPicture(source.file("quad.png"));
    const std::string zip = zipWithTool(dir, "pictures.zip", { { "quad.png", png } });
    const std::string rar = rartest::save(dir, "pictures.rar",
        rartest::writeChecked({ false, { rartest::storedFile("quad.png", Bytes(png.begin(), png.end())) } }).bytes);
    // A ZIP is announced on standard output before the picture's line, and a RAR is not. The
    // archive string is both the argument and part of the expected text, so the two must stay the
    // same.
    const struct {
        std::string archive;
        std::string printedFirst;
    } cases[] = { { zip, "Added zip source: " + zip + "\n" }, { rar, "" } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive);
        ExampleRun view(command({ "quad.png", c.archive }), kTitle, inDir());
        ASSERT_TRUE(view.ok());
        EXPECT_TRUE(showsPicture(view.capture(showing(expected, 0)), expected, 0));
        const ProcessResult result = view.quitWith("Escape");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, c.printedFirst + "quad.png: 64 x 32, 3 components, GL_RGB, 1 level\n");
    }
}

// The faces of a cube map, each with two colours (top and bottom half),
// unfolded: +Y above +Z; -X, +Z, +X, -Z across; -Y below.
TEST_F(Texview, UnfoldsACubeMapIntoACross)
{
    // Faces are listed in file order: +X, -X, +Y, -Y, +Z, -Z. All twelve colours differ, so a face
    // that is swapped, or turned upside down, cannot pass.
    const Colour565 top[6] = { { 31, 0, 0 }, { 0, 63, 0 }, { 0, 0, 31 }, { 31, 63, 0 }, { 0, 63, 31 }, { 31, 0, 31 } };
    const Colour565 bottom[6] = { { 16, 32, 0 }, { 0, 32, 16 }, { 16, 0, 16 }, { 31, 32, 16 }, { 16, 63, 31 }, { 31, 16, 0 } };
    // One loop fills both, so the two files describe the same cube, once as plain bytes and once
    // as blocks.
    Bytes plain, dxt1;
    for (int face = 0; face < 6; face++) {
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                const Rgb c = (y < 4 ? top : bottom)[face].expanded();
                // Blue goes first, because the masks given below place red in the third byte.
                plain.insert(plain.end(), { uint8_t(c[2]), uint8_t(c[1]), uint8_t(c[0]) });
            }
        // A face of 8 x 8 is two rows of two blocks, so the upper row takes the top colour and the
        // lower row the bottom one.
        dxt1 = dxt1 + solidBlock(top[face]) + solidBlock(top[face]) + solidBlock(bottom[face]) + solidBlock(bottom[face]);
    }
    // 0xFC00 has six bits set, one for each face: all of them are in the file.
    const struct {
        const char* name;
        Bytes file;
        const char* format;
    } cases[] = {
        { "24-bit", ddsFile(cubeMapFields(uncompressedFields(24, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0), 0xFC00), plain), "GL_RGB" },
        { "DXT1", ddsFile(cubeMapFields(compressedFields("DXT1", 8, 8, 0), 0xFC00), dxt1), "GL_COMPRESSED_RGB_S3TC_DXT1_EXT" },
    };
    // Column and row of each face's cell in the grid of four by three, in the same order as the
    // colours: +X sits at column 2, row 1.
    const int cells[6][2] = { { 2, 1 }, { 0, 1 }, { 1, 0 }, { 1, 2 }, { 1, 1 }, { 3, 1 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The name is used again for each case; the earlier viewer has ended by then, so the file
        // can be overwritten.
        dir.write("cube.dds", c.file);
        ExampleRun view(command({ "cube.dds" }), kTitle, inDir());
        ASSERT_TRUE(view.ok());
        // Waits on the upper half of +Z: its cell starts at 128 across and 192 down, and 64 and 32
        // further lead to (192, 224).
        const Screenshot shot = view.capture(
            [&](const Screenshot& s) { return closeTo(shotAt(s, 192, 224), top[4].expanded(), 3); });
        ASSERT_EQ(shot.width, kWindow);
        // Cells of 128 pixels, the cross 384 high and centred.
        for (int face = 0; face < 6; face++) {
            // For +X this gives 256 and 192. Adding 32 or 96 to the upper edge reaches the middle
            // of the face's top or bottom half.
            const double left = cells[face][0] * 128, upper = 64 + cells[face][1] * 128;
            EXPECT_TRUE(closeTo(shotAt(shot, left + 64, upper + 32), top[face].expanded(), 3)) << "face " << face;
            EXPECT_TRUE(closeTo(shotAt(shot, left + 64, upper + 96), bottom[face].expanded(), 3)) << "face " << face;
        }
        // Three of the six cells without a face are sampled; they have to stay black.
        for (const auto& empty : { std::array<int, 2> { 0, 0 }, { 2, 0 }, { 3, 2 } })
            EXPECT_EQ(shotAt(shot, empty[0] * 128 + 64, 64 + empty[1] * 128 + 64), (Rgb { 0, 0, 0 }));
        const ProcessResult result = view.quitWith("q");
        EXPECT_EQ(result.exitStatus, 0);
        EXPECT_EQ(result.out, "cube.dds: cube map, faces 8 x 8, 3 components, " + std::string(c.format) + ", 1 level\n");
    }
}

TEST_F(Texview, StepsThroughTheSlicesOfAVolume)
{
    const Rgb top[3] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } };
    const Rgb bottom[3] = { { 255, 255, 0 }, { 0, 255, 255 }, { 255, 0, 255 } };
    Bytes voxels;
    // Slices follow one another whole, each with its top row first and its pixels in blue, green,
    // red order.
    for (int slice = 0; slice < 3; slice++)
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) {
                const Rgb c = y < 4 ? top[slice] : bottom[slice];
                voxels.insert(voxels.end(), { uint8_t(c[2]), uint8_t(c[1]), uint8_t(c[0]) });
            }
    DdsFields fields = uncompressedFields(24, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0);
    // This flag bit marks the depth field of a DDS header as in use, so it goes with the line
    // after it.
    fields.flags |= 0x800000;
    fields.depth = 3;
    dir.write("volume.dds", ddsFile(fields, voxels));

    ExampleRun view(command({ "volume.dds" }), kTitle, inDir());
    ASSERT_TRUE(view.ok());
    // The key, then the slice it leaves on show; past either end nothing moves.
    const struct {
        const char* key;
        int slice;
    } steps[] = { { "", 0 }, { "Up", 1 }, { "Right", 2 }, { "Up", 2 }, { "Down", 1 }, { "Left", 0 }, { "Down", 0 } };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("after ") + step.key);
        // The empty key stands for the state at the start, where nothing is pressed.
        if (*step.key) {
            ASSERT_TRUE(view.key(step.key));
        }
        // After a key that should change nothing, the old picture already satisfies this wait, so
        // the shot alone cannot show that the key was handled. The printed lines checked at the
        // end complete the proof.
        const Screenshot shot = view.capture(
            [&](const Screenshot& s) { return shotAt(s, 256, 128) == top[step.slice]; });
        ASSERT_EQ(shot.width, kWindow);
        EXPECT_EQ(shotAt(shot, 256, 128), top[step.slice]);
        EXPECT_EQ(shotAt(shot, 256, 384), bottom[step.slice]);
    }
    const ProcessResult result = view.quitWith("q");
    EXPECT_EQ(result.exitStatus, 0);
    // There are five lines for six key presses: one for the slice shown at the start and one for
    // each of the four moves. The Up at the last slice and the Down at the first print nothing.
    EXPECT_EQ(result.out, "volume.dds: volume 8 x 8 x 3, 3 components, GL_RGB, 1 level\n"
                          "slice 1 of 3\nslice 2 of 3\nslice 3 of 3\nslice 2 of 3\nslice 1 of 3\n");
}

// Taken as heights (the mean of red, green and blue), red, green and blue
// stand at 85, yellow at 170: the map is flat, (0, 0, 1) in the normal
// encoding, except where a texel's right or upper neighbour lies across the
// yellow quadrant's edge.
TEST_F(Texview, NShowsTheNormalMapOfTheImageAsAHeightMap)
{
    makeQuadrants(dir.file("quad.png"));
    const Picture image = stbPicture(dir.file("quad.png"));
    ExampleRun view(command({ "quad.png" }), kTitle, inDir());
    ASSERT_TRUE(view.ok());
    // Waits until the image itself is on show before the key is sent, so that n acts on a picture
    // already drawn.
    ASSERT_TRUE(view.capture(showing(image, 0)).width);
    ASSERT_TRUE(view.key("n"));
    const Placement place(64, 32);
    // The point is the middle of the red quadrant, (128, 192) in the window, which is flat. A
    // normal of (0, 0, 1) is stored as (128, 128, 255), since each component is moved from -1..1
    // to 0..255.
    const Screenshot shot = view.capture(
        [&](const Screenshot& s) { return shotAt(s, place.x(16), place.y(8)) == Rgb { 128, 128, 255 }; });
    ASSERT_EQ(shot.width, kWindow);
    int tilted = 0;
    for (int y = 0; y < 32; y++)
        for (int x = 0; x < 64; x++) {
            const Rgb seen = shotAt(shot, place.x(x + 0.5), place.y(y + 0.5));
            // Rows from the top: the yellow quadrant is x >= 32, y >= 16.
            const bool yellow = x >= 32 && y >= 16;
            // Neighbours wrap round the picture: to the right of column 63 lies column 0, so the
            // yellow quadrant has an edge there as well as at column 31.
            const bool rightYellow = (x + 1) % 64 >= 32 && y >= 16;
            // Adding 31 and taking the rest by 32 steps one row up. From row 0 it reaches row 31,
            // so the top row of the green quadrant borders on yellow too.
            const bool upperYellow = x >= 32 && (y + 31) % 32 >= 16;
            // A texel at the same height as both neighbours has no slope and must be exactly flat.
            // The others are only counted, whatever way they lean.
            if (yellow == rightYellow && yellow == upperYellow)
                EXPECT_EQ(seen, (Rgb { 128, 128, 255 })) << x << "," << y;
            else if (seen != Rgb { 128, 128, 255 })
                tilted++;
        }
    // 95 texels lie on an edge: 16 each in columns 31 and 63 and 32 each in rows 0 and 16, less
    // the one at (63, 16) that counts twice. More than 60 of them have to lean.
    EXPECT_GT(tilted, 60);
    // A second n goes back to the image, which must be unchanged.
    ASSERT_TRUE(view.key("n"));
    EXPECT_TRUE(showsPicture(view.capture(showing(image, 0)), image, 0));
    EXPECT_EQ(view.quitWith("q").exitStatus, 0);
}

TEST_F(Texview, CompressedImagesHaveNoNormalMap)
{
    dir.write("dxt1.dds", ddsFile(compressedFields("DXT1", 8, 8, 2), dxt1Quadrants()));
    const Picture image = imageMagickPicture(dir.file("dxt1.dds"), 8, 8);
    ExampleRun view(command({ "dxt1.dds" }), kTitle, inDir());
    ASSERT_TRUE(view.ok());
    ASSERT_TRUE(view.key("n"));
    // The picture has to stay as it was; that the key was noticed at all is seen from the message
    // on standard error, which does not change the exit status.
    EXPECT_TRUE(showsPicture(view.capture(showing(image, 0)), image, 0));
    const ProcessResult result = view.quitWith("q");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.err, "demokit-texview: no normal map can be made from \"dxt1.dds\"\n");
}

// Solid RGBA8 images of these colours, one after another.
Bytes solidImages(const std::vector<Rgb>& colours, int pixels)
{
    Bytes bytes;
    // Each colour fills pixels texels of four bytes, always opaque: three colours at 64 pixels
    // make 768 bytes.
    for (const Rgb& c : colours)
        for (int i = 0; i < pixels; i++)
            bytes.insert(bytes.end(), { uint8_t(c[0]), uint8_t(c[1]), uint8_t(c[2]), 255 });
    return bytes;
}

// The name of a typed character as the test display's key sender takes it.
std::string keyFor(char c)
{
#ifdef _WIN32
    return std::string(1, c);
#else
    // Keys have names here, not characters. Anything except '+' comes out as minus, so only these
    // two may be passed.
    return c == '+' ? "plus" : "minus";
#endif
}

TEST_F(Texview, StepsThroughTheLayersOfAnArray)
{
    const std::vector<Rgb> layers = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } };
    Ktx2Fields fields;
    fields.vkFormat = 37; // R8G8B8A8_UNORM
    fields.width = 8;
    fields.height = 8;
    fields.layers = 3;
    // The list has one entry for each level, so the single entry here holds all three layers one
    // after another, 64 pixels each.
    dir.write("array.ktx2", ktx2File(fields, { solidImages(layers, 64) }));

    ExampleRun view(command({ "array.ktx2" }), kTitle, inDir());
    ASSERT_TRUE(view.ok());
    const struct {
        const char* key;
        int layer;
    } steps[] = { { "", 0 }, { "Up", 1 }, { "Right", 2 }, { "Up", 2 }, { "Down", 1 }, { "Left", 0 } };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("after ") + step.key);
        if (*step.key) {
            ASSERT_TRUE(view.key(step.key));
        }
        const Screenshot shot = view.capture([&](const Screenshot& s) { return shotAt(s, 256, 256) == layers[step.layer]; });
        ASSERT_EQ(shot.width, kWindow);
        EXPECT_EQ(shotAt(shot, 256, 256), layers[step.layer]);
        // A second point near the corner shows that the layer fills the window, as a square
        // picture should.
        EXPECT_EQ(shotAt(shot, 20, 20), layers[step.layer]);
    }
    const ProcessResult result = view.quitWith("q");
    EXPECT_EQ(result.exitStatus, 0);
    // The second Up finds no further layer and prints nothing, so four moves and the first layer
    // give five lines.
    EXPECT_EQ(result.out, "array.ktx2: 8 x 8, GL_RGBA8, 3 layers, 1 face, 1 level\n"
                          "layer 1 of 3\nlayer 2 of 3\nlayer 3 of 3\nlayer 2 of 3\nlayer 1 of 3\n");
    EXPECT_EQ(result.err, "");
}

// Each layer of a cube-map array in the cross, one layer after the other.
TEST_F(Texview, UnfoldsTheLayersOfACubeMapArray)
{
    const std::vector<Rgb> faces = { { 255, 0, 0 }, { 0, 255, 0 },     { 0, 0, 255 },
                                     { 255, 255, 0 }, { 0, 255, 255 }, { 255, 0, 255 } };
    // Reversing an even number of faces leaves none in its place, so every face changes colour
    // between the layers and a layer that did not change would be noticed.
    std::vector<Rgb> secondLayer(faces.rbegin(), faces.rend());
    std::vector<Rgb> both = faces;
    // The six faces of the first layer come first, then the six of the second: twelve images of 16
    // pixels.
    both.insert(both.end(), secondLayer.begin(), secondLayer.end());
    KtxFields fields;
    fields.glType = GL_UNSIGNED_BYTE;
    fields.glFormat = GL_RGBA;
    fields.glInternalFormat = GL_RGBA8;
    fields.width = fields.height = 4;
    fields.faces = 6;
    fields.arrayElements = 2;
    fields.pixelBytes = 4;
    dir.write("cubes.ktx", ktxFile(fields, { solidImages(both, 16) }));

    ExampleRun view(command({ "cubes.ktx" }), kTitle, inDir());
    ASSERT_TRUE(view.ok());
    // Cells of 128 pixels from y = 64: +Y above, -X, +Z, +X, -Z across, -Y below.
    const int cells[6][2] = { { 2, 1 }, { 0, 1 }, { 1, 0 }, { 1, 2 }, { 1, 1 }, { 3, 1 } };
    for (int layer = 0; layer < 2; layer++) {
        SCOPED_TRACE("layer " + std::to_string(layer));
        // The first layer is on show from the start; only the second needs a key.
        if (layer) {
            ASSERT_TRUE(view.key("Up"));
        }
        const std::vector<Rgb>& expected = layer ? secondLayer : faces;
        // The middle of +Z, at (192, 256), goes from cyan to green, so the wait cannot be
        // satisfied by the layer before.
        const Screenshot shot = view.capture([&](const Screenshot& s) { return shotAt(s, 192, 256) == expected[4]; });
        ASSERT_EQ(shot.width, kWindow);
        for (int face = 0; face < 6; face++)
            EXPECT_EQ(shotAt(shot, cells[face][0] * 128 + 64, 64 + cells[face][1] * 128 + 64), expected[face]) << "face " << face;
    }
    const ProcessResult result = view.quitWith("q");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "cubes.ktx: 4 x 4, GL_RGBA8, 2 layers, 6 faces, 1 level\nlayer 1 of 2\nlayer 2 of 2\n");
}

// A Radiance picture of 0.25 everywhere: a quarter of the window's range,
// then twice and four times that with '+', clamped beyond, and back with '-'.
TEST_F(Texview, ShowsHalfFloatValuesWithAnExposure)
{
    Bytes file;
    const std::string header = "#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 4 +X 4\n";
    file.insert(file.end(), header.begin(), header.end());
    // Rows this short are not run-length coded in a Radiance file, so each pixel is written
    // plainly as its four bytes.
    for (int i = 0; i < 16; i++)
        file.insert(file.end(), { 128, 128, 128, 127 }); // 128 x 2^(127 - 136)
    dir.write("probe.hdr", file);

    ExampleRun view(command({ "probe.hdr" }), kTitle, inDir());
    ASSERT_TRUE(view.ok());
    // 0.25 * 255 is 63.75, shown as 64. Doubling gives 127.5 and then 255; the next '+' stays at
    // 255. The first '-' goes from 8 to 4, which still shows 255, and the second comes back to
    // 128. A key of 0 means none is pressed.
    const struct {
        char key;
        int value;
    } steps[] = { { 0, 64 }, { '+', 128 }, { '+', 255 }, { '+', 255 }, { '-', 255 }, { '-', 128 } };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string("after ") + (step.key ? step.key : ' '));
        if (step.key) {
            ASSERT_TRUE(view.key(keyFor(step.key)));
        }
        const Rgb expected = { step.value, step.value, step.value };
        // One step of tolerance covers values that fall halfway, such as 127.5. While the value
        // stays at 255 this wait is satisfied at once, and it is the printed exposures that show
        // each key was counted.
        const Screenshot shot = view.capture([&](const Screenshot& s) { return closeTo(shotAt(s, 256, 256), expected, 1); });
        ASSERT_EQ(shot.width, kWindow);
        EXPECT_TRUE(closeTo(shotAt(shot, 256, 256), expected, 1));
    }
    const ProcessResult result = view.quitWith("q");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "probe.hdr: 4 x 4, GL_RGB16F, 1 layer, 1 face, 1 level\n"
                          "exposure 2\nexposure 4\nexposure 8\nexposure 4\nexposure 2\n");
}

TEST_F(Texview, QuitKeysEndWithStatusZero)
{
    makeQuadrants(dir.file("quad.png"));
    // Each key ends the program, so each gets a run of its own.
    for (const char* key : { "q", "Q", "Escape" }) {
        ExampleRun view(command({ "quad.png" }), kTitle, inDir());
        ASSERT_TRUE(view.ok()) << key;
        EXPECT_TRUE(view.running());
        ASSERT_TRUE(view.key("x"));
        EXPECT_TRUE(view.running()) << "other keys are ignored";
        const ProcessResult result = view.quitWith(key);
        EXPECT_EQ(result.exitStatus, 0) << key;
        // A signal of zero means that the program ended by itself and was not killed.
        EXPECT_EQ(result.signal, 0) << key;
    }
}

// Each case ends before any window opens: no display is needed for it.
TEST(TexviewErrors, EndWithAMessageAndStatusOne)
{
    TempDir dir;
    makeQuadrants(dir.file("quad.png"));
    dir.write("bad.png", "not a picture at all");
    dir.write("notes.txt", "plain text");
    // The file opens with the four bytes that mark a DDS, but breaks off one byte later, where its
    // header should be.
    dir.write("short.dds", "DDS |");
    // A valid archive that lacks the names asked for, so that failing to find a file is told apart
    // from failing to open an archive.
    const std::string other = zipWithTool(dir, "other.zip", { { "other.png", "x" } });
    // Wrong usage ends with 2 and a file that cannot be used with 1. Only the end of standard
    // error is compared, so other text may come before it.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string errEnd;
    } cases[] = {
        { {}, 2, "usage: demokit-texview [--headless] [--screenshot FILE] [--size WxH] [--gl core|compat] FILE [ARCHIVE...]\n" },
        { { "missing.png" }, 1, "demokit-texview: cannot find \"missing.png\"\n" },
        { { "quad.png", other, "missing.png" }, 1, "demokit-texview: cannot open \"missing.png\" as a ZIP or RAR archive\n" },
        { { "quad.png", "notes.txt" }, 1, "demokit-texview: cannot open \"notes.txt\" as a ZIP or RAR archive\n" },
        { { "inside.png", other }, 1, "demokit-texview: cannot find \"inside.png\"\n" },
        { { "bad.png" }, 1, "demokit-texview: cannot decode \"bad.png\"\n" },
        { { "notes.txt" }, 1, "demokit-texview: cannot decode \"notes.txt\"\n" },
        { { "short.dds" }, 1, "demokit-texview: cannot decode \"short.dds\"\n" },
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = { kTexview };
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(argv.size() > 1 ? argv[1] : "no arguments");
        ProcessOptions options;
        options.workingDir = dir.path();
        // With DISPLAY empty, an X11 window could not be opened, so a case that got that far would
        // end with some other message.
        options.extraEnv = { "DISPLAY=" };
        const ProcessResult result = runProcess(argv, options);
        EXPECT_EQ(result.exitStatus, c.status);
        // Guards the subtraction on the next line: with a shorter text the unsigned result would
        // wrap round and substr would throw.
        ASSERT_GE(result.err.size(), c.errEnd.size()) << result.err;
        EXPECT_EQ(result.err.substr(result.err.size() - c.errEnd.size()), c.errEnd) << result.err;
        // The line that describes a flat picture contains this word, so finding it would mean that
        // the file had been accepted.
        EXPECT_EQ(result.out.find("components"), std::string::npos) << "a picture described: " << result.out;
    }
}

// A headless run's picture, decoded by stb_image, not by the framework.
Screenshot headlessPicture(const TempDir& dir, const std::vector<std::string>& flags, const std::string& image)
{
    const std::string out = dir.file("thumb.png");
    // Every run writes to the same name. Without this, a run that wrote nothing would pass with
    // the picture of the run before.
    std::remove(out.c_str());
    std::vector<std::string> argv = { kTexview, "--headless", "--screenshot", out };
    argv.insert(argv.end(), flags.begin(), flags.end());
    argv.push_back(image);
    ProcessOptions options;
    options.workingDir = dir.path();
#ifndef _WIN32
    // No display at all. On Windows the headless context is made on a
    // hidden window, which under Wine needs the display.
    options.extraEnv = { "DISPLAY=" };
#endif
    const ProcessResult run = runProcess(argv, options);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");
    PeerImage picture;
    // An empty shot has a width of zero, so the caller's check of the size fails before any pixel
    // is read.
    if (run.exitStatus != 0 || !decodeWithStb(out, picture))
        return {};
    // stb's rows come bottom first, as GL's.
    Screenshot shot { picture.width, picture.height, {} };
    for (int y = picture.height - 1; y >= 0; y--)
        for (int x = 0; x < picture.width; x++) {
            const unsigned char* p = &picture.rgba[(static_cast<size_t>(y) * picture.width + x) * 4];
            shot.rgb.insert(shot.rgb.end(), p, p + 3);
        }
    return shot;
}

TEST(TexviewHeadless, WritesThePictureWithoutADisplay)
{
    // A 4 x 4 picture of one colour fills the middle square of a 40 x 20
    // picture at its own aspect; the sides stay black, on either kind of
    // context. The same bytes in a DDS marked sRGB show the same, though the
    // headless framebuffer is not an sRGB one.
    TempDir dir;
    // The scale is min(40 / 4, 20 / 4) = 5, so the square covers columns 10 to 29. Column 20 is
    // inside it, 5 and 35 are in the margins, and the rows tested reach from near the top to near
    // the bottom.
    ASSERT_TRUE(runConvert({ "-size", "4x4", "xc:rgb(200,100,50)", "-type", "TrueColor", dir.file("square.tga") }));
    DxgiFields srgb;
    srgb.format = 29; // R8G8B8A8_UNORM_SRGB
    Bytes rgba;
    for (int i = 0; i < 16; i++)
        rgba = rgba + Bytes{ 200, 100, 50, 255 };
    dir.write("square.dds", extendedDdsFile(uncompressedFields(32, 4, 4, 0xFF, 0xFF00, 0xFF0000, 0xFF000000), srgb, rgba));
    for (const char* gl : { "compat", "core" })
        for (const char* image : { "square.tga", "square.dds" }) {
            SCOPED_TRACE(std::string(gl) + " " + image);
            const Screenshot shot = headlessPicture(dir, { "--gl", gl, "--size", "40x20" }, image);
            ASSERT_EQ(shot.width, 40);
            ASSERT_EQ(shot.height, 20);
            for (int y : { 1, 10, 18 }) {
                EXPECT_EQ(shotAt(shot, 20, y), (Rgb { 200, 100, 50 })) << y;
                EXPECT_EQ(shotAt(shot, 5, y), (Rgb { 0, 0, 0 })) << y;
                EXPECT_EQ(shotAt(shot, 35, y), (Rgb { 0, 0, 0 })) << y;
            }
        }
}

// Every kind of image through the one drawing path, on both context kinds:
// the same pictures the window shows, against an independent decoder or
// the colours the test wrote.
TEST(TexviewHeadless, DrawsEveryKindOfImageOnBothContextKinds)
{
    TempDir dir;
    makeQuadrants(dir.file("quad.png"));
    makeQuadrants(dir.file("quad.tga"), { "-alpha", "set", "-channel", "A", "-evaluate", "set", "50%" });
    const Picture quadrants = stbPicture(dir.file("quad.png"));
    const Picture withAlpha = stbPicture(dir.file("quad.tga"));
    // One channel: 16 x 8 in four grey steps, which loadImage keeps as alpha.
    ASSERT_TRUE(runConvert({ "-size", "8x4", "xc:gray(40)", "-size", "8x4", "xc:gray(90)", "+append", "(", "-size", "8x4",
                             "xc:gray(160)", "-size", "8x4", "xc:gray(230)", "+append", ")", "-append", "-type",
                             "Grayscale", dir.file("grey.png") }));
    const Picture grey = stbPicture(dir.file("grey.png"));
    const Colour565 top[6] = { { 31, 0, 0 }, { 0, 63, 0 }, { 0, 0, 31 }, { 31, 63, 0 }, { 0, 63, 31 }, { 31, 0, 31 } };
    Bytes cube;
    // An 8 x 8 face takes four blocks, here all alike, as only the place of each face is tested.
    for (int face = 0; face < 6; face++)
        for (int i = 0; i < 4; i++)
            cube = cube + solidBlock(top[face]);
    dir.write("cube.dds", ddsFile(cubeMapFields(compressedFields("DXT1", 8, 8, 0), 0xFC00), cube));
    Bytes voxels;
    const Rgb slices[3] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 } };
    for (const Rgb& c : slices)
        for (int i = 0; i < 64; i++)
            voxels.insert(voxels.end(), { uint8_t(c[2]), uint8_t(c[1]), uint8_t(c[0]) });
    DdsFields volume = uncompressedFields(24, 8, 8, 0xFF0000, 0xFF00, 0xFF, 0);
    volume.flags |= 0x800000;
    volume.depth = 3;
    dir.write("volume.dds", ddsFile(volume, voxels));
    Ktx2Fields array;
    array.vkFormat = 37; // R8G8B8A8_UNORM
    array.width = array.height = 8;
    array.layers = 2;
    dir.write("array.ktx2", ktx2File(array, { solidImages({ { 0, 255, 255 }, { 255, 0, 255 } }, 64) }));
    const int cells[6][2] = { { 2, 1 }, { 0, 1 }, { 1, 0 }, { 1, 2 }, { 1, 1 }, { 3, 1 } };

    // The files are written once and read by both kinds of context, so any difference comes from
    // the drawing.
    for (const char* gl : { "compat", "core" }) {
        SCOPED_TRACE(gl);
        const std::vector<std::string> flags = { "--gl", gl };
        // No size is given, so the picture has to come out at the window's 512 x 512, which
        // showsPicture insists on.
        EXPECT_TRUE(showsPicture(headlessPicture(dir, flags, "quad.png"), quadrants, 0));
        EXPECT_TRUE(showsPicture(headlessPicture(dir, flags, "quad.tga"), withAlpha, 0));
        EXPECT_TRUE(showsPicture(headlessPicture(dir, flags, "grey.png"), grey, 0));
        const Screenshot cross = headlessPicture(dir, flags, "cube.dds");
        ASSERT_EQ(cross.width, kWindow);
        for (int face = 0; face < 6; face++)
            EXPECT_TRUE(closeTo(shotAt(cross, cells[face][0] * 128 + 64, 64 + cells[face][1] * 128 + 64),
                                top[face].expanded(), 3)) << "face " << face;
        EXPECT_EQ(shotAt(cross, 64, 64), (Rgb { 0, 0, 0 }));
        // The first slice and the first layer.
        const Screenshot slice = headlessPicture(dir, flags, "volume.dds");
        ASSERT_EQ(slice.width, kWindow);
        EXPECT_EQ(shotAt(slice, 256, 256), slices[0]);
        const Screenshot layer = headlessPicture(dir, flags, "array.ktx2");
        ASSERT_EQ(layer.width, kWindow);
        EXPECT_EQ(shotAt(layer, 256, 256), (Rgb { 0, 255, 255 }));
    }
}

TEST(TexviewHeadless, WrongFlagsEndWithStatusTwo)
{
    const struct {
        std::vector<std::string> flags;
        const char* words;
    } cases[] = {
        { { "--size", "0x5" }, "--size takes WIDTHxHEIGHT" },
        { { "--size", "64" }, "--size takes WIDTHxHEIGHT" },
        { { "--gl", "es" }, "--gl takes core or compat" },
        { { "--frames", "3" }, "unknown option --frames" },
        { { "--camera", "0" }, "--camera is for models" },
        { { "--time", "1" }, "--time is for animated models" },
        { { "--screenshot" }, "--screenshot needs a value" },
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = { kTexview };
        argv.insert(argv.end(), c.flags.begin(), c.flags.end());
        // A lone --screenshot must stay last: a file name after it would be taken as its value,
        // and nothing would be missing. The other cases name a picture that this test never
        // writes, as the flag has to be refused first.
        if (c.flags.size() > 1)
            argv.push_back("picture.tga");
        const ProcessResult run = runProcess(argv);
        EXPECT_EQ(run.exitStatus, 2) << c.words;
        EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    }
}
