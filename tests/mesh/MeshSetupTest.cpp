// The mesh library in a program that never calls loadExtensions(): with a
// window every call looks its entry points up itself, and without a
// context it refuses with one line instead of calling a null entry point.

#include "tests/support/SetupProbe.h"
#include "tests/texture/TextureReadback.h"

#include <gtest/gtest.h>

namespace {

// The probe's window is black; its pictures are sampled once in its left
// and once in its right half. Strips of pure colours cover the left half
// (red for a scene node's own mesh, its child's blue strip linked one unit
// to the right); the material's map is one blue texel; the test's picture
// file holds 2 x 2 pixels (200, 100, 50).
const SetupCase setupCases[] = {
    { "Mesh::createBuffers", "buffers", "none", "Mesh::createBuffers" },
    { "Mesh::render", "00ff00x1 000000x1", "", "Mesh::render" },
    { "SceneNode::render", "ff0000x1 0000ffx1", "", "SceneNode::render" },
    { "Material::apply", "0000ffx1 0000ffx1", "", "Material::apply" },
    { "Material::load", "texture c86432x4", "no texture", "Material::load" },
    { "drawBumpQuad", "ffff00x1 ffff00x1", "", "drawBumpQuad" },
    { "drawBox", "ff00ffx1 ff00ffx1", "", "drawBox" },
};

class MeshSetup : public testing::TestWithParam<SetupCase> {
protected:
    std::vector<std::string> arguments()
    {
        if (std::string(GetParam().entry) == "Material::load")
            return { writeUniformPicture(dir, "stone.tga", 2, 2, { 200, 100, 50 }) };
        return {};
    }

    TempDir dir;
};

} // namespace

TEST_P(MeshSetup, WithAWindowTheCallLooksItsEntryPointsUp)
{
    expectSetupEntry(DEMOKIT_SETUP_PROBE, GetParam(), true, arguments());
}

TEST_P(MeshSetup, WithoutAContextTheCallRefusesWithOneLine)
{
    expectSetupEntry(DEMOKIT_SETUP_PROBE, GetParam(), false, arguments());
}

TEST(MeshSetup, TheFirstDrawOfAMeshWithoutBuffersNamesTheMissingStep)
{
    const ProcessResult result = runSetupEntry(DEMOKIT_SETUP_PROBE, true, "Mesh::render without buffers");
    EXPECT_EQ(result.exitStatus, 0);
    EXPECT_EQ(result.out, "000000x1 000000x1\n") << "nothing is drawn";
    EXPECT_EQ(result.err, "Mesh::render: mesh \"first\" has no buffers; call Mesh::createBuffers once a GL "
                          "context is current\n");
}

INSTANTIATE_TEST_SUITE_P(Entries, MeshSetup, testing::ValuesIn(setupCases),
                         [](const testing::TestParamInfo<SetupCase>& info) { return setupCaseName(info.param); });
