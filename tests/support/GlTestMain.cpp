// main for GL tests: every case runs in a 500 x 500 GLUT window of its own on
// the test display (the context it draws into and reads back from), opened
// before the case and destroyed after it. A case thus starts from GL's initial
// state whether it runs alone or after others, and cannot pass only because
// ctest happens to start one process per case.

#include "glext/EntryPoints.h"
#include "tests/support/GlWindow.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

namespace {

const int windowSize = 500;

class WindowPerCase : public testing::EmptyTestEventListener {
public:
    explicit WindowPerCase(int home) : home(home) {}

    void OnTestStart(const testing::TestInfo&) override { window = openTestWindow(windowSize, windowSize); }
    void OnTestEnd(const testing::TestInfo&) override { closeTestWindow(window, home); }

private:
    int home;
    int window = 0;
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
    // up once, in a window that lives as long as the process and is current
    // between the cases.
    const int home = openTestWindow(windowSize, windowSize);
    loadExtensions();
    testing::UnitTest::GetInstance()->listeners().Append(new WindowPerCase(home));
    return RUN_ALL_TESTS();
}
