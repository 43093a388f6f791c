#pragma once

// The window system's own group of entry points (pbuffers, pixel formats,
// render-to-texture, swap interval), which loadExtensions() fills after the GL
// table, each row only when the window-system extension string names its
// extension. Only the Windows binding has such a group; elsewhere this header
// declares nothing, so other systems never need the Windows headers.
//
// Internal to glext (not installed): it brings windows.h along. The pointers
// bear the standard names in the library's internal namespace; wglext.h
// declares no functions of those names, so unlike the GL table's they need
// no macros, and the list below is the one place that names them.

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

namespace demokit::internal {
// Looked up first; null when the driver has no window-system string, and then
// every pointer of the group stays null.
extern PFNWGLGETEXTENSIONSSTRINGARBPROC wglGetExtensionsStringARB;
#define DEMOKIT_DECLARE_WINDOW_SYSTEM_ENTRY_POINT(extension, type, name) extern type name;
DEMOKIT_WINDOW_SYSTEM_ENTRY_POINTS(DEMOKIT_DECLARE_WINDOW_SYSTEM_ENTRY_POINT)
#undef DEMOKIT_DECLARE_WINDOW_SYSTEM_ENTRY_POINT
} // namespace demokit::internal

#endif // _WIN32
