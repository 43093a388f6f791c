/*
 * Runs one named entry of a probe program, with or without a GL window, and turns framebuffer and
 * texture contents into text the entry can return. runSetupProbe checks the command line, finds
 * the entry and opens the window before calling it, so the entry starts from a known GL state.
 * readPixels and readTexImage fetch tightly packed bytes and hand them to describeBytes for the
 * run-length form.
 */
#include "tests/support/SetupProbe.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstring>

namespace {

void drawNothing() {}

} // namespace

int runSetupProbe(int argc, char** argv, const std::vector<SetupEntry>& entries)
{
    if (argc < 3 || (std::strcmp(argv[1], "window") != 0 && std::strcmp(argv[1], "none") != 0))
        return 2;
    const bool current = std::strcmp(argv[1], "window") == 0;
    for (const SetupEntry& entry : entries) {
        if (std::strcmp(entry.name, argv[2]) != 0)
            continue;
        if (current) {
            glutInit(&argc, argv);
            glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
            glutInitWindowSize(setupWindowSize, setupWindowSize);
            glutCreateWindow("demokit setup probe");
            // freeglut ends the program with an error when it draws a window that has no display
            // callback, and glutMainLoopEvent below may already draw.
            glutDisplayFunc(drawNothing);
            glutMainLoopEvent();
            glViewport(0, 0, setupWindowSize, setupWindowSize);
            glClearColor(0, 0, 0, 1);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        const std::string result = entry.run(current, std::vector<std::string>(argv + 3, argv + argc));
        std::printf("%s\n", result.c_str());
        return 0;
    }
    return 2;
}

std::string describeBytes(const unsigned char* bytes, size_t count, int components)
{
    std::string text;
    const size_t step = static_cast<size_t>(components);
    // With 3 components, ff 00 00 ff 00 00 00 ff 00 gives "ff0000x2 00ff00x1": the first run stops
    // at the third value and i moves on by 2 * 3 bytes. Bytes short of a whole value at the end
    // are left out.
    for (size_t i = 0; i + step <= count;) {
        size_t run = 1;
        while (i + (run + 1) * step <= count && std::memcmp(bytes + i, bytes + i + run * step, step) == 0)
            run++;
        if (!text.empty())
            text += ' ';
        for (size_t c = 0; c < step; c++) {
            char hex[3];
            std::snprintf(hex, sizeof hex, "%02x", bytes[i + c]);
            text += hex;
        }
        text += 'x' + std::to_string(run);
        i += run * step;
    }
    return text;
}

std::string readPixels(int x, int y, int w, int h)
{
    glFinish();
    GLint drawBuffer = GL_BACK;
    glGetIntegerv(GL_DRAW_BUFFER, &drawBuffer);
    glReadBuffer(static_cast<GLenum>(drawBuffer));
    // The default alignment of 4 would pad a row of 3 RGB pixels from 9 bytes to 12 and write past
    // the end of pixels.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
    glReadPixels(x, y, w, h, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return describeBytes(pixels.data(), pixels.size(), 3);
}

std::string readTexImage(GLenum target, int level, GLenum format, int components)
{
    GLint width = 0, height = 0, depth = 0;
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(target, level, GL_TEXTURE_DEPTH, &depth);
    // The sizes stay 0 for a level without an image, which is reported in words rather than as an
    // empty string.
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height) * static_cast<size_t>(depth);
    if (count == 0)
        return "no image";
    std::vector<unsigned char> texels(count * static_cast<size_t>(components));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(target, level, format, GL_UNSIGNED_BYTE, texels.data());
    return describeBytes(texels.data(), texels.size(), components);
}

void drawWindowQuad()
{
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(-1, -1);
    glTexCoord2f(1, 0);
    glVertex2f(1, -1);
    glTexCoord2f(1, 1);
    glVertex2f(1, 1);
    glTexCoord2f(0, 1);
    glVertex2f(-1, 1);
    glEnd();
}
