// WGL binding: wglGetProcAddress for entry points, the window-system group
// with wglGetExtensionsStringARB, whose string for the current device
// context is the window-system string, and headless contexts on a hidden
// window of their own (programs draw into a framebuffer object, which a
// window that is never shown does not clip), asked for a version, profile
// or debug flags through WGL_ARB_create_context.

#include "glext/Platform.h"
#include "glext/WindowSystemEntryPoints.h"

#include "system/Message.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace demokit::internal {

#define DEMOKIT_DEFINE_WINDOW_SYSTEM_ENTRY_POINT(extension, type, name) type name = nullptr;
PFNWGLGETEXTENSIONSSTRINGARBPROC wglGetExtensionsStringARB = nullptr;
DEMOKIT_WINDOW_SYSTEM_ENTRY_POINTS(DEMOKIT_DEFINE_WINDOW_SYSTEM_ENTRY_POINT)
#undef DEMOKIT_DEFINE_WINDOW_SYSTEM_ENTRY_POINT

namespace platform {

struct HeadlessHandle {
    HWND window;
    HDC dc;
    HGLRC context;
};

namespace wgl {

const wchar_t windowClass[] = L"demokit headless context";

bool hasCurrentContext()
{
    return wglGetCurrentContext() != nullptr;
}

void getCurrentContext(const void*& context, unsigned long long& drawable)
{
    context = wglGetCurrentContext();
    drawable = context ? reinterpret_cast<uintptr_t>(wglGetCurrentDC()) : 0;
}

SavedContext releaseCurrentContext()
{
    SavedContext saved;
    HGLRC context = wglGetCurrentContext();
    if (!context)
        return saved;
    saved.binding = &wglBinding;
    saved.context = context;
    saved.draw = reinterpret_cast<uintptr_t>(wglGetCurrentDC());
    wglMakeCurrent(nullptr, nullptr);
    return saved;
}

bool restoreContext(const SavedContext& saved)
{
    return wglMakeCurrent(reinterpret_cast<HDC>(static_cast<uintptr_t>(saved.draw)),
                          static_cast<HGLRC>(saved.context)) == TRUE;
}

ProcAddress getProcAddress(const char* name)
{
    PROC address = wglGetProcAddress(name);
    // Some drivers answer a failed lookup with one of these small values
    // instead of null.
    const intptr_t value = reinterpret_cast<intptr_t>(address);
    if (value == 1 || value == 2 || value == 3 || value == -1)
        return nullptr;
    return reinterpret_cast<ProcAddress>(address);
}

void loadWindowSystemEntryPoints()
{
    wglGetExtensionsStringARB =
        reinterpret_cast<PFNWGLGETEXTENSIONSSTRINGARBPROC>(getProcAddress("wglGetExtensionsStringARB"));
    if (!wglGetExtensionsStringARB)
        return;
    const char* extensions = wglGetExtensionsStringARB(wglGetCurrentDC());
    if (!extensions)
        return;
    // A plain substring test, as the group has always been loaded; the
    // stricter matching rule of isExtensionInString answers availability.
#define DEMOKIT_LOOK_UP_WINDOW_SYSTEM_ENTRY_POINT(extension, type, name) \
    if (std::strstr(extensions, extension)) \
        name = reinterpret_cast<type>(getProcAddress(#name));
    DEMOKIT_WINDOW_SYSTEM_ENTRY_POINTS(DEMOKIT_LOOK_UP_WINDOW_SYSTEM_ENTRY_POINT)
#undef DEMOKIT_LOOK_UP_WINDOW_SYSTEM_ENTRY_POINT
}

const char* getWindowSystemExtensions()
{
    if (!wglGetExtensionsStringARB || !hasCurrentContext())
        return nullptr;
    return wglGetExtensionsStringARB(wglGetCurrentDC());
}

void reportFailure(const char* step)
{
    reportMessage(MessageLevel::error, "glext", "Headless context: %s failed (Windows error %lu)", step,
                  static_cast<unsigned long>(GetLastError()));
}

bool registerWindowClass()
{
    WNDCLASSW description = {};
    description.style = CS_OWNDC;
    description.lpfnWndProc = DefWindowProcW;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = windowClass;
    // A second registration fails with ERROR_CLASS_ALREADY_EXISTS, which is
    // as good as the first.
    return RegisterClassW(&description) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The attributes of wglCreateContextAttribsARB, or only the terminating 0
// when the legacy context is what was asked for.
std::vector<int> contextAttributes(const ContextRequest& request)
{
    std::vector<int> attributes;
    if (request.major > 0 || request.core) {
        const bool driverChooses = request.major <= 0;
        attributes.insert(attributes.end(), { WGL_CONTEXT_MAJOR_VERSION_ARB, driverChooses ? 3 : request.major,
                                              WGL_CONTEXT_MINOR_VERSION_ARB, driverChooses ? 2 : request.minor });
        attributes.insert(attributes.end(), { WGL_CONTEXT_PROFILE_MASK_ARB,
                                              request.core ? WGL_CONTEXT_CORE_PROFILE_BIT_ARB
                                                           : WGL_CONTEXT_COMPATIBILITY_PROFILE_BIT_ARB });
    }
    if (request.debug)
        attributes.insert(attributes.end(), { WGL_CONTEXT_FLAGS_ARB, WGL_CONTEXT_DEBUG_BIT_ARB });
    attributes.push_back(0);
    return attributes;
}

void release(HeadlessHandle* handle)
{
    if (handle->context) {
        if (wglGetCurrentContext() == handle->context)
            wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(handle->context);
        countDestroyedContext();
    }
    if (handle->dc)
        ReleaseDC(handle->window, handle->dc);
    if (handle->window)
        DestroyWindow(handle->window);
    delete handle;
}

// The legacy context of the window's pixel format, current on return.
bool createLegacyContext(HeadlessHandle& handle)
{
    PIXELFORMATDESCRIPTOR format = {};
    format.nSize = sizeof(format);
    format.nVersion = 1;
    format.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    format.iPixelType = PFD_TYPE_RGBA;
    format.cColorBits = 32;
    format.cDepthBits = 24;
    format.cStencilBits = 8;
    const int chosen = ChoosePixelFormat(handle.dc, &format);
    if (chosen == 0 || !SetPixelFormat(handle.dc, chosen, &format)) {
        reportFailure("SetPixelFormat");
        return false;
    }
    handle.context = wglCreateContext(handle.dc);
    if (!handle.context || !wglMakeCurrent(handle.dc, handle.context)) {
        reportFailure("wglCreateContext");
        return false;
    }
    return true;
}

HeadlessHandle* createHeadlessContext(const ContextRequest& request)
{
    if (!registerWindowClass()) {
        reportFailure("RegisterClass");
        return nullptr;
    }
    auto* handle = new HeadlessHandle{ nullptr, nullptr, nullptr };
    handle->window = CreateWindowExW(0, windowClass, L"demokit", WS_OVERLAPPEDWINDOW, 0, 0, 16, 16, nullptr,
                                     nullptr, GetModuleHandleW(nullptr), nullptr);
    if (handle->window)
        handle->dc = GetDC(handle->window);
    if (!handle->dc) {
        reportFailure("CreateWindow");
        release(handle);
        return nullptr;
    }
    if (!createLegacyContext(*handle)) {
        release(handle);
        return nullptr;
    }
    const std::vector<int> attributes = contextAttributes(request);
    if (attributes.size() == 1)
        return handle;

    // The legacy context, current now, is what the attribute call needs to
    // be looked up with; the context asked for replaces it.
    auto createContextAttribs =
        reinterpret_cast<PFNWGLCREATECONTEXTATTRIBSARBPROC>(getProcAddress("wglCreateContextAttribsARB"));
    if (!createContextAttribs) {
        reportMessage(MessageLevel::error, "glext",
                      "Headless context: the driver lacks WGL_ARB_create_context, needed for a version, profile "
                      "or debug context");
        release(handle);
        return nullptr;
    }
    HGLRC context = createContextAttribs(handle->dc, nullptr, attributes.data());
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(handle->context);
    countDestroyedContext();
    handle->context = context;
    if (!context || !wglMakeCurrent(handle->dc, context)) {
        reportFailure("wglCreateContextAttribsARB");
        release(handle);
        return nullptr;
    }
    return handle;
}

bool makeHeadlessContextCurrent(HeadlessHandle* handle)
{
    return handle && wglMakeCurrent(handle->dc, handle->context) == TRUE;
}

void destroyHeadlessContext(HeadlessHandle* handle)
{
    if (handle)
        release(handle);
}

} // namespace wgl

const Binding wglBinding = {
    "WGL",
    wgl::hasCurrentContext,
    wgl::getCurrentContext,
    wgl::releaseCurrentContext,
    wgl::restoreContext,
    wgl::getProcAddress,
    wgl::loadWindowSystemEntryPoints,
    wgl::getWindowSystemExtensions,
    wgl::createHeadlessContext,
    wgl::makeHeadlessContextCurrent,
    wgl::destroyHeadlessContext,
};

} // namespace platform

} // namespace demokit::internal
