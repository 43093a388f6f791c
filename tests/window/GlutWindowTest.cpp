// The shared GLUT scaffolding: quit keys and mouse drags.

#include "window/GlutWindow.h"

#include <GL/glut.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ExitOnQuitKey, EscapeAndQEndWithStatusZero)
{
    const int keys[] = { 27, 'q', 'Q' };
    for (int key : keys)
        EXPECT_EXIT(exitOnQuitKey(static_cast<unsigned char>(key)), testing::ExitedWithCode(0), "") << key;
}

TEST(ExitOnQuitKey, OtherKeysReturn)
{
    const int keys[] = { 'x', 'w', 't', ' ', '\r', 26, 28, 0, 255 };
    for (int key : keys)
        exitOnQuitKey(static_cast<unsigned char>(key));
    SUCCEED();
}

TEST(MouseDrag, StepsFromThePressAndThenFromEachMotion)
{
    struct Event {
        bool motion;  // else a mouse callback
        int state;    // for a mouse callback
        int x, y;
        int dx, dy;   // expected, for a motion
    };
    const struct {
        const char* name;
        std::vector<Event> events;
    } cases[] = {
        { "before any press, from the corner", { { true, 0, 5, 7, 5, 7 } } },
        { "press then two motions",
          { { false, GLUT_DOWN, 100, 50, 0, 0 }, { true, 0, 110, 45, 10, -5 }, { true, 0, 90, 45, -20, 0 } } },
        // A release leaves the last place: the next motion goes on from it.
        { "release changes nothing",
          { { false, GLUT_DOWN, 10, 10, 0, 0 }, { true, 0, 20, 10, 10, 0 }, { false, GLUT_UP, 300, 300, 0, 0 },
            { true, 0, 25, 12, 5, 2 } } },
        // A new press starts the next drag without a jump.
        { "a new press restarts",
          { { false, GLUT_DOWN, 10, 10, 0, 0 }, { true, 0, 40, 40, 30, 30 }, { false, GLUT_DOWN, 200, 100, 0, 0 },
            { true, 0, 201, 99, 1, -1 } } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MouseDrag drag;
        for (const Event& e : c.events) {
            if (!e.motion) {
                drag.press(e.state, e.x, e.y);
                continue;
            }
            int dx = 1234, dy = 1234;
            drag.step(e.x, e.y, dx, dy);
            EXPECT_EQ(dx, e.dx);
            EXPECT_EQ(dy, e.dy);
        }
    }
}
