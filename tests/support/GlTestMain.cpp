// main for GL tests: opens a 500 x 500 double-buffered GLUT window on the
// test display (the context every case draws into and reads back from),
// resolves the entry points, then runs the cases.

#include "glext/EntryPoints.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    // Discovery only lists the cases; it needs no display.
    if (testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_DEPTH);
    glutInitWindowSize(500, 500);
    glutCreateWindow("demokit test");
    loadExtensions();
    return RUN_ALL_TESTS();
}
