#include "window/Screenshot.h"

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "image/ImageWriters.h"
#include "system/Message.h"

#include <GL/glut.h>

#include <cstdlib>

namespace {

// The RGB pixels a screenshot holds, bottom row first: the colour
// attachment of a bound framebuffer object (a headless context draws into
// one), else the window's buffer the frame is drawn to. The front buffer of
// a double-buffered window need not hold the frame at all: drivers that
// keep the front off-screen read it black, before a swap and after. The
// read buffer and pack alignment are put back. Null when nothing is drawn
// (with a message), the size is beyond a TGA file's or the memory cannot
// be had; the caller frees the block.
unsigned char* readScreen(int& width, int& height, const char* fileName)
{
    GLint buffer = GL_COLOR_ATTACHMENT0;
    if (!getReadFramebufferSize(width, height)) {
        glGetIntegerv(GL_DRAW_BUFFER, &buffer);
        if (buffer == GL_NONE) {
            reportMessage(MessageLevel::error, "texture", "%s: no frame to save, the draw buffer is GL_NONE",
                          fileName);
            return nullptr;
        }
        width = glutGet(GLUT_WINDOW_WIDTH);
        height = glutGet(GLUT_WINDOW_HEIGHT);
    }
    if (width < 0 || height < 0 || width > 0xFFFF || height > 0xFFFF)
        return nullptr;
    const size_t pixelCount = static_cast<size_t>(width) * static_cast<size_t>(height);
    auto* pixels = static_cast<unsigned char*>(malloc(pixelCount * 3 + 1));
    if (!pixels)
        return nullptr;
    GLint readBuffer = GL_NONE;
    GLint packAlignment = 4;
    glGetIntegerv(GL_READ_BUFFER, &readBuffer);
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glReadBuffer(static_cast<GLenum>(buffer));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    glReadBuffer(static_cast<GLenum>(readBuffer));
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    return pixels;
}

// Reads the frame and writes it as a PNG or TGA file; call names the
// public function for the refusal without a context.
bool saveFrame(const char* call, const char* fileName, bool png)
{
    if (!prepareGLCall("texture", call))
        return false;
    int width = 0;
    int height = 0;
    unsigned char* pixels = readScreen(width, height, fileName);
    if (!pixels)
        return false;
    const bool written = png ? savePng(width, height, 3, pixels, fileName) : saveTga(width, height, pixels, fileName);
    free(pixels);
    return written;
}

} // namespace

bool saveScreenshot(const char* fileName)
{
    return saveFrame("saveScreenshot", fileName, false);
}

bool saveScreenshotPng(const char* fileName)
{
    return saveFrame("saveScreenshotPng", fileName, true);
}
