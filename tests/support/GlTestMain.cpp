// main for GL tests: every case runs in a 500 x 500 GLUT window of its own on
// the test display (the context it draws into and reads back from); the
// window of the case before is destroyed once the next one is open. A case
// thus starts from GL's initial state whether it runs alone or after others,
// and cannot pass only because ctest happens to start one process per case.

#include "glext/EntryPoints.h"
#include "tests/support/GlWindow.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

namespace {

const int windowSize = 500;

class WindowPerCase : public testing::EmptyTestEventListener {
public:
    explicit WindowPerCase(int first) : window(first) {}

    // The first case takes the window that main opened; looking up the entry
    // points changed nothing in its context.
    void OnTestStart(const testing::TestInfo&) override
    {
        if (cases++ == 0)
            return;
        const int next = openTestWindow(windowSize, windowSize);
        closeTestWindow(window, next);
        window = next;
    }

private:
    int window;
    int cases = 0;
};

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Discovery only lists the cases; it needs no display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    // Entry points belong to the driver, not to one context: they are looked
    // up once, whichever window is current.
    const int first = openTestWindow(windowSize, windowSize);
    loadExtensions();
    testing::UnitTest::GetInstance()->listeners().Append(new WindowPerCase(first));
    return RUN_ALL_TESTS();
}
