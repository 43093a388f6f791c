#pragma once

// The window-system bindings behind the extension loader. One source file per
// window system implements one Binding (PlatformGlx.cpp, PlatformEgl.cpp,
// PlatformWgl.cpp); the build compiles those of the target system, and
// Platform.cpp hands each call to the binding whose context is current, so
// that one program may draw into a GLX window and into a headless EGL
// context. Nothing else in the system talks to a binding directly (the rest
// of the library asks glext/EntryPoints.h, and the window library opens
// headless contexts through the calls below). Internal, not installed.

namespace demokit::internal::platform {

using ProcAddress = void (*)();

// What a headless context is asked for. major 0 leaves the version to the
// driver (at least 3.2 for a core profile, which has no older versions).
struct ContextRequest {
    int major = 0;
    int minor = 0;
    bool core = false;
    bool debug = false;
    // Draw through a small pbuffer surface even where the binding could do
    // without one (the path taken where surfaceless contexts are missing).
    bool pbuffer = false;
};

// A headless context of a binding; the binding owns what it points to.
struct HeadlessHandle;

// Tells the calling thread's current context from every other: the context
// and the drawable it is current on, and how many headless contexts the
// process had destroyed by then (a destroyed context's address may come back
// for a new one; a new window has a new drawable). All zero without a
// current context.
struct ContextIdentity {
    const void* binding = nullptr;
    const void* context = nullptr;
    unsigned long long drawable = 0;
    unsigned long long destroyed = 0;

    bool operator==(const ContextIdentity& other) const
    {
        return binding == other.binding && context == other.context && drawable == other.drawable
            && destroyed == other.destroyed;
    }
};

// A context as it was current (its display, draw and read surfaces), to be
// made current again later.
struct SavedContext {
    const struct Binding* binding = nullptr;
    void* display = nullptr;
    void* context = nullptr;
    unsigned long long draw = 0;
    unsigned long long read = 0;
};

struct Binding {
    const char* name; // "GLX", "EGL", "WGL"
    // True when the calling thread has a current context of this binding.
    bool (*hasCurrentContext)();
    // The calling thread's current context and drawable of this binding
    // (null context when there is none).
    void (*getCurrentContext)(const void*& context, unsigned long long& drawable);
    // Makes no context of this binding current on the calling thread, and
    // gives what was current (binding null when nothing was).
    SavedContext (*releaseCurrentContext)();
    // Makes a released context current again.
    bool (*restoreContext)(const SavedContext& saved);
    // Address of the named GL entry point, or null.
    ProcAddress (*getProcAddress)(const char* name);
    // Looks up the binding's own group of entry points (see
    // glext/WindowSystemEntryPoints.h); a binding without one does nothing.
    void (*loadWindowSystemEntryPoints)();
    // The binding's extension string for the current context, or null.
    const char* (*getWindowSystemExtensions)();
    // A new context without a window, current on return, or null after one
    // message to the sink naming what failed. Null in a binding that cannot
    // make one (GLX: the window library's windows come from GLUT).
    HeadlessHandle* (*createHeadlessContext)(const ContextRequest& request);
    bool (*makeHeadlessContextCurrent)(HeadlessHandle* context);
    // Releases the context, first making it not current when it is.
    void (*destroyHeadlessContext)(HeadlessHandle* context);
};

// The bindings this build has, first the one asked when none is current.
const Binding* const* getBindings(int& count);

// The binding whose context is current, or null.
const Binding* getCurrentBinding();

// The binding that makes headless contexts on this system (EGL, or WGL with a
// hidden window), or null.
const Binding* getHeadlessBinding();

// The identity of the calling thread's current context.
ContextIdentity getCurrentContextIdentity();

// Releases the calling thread's current context of every binding but keep:
// a thread has one current context across window systems (glvnd refuses to
// make an EGL context current while a GLX one is), so a binding calls this
// before it makes one of its own current. The released context is kept for
// restoreReleasedContext.
void releaseOtherBindingsContexts(const Binding& keep);

// Makes the context releaseOtherBindingsContexts last released on this
// thread current again, when the thread has none current now (a GLUT
// window's context, which GLUT still takes for current). False when there is
// nothing to restore.
bool restoreReleasedContext();

// Counted by each binding's destroyHeadlessContext.
void countDestroyedContext();

// The calls of the current binding (of the first binding when none is
// current: then there is no context, no address and no string).
bool hasCurrentContext();
ProcAddress getProcAddress(const char* name);
void loadWindowSystemEntryPoints();
const char* getWindowSystemExtensions();

#ifdef _WIN32
extern const Binding wglBinding;
#else
extern const Binding glxBinding;
extern const Binding eglBinding;
#endif

} // namespace demokit::internal::platform
