// The context kind (glext/ContextInfo.h) as the libraries see it while a
// program moves between its window and headless contexts of both kinds.

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "tests/support/GlWindow.h"
#include "window/HeadlessContext.h"

#include <gtest/gtest.h>

#include <string>

// The kind of context is asked once per context and kept: switching between
// contexts, closing one and opening another (which may get the closed one's
// address) and coming back to a window each give the current one's answer.
TEST(ContextKind, FollowsTheCurrentContext)
{
    const bool windowCore = isCoreProfileContext();
    const int windowVersion = getGLVersion();
    ASSERT_GE(windowVersion, 20);
    {
        // Another context of the configuration's kind, current first.
        const ScopedTestWindow other(16, 16);
        EXPECT_EQ(isCoreProfileContext(), windowCore);
        ContextOptions core;
        core.profile = ContextProfile::core;
        HeadlessContext* compatibility = openHeadlessContext(8, 8);
        ASSERT_NE(compatibility, nullptr);
        EXPECT_FALSE(isCoreProfileContext());
        HeadlessContext* coreContext = openHeadlessContext(8, 8, core);
        ASSERT_NE(coreContext, nullptr);
        EXPECT_TRUE(isCoreProfileContext());
        for (int round = 0; round < 3; round++) {
            ASSERT_TRUE(makeHeadlessContextCurrent(compatibility));
            EXPECT_FALSE(isCoreProfileContext()) << round;
            EXPECT_EQ(std::string(describeContext()).find("compatibility") != std::string::npos, true);
            ASSERT_TRUE(makeHeadlessContextCurrent(coreContext));
            EXPECT_TRUE(isCoreProfileContext()) << round;
            EXPECT_GE(getGLVersion(), 32);
        }
        closeHeadlessContext(coreContext);
        EXPECT_FALSE(hasCurrentGLContext());
        EXPECT_FALSE(isCoreProfileContext());
        EXPECT_EQ(getGLVersion(), 0);
        // Closed and opened again, one kind after the other, while another
        // context keeps the window system's display open: a new context
        // may get the address of the one closed before.
        for (int round = 0; round < 6; round++) {
            const bool wantCore = round % 2 == 0;
            HeadlessContext* next = openHeadlessContext(8, 8, wantCore ? core : ContextOptions());
            ASSERT_NE(next, nullptr);
            EXPECT_EQ(isCoreProfileContext(), wantCore) << round;
            closeHeadlessContext(next);
        }
        ASSERT_TRUE(makeHeadlessContextCurrent(compatibility));
        EXPECT_FALSE(isCoreProfileContext());
        closeHeadlessContext(compatibility);
    }
    // The case's own window is current again.
    EXPECT_EQ(isCoreProfileContext(), windowCore);
    EXPECT_EQ(getGLVersion(), windowVersion);
}
