#pragma once

// The glTF scenes the model tests read, each built by the test writer, and
// the images they use, made by ImageMagick.

#include "tests/model/GltfWriter.h"

#include <functional>
#include <ostream>
#include <string>

namespace gltftest {

// The bytes of an image ImageMagick makes from its arguments, written as
// format (png, jpg, bmp, tga), e.g. makeImage({"-size", "4x4", "xc:red"},
// "png"). Empty when convert fails.
Bytes makeImage(const std::vector<std::string>& arguments, const std::string& format);

// A 2 x 2 picture: red top-left, green top-right, blue bottom-left, white
// bottom-right, as a viewer shows it.
Bytes quadrantImage(const std::string& format);

// Appends a mesh of one primitive: positions (VEC3 floats) and the given
// extra attributes, indices in componentType (0: not indexed). Returns
// the mesh number.
int addMesh(Writer& w, const std::vector<float>& positions, const std::vector<uint32_t>& indices,
            int indexType, int mode = 4, const Json& extraAttributes = Json::object(), int material = -1);

struct Fixture {
    std::string name;
    // Fills the writer; images it names are written into dir.
    std::function<void(Writer&, const TempDir& dir)> build;
    // Where assimp reads differently by design, its copy of the file is
    // changed by this JSON merge patch first.
    Json peerPatch = Json::object();
    // assimp 5.2 reads integer texture coordinates without their
    // normalization: for such a scene only positions are compared.
    bool peerTexcoords = true;
};

// Every scene of the peer comparison: index sizes, strides, sparse data,
// strips and fans, node trees (TRS and matrices, a mesh placed twice, no
// scene), normalized texture coordinates and colours, materials with
// textures in files and in the buffer.
const std::vector<Fixture>& peerFixtures();

// A scene that says everything the model data keeps: a material with every
// map (texture coordinate sets, KHR_texture_transform, samplers, alpha
// mask, double-sided, unlit, emissive strength), a skinned and morphed
// primitive with TEXCOORD_1, COLOR_0, JOINTS_0 and WEIGHTS_0 under default
// weights, a skin, an animation with all three interpolations and some
// broken channels, a perspective and an orthographic camera and
// KHR_lights_punctual lights, each on a node of its own. The values are
// the constants in GltfFixtures.cpp that the tests check against.
void richScene(Writer& w, const TempDir& dir);

// GoogleTest prints a parameter by its name.
inline void PrintTo(const Fixture& fixture, std::ostream* out)
{
    *out << fixture.name;
}

} // namespace gltftest
