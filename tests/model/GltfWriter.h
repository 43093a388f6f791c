#pragma once

// A small glTF 2.0 writer for the tests: the document is nlohmann JSON the
// test fills in, helped by functions that lay data into the one binary
// buffer and describe it by views and accessors. The same document is
// written as .gltf with a .bin beside it, as .gltf with the buffer in a
// data: URI, or as .glb. Everything it writes is also read by assimp in the
// peer tests, so the writer and the reader cannot share a misreading of the
// format unnoticed.

#include "tests/support/TempDir.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace gltftest {

using Json = nlohmann::json;
using Bytes = std::vector<unsigned char>;

enum class Form { External, DataUri, Binary };

// glTF's component type numbers.
const int byteType = 5120, unsignedByteType = 5121, shortType = 5122, unsignedShortType = 5123,
          unsignedIntType = 5125, floatType = 5126;

struct Writer {
    Json doc;
    Bytes bin;

    Writer();

    // Appends bytes to the buffer at a 4-byte boundary and returns the
    // number of a new view of them; stride 0 leaves byteStride out.
    int view(const Bytes& bytes, int stride = 0);
    int accessor(int view, size_t byteOffset, int componentType, size_t count, const std::string& type,
                 bool normalized = false);
    // Values of one component type, tightly packed, in a view of their own.
    int values(const std::vector<double>& values, int componentType, const std::string& type,
               bool normalized = false);
    int floats(const std::vector<float>& values, const std::string& type);
    // An image stored in a view of the buffer (for the .glb form, or a
    // .gltf whose buffer holds it).
    int embeddedImage(const Bytes& bytes, const std::string& mimeType);
    int imageFile(const std::string& uri);
    // A texture of image with a sampler of its own (values < 0 left out).
    int texture(int image, int wrapS = -1, int wrapT = -1, int minFilter = -1, int magFilter = -1);
    int add(const char* array, const Json& object);

    // The document with the buffer as form asks; the .bin goes beside it.
    // Returns the path of the model file, dir/stem.gltf or dir/stem.glb.
    std::string write(const TempDir& dir, const std::string& stem, Form form) const;
    // The same as bytes: the .gltf text (data: URI buffer) or the .glb.
    Bytes bytes(Form form) const;
};

// The bytes of values in a component type, little-endian.
Bytes pack(const std::vector<double>& values, int componentType);
// A .glb of a JSON text and a binary chunk (none when empty).
Bytes glbOf(const std::string& json, const Bytes& bin);
std::string base64(const Bytes& bytes);

} // namespace gltftest
