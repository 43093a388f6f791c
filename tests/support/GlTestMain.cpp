// main for GL tests: every case runs in a 500 x 500 window of its own (the
// context it draws into and reads back from), in the configuration that
// DEMOKIT_TEST_GL names (tests/support/GlWindow.h): a GLUT window on the test
// display with the legacy context or a core profile, or a headless core
// context with no display at all. The window of the case before is destroyed
// once the next one is open. A case thus starts from GL's initial state
// whether it runs alone or after others, and cannot pass only because ctest
// happens to start one process per case.

#include "glext/EntryPoints.h"
#include "tests/support/GlWindow.h"
#include "window/GlutWindow.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

namespace {

const int windowSize = 500;

class WindowPerCase : public testing::EmptyTestEventListener {
public:
    explicit WindowPerCase(TestWindow first) : window(first) {}

    // The first case takes the window that main opened; looking up the entry
    // points changed nothing in its context.
    void OnTestStart(const testing::TestInfo&) override
    {
        if (cases++ == 0)
            return;
        const TestWindow next = openTestWindow(windowSize, windowSize);
        closeTestWindow(window, next);
        window = next;
    }

private:
    TestWindow window;
    int cases = 0;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Discovery only lists the cases; it needs no display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    if (testConfiguration() != TestConfiguration::headless) {
        glutInit(&argc, argv);
        glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
        ContextOptions options;
        if (testConfiguration() == TestConfiguration::core)
            options.profile = ContextProfile::core;
        setGlutContextOptions(options);
    }
    // Entry points belong to the driver, not to one context: they are looked
    // up once, whichever window is current.
    const TestWindow first = openTestWindow(windowSize, windowSize);
    loadExtensions();
    testing::UnitTest::GetInstance()->listeners().Append(new WindowPerCase(first));
    return RUN_ALL_TESTS();
}
