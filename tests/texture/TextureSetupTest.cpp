// The texture library in a program that never calls loadExtensions(): with
// a window every call looks its entry points up itself, and without a
// context it refuses with one line instead of calling a null entry point.

#include "tests/support/SetupProbe.h"
#include "tests/texture/TextureReadback.h"

#include <gtest/gtest.h>

namespace {

// Colours the probe sets: DXT1 blocks of pure red and pure blue, pixels of
// red then green,
// the test's picture file of 2 x 2 pixels (200, 100, 50); the unit vector
// +x of a cube map's +X face encoded as (255, 128, 128).
const SetupCase setupCases[] = {
    { "Texture::upload", "true ff0000x1 00ff00x1", "false", "Texture::upload" },
    { "CompressedTexture::upload", "true ff0000x16", "false", "CompressedTexture::upload" },
    { "CompressedTexture::upload array", "true ff0000x16 0000ffx16", "false", "CompressedTexture::upload" },
    { "CompressedTexture::upload volume", "true ff0000x1 00ff00x1", "false", "CompressedTexture::upload" },
    { "create3DTexture", "texture ff0000x1 00ff00x1", "0", "create3DTexture" },
    { "createTexture2D", "texture c86432x4", "0", "createTexture2D" },
    { "createNormalizationCubeMap", "texture ff8080x1", "0", "createNormalizationCubeMap" },
    { "uploadNormalMap", "8080ffffx1", "", "uploadNormalMap" },
};

class TextureSetup : public testing::TestWithParam<SetupCase> {
protected:
    // The files an entry takes: a picture made by ImageMagick to read.
    std::vector<std::string> arguments()
    {
        const std::string entry = GetParam().entry;
        if (entry == "createTexture2D")
            return { writeUniformPicture(dir, "stone.tga", 2, 2, { 200, 100, 50 }) };
        return {};
    }

    TempDir dir;
};

} // namespace

TEST_P(TextureSetup, WithAWindowTheCallLooksItsEntryPointsUp)
{
    expectSetupEntry(DEMOKIT_SETUP_PROBE, GetParam(), true, arguments());
}

TEST_P(TextureSetup, WithoutAContextTheCallRefusesWithOneLine)
{
    expectSetupEntry(DEMOKIT_SETUP_PROBE, GetParam(), false, arguments());
}

INSTANTIATE_TEST_SUITE_P(Entries, TextureSetup, testing::ValuesIn(setupCases),
                         [](const testing::TestParamInfo<SetupCase>& info) { return setupCaseName(info.param); });
