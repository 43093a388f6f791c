// The screenshot, read back from the driver's buffers: every pixel of the
// file is the colour the test painted there.

#include "window/Screenshot.h"

#include "system/Message.h"

#include "tests/support/GlWindow.h"
#include "tests/image/ImagePeer.h"
#include "tests/support/TempDir.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const int windowSize = 500;

struct Rect {
    int x, y, width, height;
    Bytes rgb;
};

// Paints the buffer, which becomes the draw buffer.
void paintBuffer(GLenum buffer, const Bytes& background, const std::vector<Rect>& rects)
{
    glDrawBuffer(buffer);
    glDisable(GL_SCISSOR_TEST);
    glClearColor(background[0] / 255.0f, background[1] / 255.0f, background[2] / 255.0f, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    for (const Rect& r : rects) {
        glScissor(r.x, r.y, r.width, r.height);
        glClearColor(r.rgb[0] / 255.0f, r.rgb[1] / 255.0f, r.rgb[2] / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glFinish();
}

// Paints the front buffer of a window directly, so that nothing depends on a
// swap; headless, the framebuffer object, the one buffer there is.
void paintFront(const Bytes& background, const std::vector<Rect>& rects)
{
    paintBuffer(currentTestWindow().headless ? GL_COLOR_ATTACHMENT0 : GL_FRONT, background, rects);
}

// The file saveScreenshot must write for a window of that size painted by
// paintBuffer: the header, then every row from the bottom, blue, green, red,
// without padding.
Bytes expectedScreenshot(int width, int height, const Bytes& background, const std::vector<Rect>& rects)
{
    Bytes expected{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int size : {width, height})
        expected.insert(expected.end(), {static_cast<unsigned char>(size & 0xFF), static_cast<unsigned char>(size >> 8)});
    expected.insert(expected.end(), {24, 0});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Bytes rgb = background;
            for (const Rect& r : rects)
                if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height)
                    rgb = r.rgb;
            expected.insert(expected.end(), {rgb[2], rgb[1], rgb[0]});
        }
    }
    return expected;
}

TEST(Screenshot, WritesTheHeaderAndTheFrontBufferBottomRowFirstInBgr)
{
    const Bytes background{10, 20, 30};
    const std::vector<Rect> rects = {
        {0, 0, 1, 1, {255, 0, 0}},           // bottom left: red, then green
        {1, 0, 1, 1, {0, 255, 0}},
        {490, 497, 10, 3, {40, 50, 60}},     // top right
    };
    paintFront(background, rects);

    const Bytes expected = expectedScreenshot(windowSize, windowSize, background, rects);
    TempDir dir;
    const std::string file = dir.file("shot.tga");
    ASSERT_TRUE(saveScreenshot(file.c_str()));
    const Bytes written = readBytes(file);
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_EQ(Bytes(written.begin(), written.begin() + 24),
              (Bytes{0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF4, 0x01, 0xF4, 0x01, 24, 0,
                     0, 0, 255, 0, 255, 0}));
    EXPECT_TRUE(written == expected);
}

TEST(Screenshot, TheFrameIsReadFromTheBackBufferItWasDrawnTo)
{
    const Bytes background{200, 10, 60};
    const std::vector<Rect> rects = {{0, 0, 2, 1, {255, 255, 0}}, {250, 250, 50, 20, {0, 90, 250}}};
    if (currentTestWindow().headless)
        GTEST_SKIP() << "a headless context draws into its framebuffer object alone";
    // Before the swap, as the header asks, and after it, where the report
    // came from: llvmpipe keeps the frame in the back buffer and reads its
    // front buffer black.
    for (bool swap : {false, true}) {
        SCOPED_TRACE(swap ? "after the swap" : "before the swap");
        paintBuffer(GL_BACK, background, rects);
        if (swap)
            glutSwapBuffers();
        TempDir dir;
        const std::string file = dir.file("frame.tga");
        ASSERT_TRUE(saveScreenshot(file.c_str()));
        EXPECT_TRUE(readBytes(file) == expectedScreenshot(windowSize, windowSize, background, rects));
    }
}

TEST(Screenshot, LeavesTheReadBufferAndThePackAlignmentAsFound)
{
    // Another buffer than the one read: the front of a window, none of a
    // framebuffer object.
    const bool headless = currentTestWindow().headless;
    const GLenum other = headless ? GL_NONE : GL_FRONT;
    paintBuffer(headless ? GL_COLOR_ATTACHMENT0 : GL_BACK, {1, 2, 3}, {});
    glReadBuffer(other);
    glPixelStorei(GL_PACK_ALIGNMENT, 8);
    TempDir dir;
    ASSERT_TRUE(saveScreenshot(dir.file("shot.tga").c_str()));
    GLint readBuffer = 0;
    GLint alignment = 0;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(readBuffer, static_cast<GLint>(other));
    EXPECT_EQ(alignment, 8);
    readFromDrawnBuffer();
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
}

TEST(Screenshot, ADrawBufferOfNoneIsRefusedWithAMessage)
{
    if (currentTestWindow().headless)
        GTEST_SKIP() << "a framebuffer object is read from its colour attachment";
    glDrawBuffer(GL_NONE);
    TempDir dir;
    const std::string file = dir.file("none.tga");
    clearLastMessage();
    EXPECT_FALSE(saveScreenshot(file.c_str()));
    glDrawBuffer(GL_BACK);
    EXPECT_EQ(lastMessage(), file + ": no frame to save, the draw buffer is GL_NONE");
    struct stat info;
    EXPECT_NE(stat(file.c_str(), &info), 0);
}

TEST(Screenshot, RowsOfEveryWindowWidthAreWrittenWithoutPadding)
{
    // RGB rows of 3, 6, 9 and 15 bytes, which GL's default pack alignment
    // would pad to a multiple of 4.
    const struct {
        int width, height;
#ifdef _WIN32
    // Windows makes no window narrower than its title bar needs; these rows
    // of 363, 366, 369 and 375 bytes would be padded all the same.
    } sizes[] = {{121, 2}, {122, 1}, {123, 2}, {125, 3}};
#else
    } sizes[] = {{1, 2}, {2, 1}, {3, 2}, {5, 3}};
#endif
    TempDir dir;
    for (const auto& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height << " window");
        // A window of its own rather than the case's window resized: the
        // driver's buffers follow a resize only later.
        const ScopedTestWindow window(size.width, size.height);
        ASSERT_EQ(testWindowWidth(), size.width);
        ASSERT_EQ(testWindowHeight(), size.height);
        // Every pixel a colour of its own.
        std::vector<Rect> rects;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                rects.push_back({x, y, 1, 1,
                                 {static_cast<unsigned char>(40 * x + 15), static_cast<unsigned char>(70 * y + 5),
                                  static_cast<unsigned char>(200 - 30 * x - 50 * y)}});
        paintFront({0, 0, 0}, rects);

        const std::string file = dir.file("shot.tga");
        ASSERT_TRUE(saveScreenshot(file.c_str()));
        EXPECT_EQ(readBytes(file), expectedScreenshot(size.width, size.height, {0, 0, 0}, rects));
    }
}

TEST(Screenshot, SavingOverALargerFileLeavesExactlyTheNewSize)
{
    paintFront({1, 2, 3}, {});
    TempDir dir;
    const std::string file = dir.write("shot.tga", Bytes(2 * 1024 * 1024, 0xAB));
    ASSERT_TRUE(saveScreenshot(file.c_str()));
    EXPECT_EQ(readBytes(file).size(), 18u + windowSize * windowSize * 3);
}

TEST(Screenshot, AnUnwritablePathGivesFalse)
{
    TempDir dir;
    const std::string file = dir.file("no-such-dir/shot.tga");
    EXPECT_FALSE(saveScreenshot(file.c_str()));
    struct stat info;
    EXPECT_NE(stat(file.c_str(), &info), 0);
}

} // namespace
