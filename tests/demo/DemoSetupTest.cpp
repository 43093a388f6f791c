// The demo's scene pieces in a program that never calls loadExtensions():
// with a window every call looks its entry points up itself, and without a
// context it refuses with one line instead of calling a null entry point.

#include "tests/support/SetupProbe.h"
#include "tests/texture/TextureReadback.h"

#include <gtest/gtest.h>

namespace {

// The layers are two 2 x 2 pictures made by ImageMagick, red and green; the
// frame is cleared red with a blue torus and the light (1, 0, 0) paints red.
const SetupCase setupCases[] = {
    { "createTextureArray", "texture ff0000x4 00ff00x4", "0", "createTextureArray" },
    // The torus's buffers are the mesh's, which says so itself.
    { "makeDemoTorus", "buffers", "none", "Mesh::createBuffers" },
    { "drawDemoFrame", "ff0000x1 0000ffx1", "", "drawDemoFrame" },
    { "setLightUniforms", "ff0000x1", "", "setLightUniforms" },
};

class DemoSetup : public testing::TestWithParam<SetupCase> {
protected:
    std::vector<std::string> arguments()
    {
        if (std::string(GetParam().entry) == "createTextureArray")
            return { writeUniformPicture(dir, "red.tga", 2, 2, { 255, 0, 0 }),
                     writeUniformPicture(dir, "green.tga", 2, 2, { 0, 255, 0 }) };
        return {};
    }

    TempDir dir;
};

} // namespace

TEST_P(DemoSetup, WithAWindowTheCallLooksItsEntryPointsUp)
{
    expectSetupEntry(DEMOKIT_SETUP_PROBE, GetParam(), true, arguments());
}

TEST_P(DemoSetup, WithoutAContextTheCallRefusesWithOneLine)
{
    expectSetupEntry(DEMOKIT_SETUP_PROBE, GetParam(), false, arguments());
}

INSTANTIATE_TEST_SUITE_P(Entries, DemoSetup, testing::ValuesIn(setupCases),
                         [](const testing::TestParamInfo<SetupCase>& info) { return setupCaseName(info.param); });
