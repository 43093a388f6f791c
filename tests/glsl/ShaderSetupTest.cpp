// ShaderProgram in a program that never calls loadExtensions(): with a
// window every call looks its entry points up itself, and without a
// context it refuses with one line instead of calling a null entry point.

#include "tests/support/SetupProbe.h"

#include <gtest/gtest.h>

namespace {

// The probe's program paints its uniform colour (white unless set), the
// fourth column of its matrix, its sampler's texture or its attribute, by a
// mode uniform; the window's centre pixel shows it. Unit 0 holds a green
// texel, unit 3 nothing (black). The class-wide queries answer what any
// GL 2.0 driver has at least.
const SetupCase setupCases[] = {
    { "ShaderProgram::loadShaders", "linked", "not linked", "ShaderProgram::loadShaders" },
    { "ShaderProgram::bind", "ffffffx1", "", "ShaderProgram::bind" },
    { "ShaderProgram::setUniformVector", "true 00ff00x1", "false", "ShaderProgram::setUniformVector" },
    { "ShaderProgram::setUniformMatrix", "true 0000ffx1", "false", "ShaderProgram::setUniformMatrix" },
    { "ShaderProgram::setTexture", "00ff00x1 true 000000x1", "false", "ShaderProgram::setTexture" },
    { "ShaderProgram::bindAttributeTo", "true 1", "false", "ShaderProgram::bindAttributeTo" },
    { "ShaderProgram::setAttribute", "true ff00ffx1", "false", "ShaderProgram::setAttribute" },
    { "ShaderProgram::getUniformVector", "0.25 0.5 0.75 1", "0 0 0 0", "ShaderProgram::getUniformVector" },
    { "ShaderProgram::isSupported", "true", "false", "ShaderProgram::isSupported" },
    { "ShaderProgram::version", "driver's", "1.051", "ShaderProgram::version" },
    { "ShaderProgram::maxVertexAttribs", "16 or more", "0", "ShaderProgram::maxVertexAttribs" },
    { "ShaderProgram::maxCombinedTextureUnits", "16 or more", "0", "ShaderProgram::maxCombinedTextureUnits" },
};

class ShaderSetup : public testing::TestWithParam<SetupCase> {};

} // namespace

TEST_P(ShaderSetup, WithAWindowTheCallLooksItsEntryPointsUp)
{
    expectSetupEntry(DEMOKIT_SETUP_PROBE, GetParam(), true);
}

TEST_P(ShaderSetup, WithoutAContextTheCallRefusesWithOneLine)
{
    expectSetupEntry(DEMOKIT_SETUP_PROBE, GetParam(), false);
}

INSTANTIATE_TEST_SUITE_P(Entries, ShaderSetup, testing::ValuesIn(setupCases),
                         [](const testing::TestParamInfo<SetupCase>& info) { return setupCaseName(info.param); });
