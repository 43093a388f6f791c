// Hands every window-system call to the binding whose context is current.
// Entry points come from the driver rather than from one context (glvnd's
// dispatch serves GLX and EGL contexts alike), so loadExtensions() may run
// under either binding and the table serves both.

#include "glext/Platform.h"

#include <atomic>

namespace demokit::internal::platform {

namespace {

#ifdef _WIN32
const Binding* const bindings[] = { &wglBinding };
#else
// GLX first: a GLUT window is the common case, and asking GLX costs nothing
// in a process that never opened a display.
const Binding* const bindings[] = { &glxBinding, &eglBinding };
#endif
const int numBindings = static_cast<int>(sizeof(bindings) / sizeof(bindings[0]));

std::atomic<unsigned long long> destroyedContexts{ 0 };

const Binding& currentOrFirst()
{
    const Binding* current = getCurrentBinding();
    return current ? *current : *bindings[0];
}

} // namespace

const Binding* const* getBindings(int& count)
{
    count = numBindings;
    return bindings;
}

const Binding* getCurrentBinding()
{
    for (const Binding* binding : bindings)
        if (binding->hasCurrentContext())
            return binding;
    return nullptr;
}

const Binding* getHeadlessBinding()
{
    for (const Binding* binding : bindings)
        if (binding->createHeadlessContext)
            return binding;
    return nullptr;
}

ContextIdentity getCurrentContextIdentity()
{
    ContextIdentity identity;
    for (const Binding* binding : bindings) {
        binding->getCurrentContext(identity.context, identity.drawable);
        if (identity.context) {
            identity.binding = binding;
            identity.destroyed = destroyedContexts.load(std::memory_order_acquire);
            return identity;
        }
    }
    identity.drawable = 0;
    return identity;
}

static thread_local SavedContext released;

void releaseOtherBindingsContexts(const Binding& keep)
{
    for (const Binding* binding : bindings)
        if (binding != &keep && binding->hasCurrentContext())
            released = binding->releaseCurrentContext();
}

bool restoreReleasedContext()
{
    const SavedContext saved = released;
    released = SavedContext();
    if (!saved.binding || hasCurrentContext())
        return false;
    return saved.binding->restoreContext(saved);
}

void countDestroyedContext()
{
    destroyedContexts.fetch_add(1, std::memory_order_acq_rel);
}

bool hasCurrentContext()
{
    return getCurrentBinding() != nullptr;
}

ProcAddress getProcAddress(const char* name)
{
    return currentOrFirst().getProcAddress(name);
}

void loadWindowSystemEntryPoints()
{
    currentOrFirst().loadWindowSystemEntryPoints();
}

const char* getWindowSystemExtensions()
{
    const Binding* current = getCurrentBinding();
    return current ? current->getWindowSystemExtensions() : nullptr;
}

} // namespace demokit::internal::platform
