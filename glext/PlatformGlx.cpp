// GLX binding: glXGetProcAddressARB for entry points and the GLX extension
// string of the current display and screen as the window-system string.
// Nothing in the system uses GLX's own extension functions, so this binding
// has no window-system group, and its windows come from GLUT, so it makes
// no headless contexts (EGL does, PlatformEgl.cpp).

#include "glext/Platform.h"

#include <GL/glx.h>

namespace demokit::internal::platform {

namespace glx {

bool hasCurrentContext()
{
    return glXGetCurrentContext() != nullptr;
}

void getCurrentContext(const void*& context, unsigned long long& drawable)
{
    context = glXGetCurrentContext();
    drawable = context ? static_cast<unsigned long long>(glXGetCurrentDrawable()) : 0;
}

SavedContext releaseCurrentContext()
{
    SavedContext saved;
    Display* display = glXGetCurrentDisplay();
    GLXContext context = glXGetCurrentContext();
    if (!display || !context)
        return saved;
    saved = { &glxBinding, display, context, glXGetCurrentDrawable(), glXGetCurrentReadDrawable() };
    glXMakeCurrent(display, None, nullptr);
    return saved;
}

bool restoreContext(const SavedContext& saved)
{
    return glXMakeContextCurrent(static_cast<Display*>(saved.display), static_cast<GLXDrawable>(saved.draw),
                                 static_cast<GLXDrawable>(saved.read), static_cast<GLXContext>(saved.context));
}

ProcAddress getProcAddress(const char* name)
{
    return glXGetProcAddressARB(reinterpret_cast<const GLubyte*>(name));
}

void loadWindowSystemEntryPoints()
{
}

const char* getWindowSystemExtensions()
{
    Display* display = glXGetCurrentDisplay();
    GLXContext context = glXGetCurrentContext();
    if (!display || !context)
        return nullptr;
    int screen = DefaultScreen(display);
    glXQueryContext(display, context, GLX_SCREEN, &screen);
    return glXQueryExtensionsString(display, screen);
}

} // namespace glx

const Binding glxBinding = {
    "GLX",
    glx::hasCurrentContext,
    glx::getCurrentContext,
    glx::releaseCurrentContext,
    glx::restoreContext,
    glx::getProcAddress,
    glx::loadWindowSystemEntryPoints,
    glx::getWindowSystemExtensions,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace demokit::internal::platform
