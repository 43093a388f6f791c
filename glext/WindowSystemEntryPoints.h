#pragma once

// The window system's own group of entry points (pbuffers, pixel formats,
// render-to-texture, swap interval), which loadExtensions() fills after the GL
// table, each row only when the window-system extension string names its
// extension. Only the Windows binding has such a group; elsewhere this header
// declares nothing, so other systems never need the Windows headers.
//
// The pointers live in namespace glentry like the GL table's and are called
// by their standard names through the macros below.

#ifdef _WIN32

#include <windows.h>

#include <GL/gl.h>
#include <GL/wglext.h>

// X(extension tested, prototype type from wglext.h, entry point), in lookup order.
#define DEMOKIT_WINDOW_SYSTEM_ENTRY_POINTS(X) \
    X("WGL_ARB_pbuffer", PFNWGLCREATEPBUFFERARBPROC, wglCreatePbufferARB) \
    X("WGL_ARB_pbuffer", PFNWGLGETPBUFFERDCARBPROC, wglGetPbufferDCARB) \
    X("WGL_ARB_pbuffer", PFNWGLRELEASEPBUFFERDCARBPROC, wglReleasePbufferDCARB) \
    X("WGL_ARB_pbuffer", PFNWGLDESTROYPBUFFERARBPROC, wglDestroyPbufferARB) \
    X("WGL_ARB_pbuffer", PFNWGLQUERYPBUFFERARBPROC, wglQueryPbufferARB) \
    X("WGL_ARB_pixel_format", PFNWGLCHOOSEPIXELFORMATARBPROC, wglChoosePixelFormatARB) \
    X("WGL_ARB_render_texture", PFNWGLBINDTEXIMAGEARBPROC, wglBindTexImageARB) \
    X("WGL_ARB_render_texture", PFNWGLRELEASETEXIMAGEARBPROC, wglReleaseTexImageARB) \
    X("WGL_ARB_render_texture", PFNWGLSETPBUFFERATTRIBARBPROC, wglSetPbufferAttribARB) \
    X("WGL_EXT_swap_control", PFNWGLSWAPINTERVALEXTPROC, wglSwapIntervalEXT) \
    X("WGL_EXT_swap_control", PFNWGLGETSWAPINTERVALEXTPROC, wglGetSwapIntervalEXT)

namespace glentry {
// Looked up first; null when the driver has no window-system string, and then
// every pointer of the group stays null.
extern PFNWGLGETEXTENSIONSSTRINGARBPROC wglGetExtensionsStringARB;
#define DEMOKIT_DECLARE_WINDOW_SYSTEM_ENTRY_POINT(extension, type, name) extern type name;
DEMOKIT_WINDOW_SYSTEM_ENTRY_POINTS(DEMOKIT_DECLARE_WINDOW_SYSTEM_ENTRY_POINT)
#undef DEMOKIT_DECLARE_WINDOW_SYSTEM_ENTRY_POINT
} // namespace glentry

#define wglGetExtensionsStringARB glentry::wglGetExtensionsStringARB
#define wglCreatePbufferARB glentry::wglCreatePbufferARB
#define wglGetPbufferDCARB glentry::wglGetPbufferDCARB
#define wglReleasePbufferDCARB glentry::wglReleasePbufferDCARB
#define wglDestroyPbufferARB glentry::wglDestroyPbufferARB
#define wglQueryPbufferARB glentry::wglQueryPbufferARB
#define wglChoosePixelFormatARB glentry::wglChoosePixelFormatARB
#define wglBindTexImageARB glentry::wglBindTexImageARB
#define wglReleaseTexImageARB glentry::wglReleaseTexImageARB
#define wglSetPbufferAttribARB glentry::wglSetPbufferAttribARB
#define wglSwapIntervalEXT glentry::wglSwapIntervalEXT
#define wglGetSwapIntervalEXT glentry::wglGetSwapIntervalEXT

#endif // _WIN32
