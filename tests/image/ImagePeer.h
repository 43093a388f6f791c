#pragma once

// What the decoder tests share: pictures made by ImageMagick at test time,
// the same files decoded by stb_image as the independent peer, and
// comparisons against our Texture.

#include "files/FileData.h"
#include "system/Bytes.h"
#include "image/Texture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Bytes = std::vector<unsigned char>;

// A picture as 4-byte R, G, B, A groups, row 0 at the bottom like ours.
struct PeerImage {
    int width = 0;
    int height = 0;
    Bytes rgba;
};

// Runs /usr/bin/convert with args.
testing::AssertionResult runConvert(const std::vector<std::string>& args);

// Decodes the file with stb_image, rows flipped to bottom first.
testing::AssertionResult decodeWithStb(const std::string& path, PeerImage& peer);

// Decodes a Radiance file with stb_image's float decode: R, G, B floats,
// rows top first as the file's usual orientation stores them.
testing::AssertionResult decodeHdrWithStb(const std::string& path, int& width, int& height,
                                         std::vector<float>& rgb);

// Decodes the file with ImageMagick (for variants stb_image does not read),
// rows flipped to bottom first.
testing::AssertionResult decodeWithMagick(const std::string& path, PeerImage& peer);

// Our image as a peer's groups (alpha 255 where it has none), for comparing
// two of our decodes of the same picture stored in different forms.
PeerImage asPeer(const Texture& image);

// The first n bytes of every group, e.g. n = 3 for the R, G, B rows.
Bytes firstComponents(const PeerImage& peer, int n);

// Same size, and the first numComponents bytes of every peer group match the
// image's pixel within tolerance.
testing::AssertionResult samePixels(const Texture& image, const PeerImage& peer, int tolerance = 0);

// The bytes as a FileData built from memory, as an archive source gives it.
std::unique_ptr<FileData> memoryFile(const Bytes& bytes);

class TextureLoader;

// The loader's image of the bytes (null when it refuses them), with what it
// printed on standard error in message.
std::unique_ptr<Texture> decodeWith(TextureLoader& loader, const Bytes& bytes, std::string* message = nullptr);

// A damaged file and words its refusal must hold.
struct RefusalCase {
    const char* name;
    Bytes file;
    const char* message;
};

// Each file refused: no image, and a message that starts with prefix (the
// decoder's "KTX data read from memory: ", ...) and holds the case's words.
void expectRefusals(TextureLoader& loader, const std::vector<RefusalCase>& cases, const char* prefix);

// The file, whose images take bytes, is refused under a decode limit one
// byte short of them, saying so, and decoded under the default limit.
void expectDecodeLimit(TextureLoader& loader, const Bytes& file, uint64_t bytes);

// Pixel x of row y as a vector of the image's components.
Bytes pixelAt(const Texture& image, int x, int y);

Bytes operator+(Bytes a, const Bytes& b);
// The bytes without their last one.
Bytes cutShort(const Bytes& bytes);
// The whole file as bytes.
Bytes readBytes(const std::string& path);

