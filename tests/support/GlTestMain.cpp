// main for GL tests: every case runs in a 500 x 500 double-buffered GLUT
// window of its own on the test display (the context it draws into and reads
// back from), made before the case and destroyed after it. A case thus starts
// from GL's initial state whether it runs alone or after others, and cannot
// pass only because ctest happens to start one process per case.

#include "glext/EntryPoints.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

namespace {

const int windowSize = 500;

void drawNothing() {}

int openWindow()
{
    glutInitWindowSize(windowSize, windowSize);
    const int window = glutCreateWindow("demokit test");
    glutDisplayFunc(drawNothing);
    // freeglut maps a new window when it processes its events; its front
    // buffer cannot be read back before.
    glutMainLoopEvent();
    return window;
}

class WindowPerCase : public testing::EmptyTestEventListener {
public:
    explicit WindowPerCase(int home) : home(home) {}

    void OnTestStart(const testing::TestInfo&) override { window = openWindow(); }

    void OnTestEnd(const testing::TestInfo&) override
    {
        // The case's context lets go of its window while that still exists;
        // the driver would otherwise flush into a destroyed drawable.
        glutSetWindow(home);
        glutDestroyWindow(window);
        glutMainLoopEvent();
    }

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
    const int home = openWindow();
    loadExtensions();
    testing::UnitTest::GetInstance()->listeners().Append(new WindowPerCase(home));
    return RUN_ALL_TESTS();
}
