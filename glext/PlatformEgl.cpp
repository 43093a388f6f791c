// EGL binding: eglGetProcAddress for entry points, the extension string of
// the current context's EGL display as the window-system string, and the
// headless contexts: on Mesa's surfaceless platform, which needs no display
// server, a context without a config (EGL_KHR_no_config_context) made
// current without a surface (EGL_KHR_surfaceless_context); where either is
// missing, a config and a 1 x 1 pbuffer to be current with. Programs draw
// into a framebuffer object either way (window/HeadlessContext.h), so the
// surface's size does not matter. No window-system group of entry points.

#include "glext/Platform.h"

#include "glext/Extensions.h"
#include "system/Message.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace demokit::internal::platform {

// What create made and destroyHeadlessContext must undo. The surface is EGL_NO_SURFACE for a
// context that runs without one. The display is the shared one, so a handle never terminates it
// itself.
struct HeadlessHandle {
    EGLDisplay display;
    EGLContext context;
    EGLSurface surface;
};

namespace egl {

// One display for every headless context of the process, initialised with
// the first and terminated after the last.
std::mutex displayMutex;
// Set only once the display is initialised. Guarded, like openContexts, by displayMutex, which
// createHeadlessContext and destroyHeadlessContext hold; the helpers between them take no lock.
EGLDisplay sharedDisplay = EGL_NO_DISPLAY;
int openContexts = 0;

// Must be the first EGL call after the one that failed: eglGetError tells only of the thread's
// latest call, so clean-up comes after the report.
void reportFailure(const char* step)
{
    reportMessage(MessageLevel::error, "glext", "Headless context: %s failed (EGL error 0x%04X)", step,
                  static_cast<unsigned>(eglGetError()));
}

// Gives the shared display, opening it when there is none. It does not count a context; the caller
// does. After a failure sharedDisplay stays empty, so the next call tries again.
EGLDisplay openDisplay()
{
    if (sharedDisplay != EGL_NO_DISPLAY)
        return sharedDisplay;
    EGLDisplay display = EGL_NO_DISPLAY;
    // Without client extensions the query fails with EGL_BAD_DISPLAY and
    // gives null.
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (client && isExtensionInString("EGL_MESA_platform_surfaceless", client)) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    // Reached without the surfaceless platform, without its entry point, or when that call gave no
    // display.
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY) {
        reportFailure("eglGetDisplay");
        return EGL_NO_DISPLAY;
    }
    EGLint major = 0;
    EGLint minor = 0;
    if (!eglInitialize(display, &major, &minor)) {
        reportFailure("eglInitialize");
        return EGL_NO_DISPLAY;
    }
    sharedDisplay = display;
    return display;
}

// Undoes one openContexts++. With two contexts open, the first call takes 2 to 1 and keeps the
// display; the second reaches 0, terminates it and clears it, so that openDisplay starts afresh.
void releaseDisplay()
{
    if (--openContexts == 0 && sharedDisplay != EGL_NO_DISPLAY) {
        eglTerminate(sharedDisplay);
        sharedDisplay = EGL_NO_DISPLAY;
    }
}

// The attribute list of eglCreateContext for the request.
std::vector<EGLint> contextAttributes(const ContextRequest& request)
{
    std::vector<EGLint> attributes;
    // A core request with major 0 asks for 3.2 and ignores minor; major 4, minor 1 without core
    // asks for 4.1 compatibility. A default request adds nothing, leaving only EGL_NONE, a size of
    // 1 that create tests for.
    if (request.major > 0 || request.core) {
        const bool driverChooses = request.major <= 0;
        attributes.insert(attributes.end(), { EGL_CONTEXT_MAJOR_VERSION_KHR, driverChooses ? 3 : request.major,
                                              EGL_CONTEXT_MINOR_VERSION_KHR, driverChooses ? 2 : request.minor });
        attributes.insert(attributes.end(), { EGL_CONTEXT_OPENGL_PROFILE_MASK_KHR,
                                              request.core ? EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT_KHR
                                                           : EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT_KHR });
    }
    if (request.debug)
        attributes.insert(attributes.end(), { EGL_CONTEXT_FLAGS_KHR, EGL_CONTEXT_OPENGL_DEBUG_BIT_KHR });
    attributes.push_back(EGL_NONE);
    return attributes;
}

bool chooseConfig(EGLDisplay display, EGLConfig& config)
{
    const EGLint attributes[] = {
        EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_NONE,
    };
    EGLint count = 0;
    // eglChooseConfig succeeds even when nothing matches, hence the test of count; the message
    // then shows 0x3000, EGL_SUCCESS.
    if (!eglChooseConfig(display, attributes, &config, 1, &count) || count < 1) {
        reportFailure("eglChooseConfig (a pbuffer config for OpenGL)");
        return false;
    }
    return true;
}

// Makes the context and leaves it current. The caller holds displayMutex and has already counted
// the context. Each failure path destroys the EGL objects made so far and returns null; giving
// back the display is left to the caller.
HeadlessHandle* create(EGLDisplay display, const ContextRequest& request)
{
    // eglCreateContext makes a context for the API bound to the thread, which starts out as OpenGL
    // ES.
    if (!eglBindAPI(EGL_OPENGL_API)) {
        reportFailure("eglBindAPI(EGL_OPENGL_API)");
        return nullptr;
    }
    const char* extensions = eglQueryString(display, EGL_EXTENSIONS);
    const bool noConfig = isExtensionInString("EGL_KHR_no_config_context", extensions);
    const bool surfaceless = isExtensionInString("EGL_KHR_surfaceless_context", extensions);
    // Going without a surface takes both extensions: with only one of them, or when the request
    // asks for it, the pbuffer path is used.
    const bool pbuffer = request.pbuffer || !noConfig || !surfaceless;
    const std::vector<EGLint> attributes = contextAttributes(request);
    if (attributes.size() > 1 && !isExtensionInString("EGL_KHR_create_context", extensions)) {
        reportMessage(MessageLevel::error, "glext",
                      "Headless context: the EGL display lacks EGL_KHR_create_context, needed for a version, "
                      "profile or debug context");
        return nullptr;
    }

    // The same config serves the context and the pbuffer, since EGL requires the two to be
    // compatible.
    EGLConfig config = EGL_NO_CONFIG_KHR;
    if (pbuffer && !chooseConfig(display, config))
        return nullptr;
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, attributes.data());
    if (context == EGL_NO_CONTEXT) {
        reportFailure("eglCreateContext");
        return nullptr;
    }
    EGLSurface surface = EGL_NO_SURFACE;
    if (pbuffer) {
        const EGLint size[] = { EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE };
        surface = eglCreatePbufferSurface(display, config, size);
        if (surface == EGL_NO_SURFACE) {
            reportFailure("eglCreatePbufferSurface");
            eglDestroyContext(display, context);
            return nullptr;
        }
    }
    // Left until the context and surface exist, so an earlier failure leaves another binding's
    // context current.
    releaseOtherBindingsContexts(eglBinding);
    if (!eglMakeCurrent(display, surface, surface, context)) {
        reportFailure("eglMakeCurrent");
        if (surface != EGL_NO_SURFACE)
            eglDestroySurface(display, surface);
        eglDestroyContext(display, context);
        return nullptr;
    }
    return new HeadlessHandle{ display, context, surface };
}

bool hasCurrentContext()
{
    return eglGetCurrentContext() != EGL_NO_CONTEXT;
}

void getCurrentContext(const void*& context, unsigned long long& drawable)
{
    const EGLContext current = eglGetCurrentContext();
    context = current == EGL_NO_CONTEXT ? nullptr : current;
    // A context current without a surface gives drawable 0, so identities of such contexts differ
    // by context and destroyed count.
    drawable = context ? reinterpret_cast<uintptr_t>(eglGetCurrentSurface(EGL_DRAW)) : 0;
}

SavedContext releaseCurrentContext()
{
    SavedContext saved;
    EGLDisplay display = eglGetCurrentDisplay();
    EGLContext context = eglGetCurrentContext();
    if (display == EGL_NO_DISPLAY || context == EGL_NO_CONTEXT)
        return saved;
    // The surfaces have to be read before the release below, after which EGL reports none.
    saved = { &eglBinding, display, context, reinterpret_cast<uintptr_t>(eglGetCurrentSurface(EGL_DRAW)),
              reinterpret_cast<uintptr_t>(eglGetCurrentSurface(EGL_READ)) };
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    return saved;
}

bool restoreContext(const SavedContext& saved)
{
    // The thread may have bound another API since the release. A saved surface of 0 turns back
    // into EGL_NO_SURFACE.
    return eglBindAPI(EGL_OPENGL_API)
        && eglMakeCurrent(saved.display, reinterpret_cast<EGLSurface>(static_cast<uintptr_t>(saved.draw)),
                          reinterpret_cast<EGLSurface>(static_cast<uintptr_t>(saved.read)), saved.context);
}

ProcAddress getProcAddress(const char* name)
{
    // EGL may give a non-null address for a function the driver does not support, so an address
    // alone proves nothing.
    return eglGetProcAddress(name);
}

// Empty but present, because Platform.cpp calls it through the table without a null test.
void loadWindowSystemEntryPoints()
{
}

const char* getWindowSystemExtensions()
{
    EGLDisplay display = eglGetCurrentDisplay();
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    return eglQueryString(display, EGL_EXTENSIONS);
}

HeadlessHandle* createHeadlessContext(const ContextRequest& request)
{
    // Held throughout, so that a destroy on another thread cannot terminate the display before
    // this context is counted.
    std::lock_guard<std::mutex> lock(displayMutex);
    EGLDisplay display = openDisplay();
    if (display == EGL_NO_DISPLAY)
        return nullptr;
    // Counted before create, so that a failure is balanced by releaseDisplay: a failed first
    // context goes 0, 1, 0 and terminates the display again.
    openContexts++;
    HeadlessHandle* handle = create(display, request);
    if (!handle)
        releaseDisplay();
    return handle;
}

bool makeHeadlessContextCurrent(HeadlessHandle* handle)
{
    // The API is a per-thread choice: a thread that never made one of these
    // current has OpenGL ES bound.
    if (!handle || !eglBindAPI(EGL_OPENGL_API))
        return false;
    releaseOtherBindingsContexts(eglBinding);
    return eglMakeCurrent(handle->display, handle->surface, handle->surface, handle->context) == EGL_TRUE;
}

void destroyHeadlessContext(HeadlessHandle* handle)
{
    if (!handle)
        return;
    std::lock_guard<std::mutex> lock(displayMutex);
    // eglGetCurrentContext answers for the bound API, so OpenGL must be bound before the
    // comparison.
    eglBindAPI(EGL_OPENGL_API);
    // EGL puts off destroying a context that is still current, so it is released first.
    if (eglGetCurrentContext() == handle->context)
        eglMakeCurrent(handle->display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (handle->surface != EGL_NO_SURFACE)
        eglDestroySurface(handle->display, handle->surface);
    eglDestroyContext(handle->display, handle->context);
    delete handle;
    // Only after the surface and context are gone, as this may terminate their display.
    releaseDisplay();
    // Changes later identities, so a new context at the same address is not taken for this one.
    countDestroyedContext();
}

} // namespace egl

// Filled by position, in the order of Binding's fields. The non-null createHeadlessContext is what
// makes getHeadlessBinding pass over GLX and choose this binding.
const Binding eglBinding = {
    "EGL",
    egl::hasCurrentContext,
    egl::getCurrentContext,
    egl::releaseCurrentContext,
    egl::restoreContext,
    egl::getProcAddress,
    egl::loadWindowSystemEntryPoints,
    egl::getWindowSystemExtensions,
    egl::createHeadlessContext,
    egl::makeHeadlessContextCurrent,
    egl::destroyHeadlessContext,
};

} // namespace demokit::internal::platform
