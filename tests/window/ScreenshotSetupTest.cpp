// The screenshot in a program that never calls loadExtensions(): with a
// window it looks its entry points up itself, and without a context it
// refuses with one line instead of calling a null entry point.

#include "tests/support/SetupProbe.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

namespace {

// The probe clears its window to (0.2, 0.4, 0.6). The frame is read from
// the back buffer it was drawn to; llvmpipe keeps it there after a swap,
// while its front buffer reads black.
const SetupCase setupCases[] = {
    { "saveScreenshot", "true 336699 everywhere", "false", "saveScreenshot" },
    { "saveScreenshot after swap", "true 336699 everywhere", "false", "saveScreenshot" },
};

class ScreenshotSetup : public testing::TestWithParam<SetupCase> {
protected:
    TempDir dir;
};

} // namespace

TEST_P(ScreenshotSetup, WithAWindowTheCallLooksItsEntryPointsUp)
{
    expectSetupEntry(DEMOKIT_SETUP_PROBE, GetParam(), true, { dir.file("shot.tga") });
}

TEST_P(ScreenshotSetup, WithoutAContextTheCallRefusesWithOneLine)
{
    expectSetupEntry(DEMOKIT_SETUP_PROBE, GetParam(), false, { dir.file("shot.tga") });
}

INSTANTIATE_TEST_SUITE_P(Entries, ScreenshotSetup, testing::ValuesIn(setupCases),
                         [](const testing::TestParamInfo<SetupCase>& info) { return setupCaseName(info.param); });
