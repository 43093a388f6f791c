/*
 * Decodes pictures with stb_image in this process or ImageMagick in child processes, and with the
 * loader under test, then brings the results into a comparable form. Peer pictures become 4-byte
 * groups with the bottom row first; only the float decode keeps its rows top first. Loaders are
 * run through decodeWith, which wraps the bytes as a FileData and captures standard error, and the
 * refusal and limit checks build on it. The stb_image implementation is compiled here, so no other
 * source linked into the same program may define STB_IMAGE_IMPLEMENTATION with external linkage.
 */
#include "tests/image/ImagePeer.h"

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "system/DecodeLimit.h"
#include "image/TextureLoader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_TGA
#define STBI_ONLY_BMP
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_HDR
#include <stb/stb_image.h>

testing::AssertionResult runConvert(const std::vector<std::string>& args)
{
    std::vector<std::string> argv{"/usr/bin/convert"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult result = runProcess(argv);
    // The program's error text becomes part of the assertion result, so a failing ASSERT_TRUE
    // shows why the conversion failed.
    if (result.exitStatus != 0)
        return testing::AssertionFailure() << "convert failed: " << result.err;
    return testing::AssertionSuccess();
}

namespace {

// Rows of rowBytes top first, as the peers give them, into peer.rgba bottom first.
void storeFlipped(const unsigned char* rows, size_t rowBytes, int height, PeerImage& peer)
{
    // The source rows must be packed without padding. With height 3, row 0 of the result comes
    // from source row 2.
    peer.rgba.resize(rowBytes * height);
    for (int y = 0; y < height; ++y)
        memcpy(peer.rgba.data() + y * rowBytes, rows + (height - 1 - y) * rowBytes, rowBytes);
}

} // namespace

testing::AssertionResult decodeWithStb(const std::string& path, PeerImage& peer)
{
    int components = 0;
    // The 4 asks for RGBA whatever the file stores, with alpha 255 where it has none. components
    // receives the file's own count and is not used.
    stbi_uc* pixels = stbi_load(path.c_str(), &peer.width, &peer.height, &components, 4);
    if (!pixels)
        return testing::AssertionFailure() << "stb_image refused " << path << ": "
                                           << stbi_failure_reason();
    storeFlipped(pixels, static_cast<size_t>(peer.width) * 4, peer.height, peer);
    stbi_image_free(pixels);
    return testing::AssertionSuccess();
}

testing::AssertionResult decodeHdrWithStb(const std::string& path, int& width, int& height,
                                         std::vector<float>& rgb)
{
    int components = 0;
    // For Radiance files stbi_loadf gives the linear values without a gamma curve, so they compare
    // directly with a decoder's floats.
    float* pixels = stbi_loadf(path.c_str(), &width, &height, &components, 3);
    if (!pixels)
        return testing::AssertionFailure() << "stb_image refused " << path << ": "
                                           << stbi_failure_reason();
    // Copied out before stb_image's buffer is freed on the next line.
    rgb.assign(pixels, pixels + static_cast<size_t>(width) * height * 3);
    stbi_image_free(pixels);
    return testing::AssertionSuccess();
}

testing::AssertionResult decodeWithMagick(const std::string& path, PeerImage& peer)
{
    // The size has to be asked for separately, because the raw RGBA output read below carries no
    // header.
    const ProcessResult size = runProcess({"/usr/bin/identify", "-format", "%w %h", path});
    if (size.exitStatus != 0 || sscanf(size.out.c_str(), "%d %d", &peer.width, &peer.height) != 2)
        return testing::AssertionFailure() << "identify failed: " << size.err;
    const ProcessResult pixels = runProcess({"/usr/bin/convert", path, "-depth", "8", "rgba:-"});
    const size_t rowBytes = static_cast<size_t>(peer.width) * 4;
    // The length check also protects storeFlipped, which reads rowBytes * height bytes without
    // knowing where the output ends.
    if (pixels.exitStatus != 0 || pixels.out.size() != rowBytes * peer.height)
        return testing::AssertionFailure() << "convert failed: " << pixels.err;
    storeFlipped(reinterpret_cast<const unsigned char*>(pixels.out.data()), rowBytes, peer.height,
                 peer);
    return testing::AssertionSuccess();
}

PeerImage asPeer(const Texture& image)
{
    PeerImage peer;
    peer.width = image.getWidth();
    peer.height = image.getHeight();
    // Filling with 255 first gives the alpha of images without one: copying n = 3 bytes leaves the
    // fourth alone. The copy needs n to be at most 4.
    peer.rgba.assign(static_cast<size_t>(peer.width) * peer.height * 4, 255);
    const int n = image.getNumComponents();
    for (size_t i = 0; i < peer.rgba.size() / 4; ++i)
        memcpy(&peer.rgba[i * 4], image.getData() + i * n, n);
    return peer;
}

Bytes firstComponents(const PeerImage& peer, int n)
{
    Bytes bytes;
    // n must be from 1 to 4; a larger one would run into the next group and past the end at the
    // last.
    bytes.reserve(peer.rgba.size() / 4 * n);
    for (size_t i = 0; i < peer.rgba.size(); i += 4)
        bytes.insert(bytes.end(), peer.rgba.begin() + i, peer.rgba.begin() + i + n);
    return bytes;
}

testing::AssertionResult samePixels(const Texture& image, const PeerImage& peer, int tolerance)
{
    // Checked first, since the loops index both pictures with the peer's size.
    if (image.getWidth() != peer.width || image.getHeight() != peer.height)
        return testing::AssertionFailure() << "size " << image.getWidth() << " x "
                                           << image.getHeight() << ", peer " << peer.width
                                           << " x " << peer.height;
    const int n = image.getNumComponents();
    const unsigned char* ours = image.getData();
    for (int y = 0; y < peer.height; ++y) {
        for (int x = 0; x < peer.width; ++x) {
            const unsigned char* theirs = &peer.rgba[(static_cast<size_t>(y) * peer.width + x) * 4];
            const unsigned char* mine = ours + (static_cast<size_t>(y) * peer.width + x) * n;
            // Only the image's own components count, so a peer's alpha is ignored for an RGB
            // image.
            for (int c = 0; c < n; ++c) {
                // The bytes are promoted to int before subtracting, so the difference can be
                // negative and abs works as meant.
                if (std::abs(mine[c] - theirs[c]) > tolerance)
                    return testing::AssertionFailure()
                           << "pixel (" << x << ", " << y << ") component " << c << ": "
                           << int(mine[c]) << ", peer " << int(theirs[c]);
            }
        }
    }
    return testing::AssertionSuccess();
}

std::unique_ptr<FileData> memoryFile(const Bytes& bytes)
{
    // Exactly the file's size, so that AddressSanitizer sees a decoder that
    // reads one byte past the end (malloc(0) may give null, hence the max).
    auto* block = static_cast<unsigned char*>(malloc(bytes.empty() ? 1 : bytes.size()));
    // An empty vector's data() may be null, which memcpy must not be given even for 0 bytes.
    if (!bytes.empty())
        memcpy(block, bytes.data(), bytes.size());
    return std::make_unique<FileData>(block, static_cast<int>(bytes.size()));
}

std::unique_ptr<Texture> decodeWith(TextureLoader& loader, const Bytes& bytes, std::string* message)
{
    // Google Test allows one stderr capture at a time, so this must not be called while a test is
    // capturing on its own.
    testing::internal::CaptureStderr();
    // The temporary FileData lives until the end of this statement, so the image must not need it
    // afterwards.
    std::unique_ptr<Texture> image(loader.load(memoryFile(bytes).get()));
    const std::string printed = testing::internal::GetCapturedStderr();
    if (message)
        *message = printed;
    return image;
}

void expectRefusals(TextureLoader& loader, const std::vector<RefusalCase>& cases, const char* prefix)
{
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string message;
        EXPECT_EQ(decodeWith(loader, c.file, &message), nullptr);
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // rfind from position 0 can match only at the very start, so this tests for a prefix
        // without searching the rest.
        EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
    }
}

void expectDecodeLimit(TextureLoader& loader, const Bytes& file, uint64_t bytes)
{
    // bytes must be at least 1, as 0 would wrap round to the largest limit.
    setDecodeLimit(bytes - 1);
    std::string message;
    EXPECT_EQ(decodeWith(loader, file, &message), nullptr);
    // Put back before the remaining checks, so the limit does not reach other tests. The last
    // decode then shows that the limit alone caused the refusal.
    setDecodeLimit(0);
    EXPECT_NE(message.find("decode limit"), std::string::npos) << message;
    EXPECT_NE(decodeWith(loader, file), nullptr);
}

Bytes pixelAt(const Texture& image, int x, int y)
{
    // x and y are not checked; row 0 is the first row in memory.
    const int n = image.getNumComponents();
    const unsigned char* p = image.getData() + (static_cast<size_t>(y) * image.getWidth() + x) * n;
    return Bytes(p, p + n);
}

Bytes operator+(Bytes a, const Bytes& b)
{
    // a is the function's own copy, so the caller's vectors stay unchanged.
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes cutShort(const Bytes& bytes)
{
    // bytes must not be empty, because end() - 1 would then be invalid.
    return Bytes(bytes.begin(), bytes.end() - 1);
}

Bytes readBytes(const std::string& path)
{
    const std::string text = readFileBytes(path);
    return Bytes(text.begin(), text.end());
}
