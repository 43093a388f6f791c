// WGL binding: wglGetProcAddress for entry points, and the window-system
// group with wglGetExtensionsStringARB, whose string for the current device
// context is the window-system string.

#include "glext/Platform.h"
#include "glext/WindowSystemEntryPoints.h"

#include <cstdint>
#include <cstring>

namespace demokit::internal {

#define DEMOKIT_DEFINE_WINDOW_SYSTEM_ENTRY_POINT(extension, type, name) type name = nullptr;
PFNWGLGETEXTENSIONSSTRINGARBPROC wglGetExtensionsStringARB = nullptr;
DEMOKIT_WINDOW_SYSTEM_ENTRY_POINTS(DEMOKIT_DEFINE_WINDOW_SYSTEM_ENTRY_POINT)
#undef DEMOKIT_DEFINE_WINDOW_SYSTEM_ENTRY_POINT

namespace platform {

bool hasCurrentContext()
{
    return wglGetCurrentContext() != nullptr;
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

} // namespace platform

} // namespace demokit::internal
