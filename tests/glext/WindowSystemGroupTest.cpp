// The Windows binding's own group of entry points and its extension string,
// against the driver that Wine hands GL to.

#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "glext/Platform.h"
#include "glext/WindowSystemEntryPoints.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace demokit::internal;

namespace {

// Checks the WGL entry points and the window system's extension string against the driver behind
// the current context. The tests work on the process-wide function pointers: some swap
// wglGetExtensionsStringARB for a moment and put it back, others compare pointers with the string
// or call through them. A window context must already be current, since only the pbuffer test
// makes a context, and it hands the window's back. Each table row pairs an extension with an entry
// point's name and the pointer value at the time the table was built.
struct GroupRow {
    const char* extension;
    const char* entryPoint;
    void* pointer;
};

std::vector<GroupRow> groupRows()
{
    std::vector<GroupRow> rows;
#define DEMOKIT_GROUP_ROW(extension, type, name) rows.push_back({ extension, #name, reinterpret_cast<void*>(name) });
    DEMOKIT_WINDOW_SYSTEM_ENTRY_POINTS(DEMOKIT_GROUP_ROW)
#undef DEMOKIT_GROUP_ROW
    return rows;
}

// Stands in for the driver's wglGetExtensionsStringARB to see what it is
// called with.
PFNWGLGETEXTENSIONSSTRINGARBPROC driverExtensionsString = nullptr;
int extensionsStringCalls = 0;
HDC extensionsStringDc = nullptr;

// Must carry WINAPI like the pointer type it replaces. It forwards through the saved pointer,
// because wglGetExtensionsStringARB points here during the swap and calling that would recurse
// without end.
const char* WINAPI countingExtensionsString(HDC dc)
{
    extensionsStringCalls++;
    extensionsStringDc = dc;
    return driverExtensionsString(dc);
}

} // namespace

TEST(WindowSystemGroup, StringComesFromTheCurrentDeviceContext)
{
    ASSERT_NE(wglGetExtensionsStringARB, nullptr);
    driverExtensionsString = wglGetExtensionsStringARB;
    wglGetExtensionsStringARB = countingExtensionsString;
    extensionsStringCalls = 0;
    // Copied into a std::string, and the driver's pointer goes back before the first check, so a
    // failing check cannot leave the counter installed.
    const std::string windowSystem = getWindowSystemExtensions();
    wglGetExtensionsStringARB = driverExtensionsString;

    EXPECT_EQ(extensionsStringCalls, 1);
    EXPECT_EQ(extensionsStringDc, wglGetCurrentDC());
    EXPECT_EQ(windowSystem, driverExtensionsString(wglGetCurrentDC()));
    // With position 0, rfind can match only at the very start, so this tests the prefix.
    EXPECT_EQ(windowSystem.rfind("WGL_", 0), 0u) << windowSystem;
}

TEST(WindowSystemGroup, WglExtensionIsFoundThroughTheSecondStringAlone)
{
    // The GL string must lack the name, or the isExtensionSupported check below would not show
    // that the second string is consulted.
    EXPECT_FALSE(isExtensionInString("WGL_ARB_pbuffer", getGLExtensions()));
    EXPECT_TRUE(isExtensionInString("WGL_ARB_pbuffer", getWindowSystemExtensions()));
    EXPECT_TRUE(isExtensionSupported("WGL_ARB_pbuffer"));
    EXPECT_FALSE(isExtensionSupported("WGL_DEMOKIT_no_such_extension"));
}

TEST(WindowSystemGroup, WithoutTheStringEntryPointOnlyTheGlStringCounts)
{
    const PFNWGLGETEXTENSIONSSTRINGARBPROC resolved = wglGetExtensionsStringARB;
    // Only EXPECT checks stand between here and the restore; an ASSERT would return early and
    // leave the pointer null for later tests.
    wglGetExtensionsStringARB = nullptr;
    EXPECT_STREQ(getWindowSystemExtensions(), "");
    EXPECT_FALSE(isExtensionSupported("WGL_ARB_pbuffer"));
    EXPECT_TRUE(isExtensionSupported("GL_EXT_texture_array"));
    wglGetExtensionsStringARB = resolved;
}

TEST(WindowSystemGroup, PointersAreFilledExactlyWhenTheirExtensionIsNamed)
{
    const std::string windowSystem = getWindowSystemExtensions();
    // The driver names all four, so every row is filled here; the rule is
    // checked row by row all the same.
    for (const char* extension : { "WGL_ARB_pbuffer", "WGL_ARB_pixel_format", "WGL_ARB_render_texture",
                                   "WGL_EXT_swap_control" })
        EXPECT_NE(windowSystem.find(extension), std::string::npos) << extension;
    for (const GroupRow& row : groupRows()) {
        const bool named = windowSystem.find(row.extension) != std::string::npos;
        // Works both ways: a named extension with a null pointer fails, and so does a filled
        // pointer whose extension is not named.
        EXPECT_EQ(row.pointer != nullptr, named) << row.entryPoint;
        if (named) {
            EXPECT_EQ(row.pointer, reinterpret_cast<void*>(platform::getProcAddress(row.entryPoint)))
                << row.entryPoint;
        }
    }
}

TEST(WindowSystemGroup, FailedLookupsAreNull)
{
    for (const char* name : { "glDemokitNoSuchEntryPoint", "wglDemokitNoSuchEntryPoint", "" })
        EXPECT_EQ(platform::getProcAddress(name), nullptr) << name;
}

TEST(WindowSystemGroup, PbufferRendersAClearColourThatReadsBack)
{
    ASSERT_NE(wglChoosePixelFormatARB, nullptr);
    ASSERT_NE(wglCreatePbufferARB, nullptr);
    HDC windowDc = wglGetCurrentDC();
    HGLRC windowContext = wglGetCurrentContext();

    // Attribute and value pairs, ended by a single 0.
    const int attributes[] = {
        WGL_DRAW_TO_PBUFFER_ARB, GL_TRUE, WGL_SUPPORT_OPENGL_ARB, GL_TRUE,
        WGL_PIXEL_TYPE_ARB, WGL_TYPE_RGBA_ARB, WGL_COLOR_BITS_ARB, 24,
        WGL_RED_BITS_ARB, 8, WGL_GREEN_BITS_ARB, 8, WGL_BLUE_BITS_ARB, 8, 0,
    };
    int format = 0;
    UINT count = 0;
    ASSERT_TRUE(wglChoosePixelFormatARB(windowDc, attributes, nullptr, 1, &format, &count));
    // The call can succeed with no matching format, so the count is tested before format is used.
    ASSERT_GE(count, 1u);

    const int width = 16, height = 8;
    HPBUFFERARB pbuffer = wglCreatePbufferARB(windowDc, format, width, height, nullptr);
    ASSERT_NE(pbuffer, nullptr);
    int size[2] = { 0, 0 };
    EXPECT_TRUE(wglQueryPbufferARB(pbuffer, WGL_PBUFFER_WIDTH_ARB, &size[0]));
    EXPECT_TRUE(wglQueryPbufferARB(pbuffer, WGL_PBUFFER_HEIGHT_ARB, &size[1]));
    EXPECT_EQ(size[0], width);
    EXPECT_EQ(size[1], height);

    HDC pbufferDc = wglGetPbufferDCARB(pbuffer);
    ASSERT_NE(pbufferDc, nullptr);
    HGLRC pbufferContext = wglCreateContext(pbufferDc);
    ASSERT_NE(pbufferContext, nullptr);
    ASSERT_TRUE(wglMakeCurrent(pbufferDc, pbufferContext));
    glClearColor(0.2f, 0.6f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glFinish();
    unsigned char pixels[width * height * 4] = {};
    // A row takes 16 * 4 = 64 bytes, a multiple of the default pack alignment of 4, so rows follow
    // each other without padding.
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    // The window's context becomes current again before the pbuffer's is deleted, then the device
    // context is released and the pbuffer destroyed last. The pixels are already in client memory.
    wglMakeCurrent(windowDc, windowContext);
    wglDeleteContext(pbufferContext);
    wglReleasePbufferDCARB(pbuffer, pbufferDc);
    EXPECT_TRUE(wglDestroyPbufferARB(pbuffer));

    for (int i = 0; i < width * height; i++) {
        const unsigned char* p = pixels + i * 4;
        // 0.2 * 255 = 51 and 0.6 * 255 = 153, with 1 allowed for rounding; 1.0 gives exactly 255.
        // Alpha is not checked, as the format asked for no alpha bits.
        ASSERT_NEAR(p[0], 51, 1) << "pixel " << i;
        ASSERT_NEAR(p[1], 153, 1) << "pixel " << i;
        ASSERT_EQ(p[2], 255) << "pixel " << i;
    }
    EXPECT_EQ(wglGetCurrentContext(), windowContext);
}

TEST(WindowSystemGroup, SwapIntervalReadsBack)
{
    ASSERT_NE(wglSwapIntervalEXT, nullptr);
    ASSERT_NE(wglGetSwapIntervalEXT, nullptr);
    // Kept so that the window's swap interval is the same after the test as before it.
    const int previous = wglGetSwapIntervalEXT();
    ASSERT_TRUE(wglSwapIntervalEXT(1));
    EXPECT_EQ(wglGetSwapIntervalEXT(), 1);
    wglSwapIntervalEXT(previous);
    EXPECT_EQ(wglGetSwapIntervalEXT(), previous);
}
