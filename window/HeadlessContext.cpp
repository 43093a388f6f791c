/*
 * Creates GL contexts without a window through the platform's headless binding and gives each a
 * framebuffer object to draw into. openHeadlessContext gets the window system's handle, loads the
 * entry points and then builds the framebuffer, each step relying on the one before. The
 * HeadlessContext carries the handle, size and object names from there to the functions that make
 * it current and close it. Which context is current is state of the thread, shared with any GLUT
 * window, and releaseHeadlessContext hands it back.
 */
#include "window/HeadlessContext.h"

#include "glext/EntryPoints.h"
#include "glext/Platform.h"
#include "system/Message.h"

using namespace demokit::internal;

namespace {

// The handle is a void pointer in the struct, and openHeadlessContext stores a HeadlessHandle
// there, which makes this cast valid. The context must not be null; callers test that first.
platform::HeadlessHandle* handleOf(const HeadlessContext* context)
{
    return static_cast<platform::HeadlessHandle*>(context->handle);
}

void bindFramebuffer(const HeadlessContext& context)
{
    glBindFramebuffer(GL_FRAMEBUFFER, context.framebuffer);
    // The viewport is context state that binding a framebuffer does not change, so it is set along
    // with it.
    glViewport(0, 0, context.width, context.height);
}

// The framebuffer object of the context's size, bound; false after a message
// when the driver cannot make it.
bool createFramebuffer(HeadlessContext& context)
{
    if (!glGenFramebuffers || !glGenRenderbuffers) {
        reportMessage(MessageLevel::error, "window", "Headless context: the driver has no framebuffer objects");
        return false;
    }
    // Stays 0 if the query fails, and every size is then refused. With a limit of 16384, 20000 x
    // 100 is refused for its width alone.
    GLint largest = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
    if (context.width > largest || context.height > largest) {
        reportMessage(MessageLevel::error, "window", "Headless context: %d x %d is larger than the driver's %d x %d",
                      context.width, context.height, largest, largest);
        return false;
    }
    glGenRenderbuffers(1, &context.colorBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, context.colorBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, context.width, context.height);
    glGenRenderbuffers(1, &context.depthBuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, context.depthBuffer);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, context.width, context.height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &context.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, context.framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, context.colorBuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, context.depthBuffer);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        reportMessage(MessageLevel::error, "window", "Headless context: the framebuffer is incomplete (0x%04X)",
                      static_cast<unsigned>(status));
        // The objects made so far are left in place: openHeadlessContext answers false by closing
        // the whole context, and they go with it.
        return false;
    }
    bindFramebuffer(context);
    return true;
}

} // namespace

HeadlessContext* openHeadlessContext(int width, int height, const ContextOptions& options)
{
    // Tested before anything is created, so these early returns have nothing to undo.
    if (width < 1 || height < 1) {
        reportMessage(MessageLevel::error, "window", "Headless context: no framebuffer of %d x %d", width, height);
        return nullptr;
    }
    const platform::Binding* binding = platform::getHeadlessBinding();
    if (!binding) {
        reportMessage(MessageLevel::error, "window", "Headless context: this build has no headless binding");
        return nullptr;
    }
    platform::ContextRequest request;
    request.major = options.majorVersion;
    request.minor = options.minorVersion;
    request.core = options.profile == ContextProfile::core;
    request.debug = options.debug;
    platform::HeadlessHandle* handle = binding->createHeadlessContext(request);
    if (!handle)
        return nullptr;

    auto* context = new HeadlessContext;
    context->width = width;
    context->height = height;
    context->options = options;
    context->handle = handle;
    // Entry points are looked up for the current context, so this relies on createHeadlessContext
    // having left the new one current.
    loadExtensions();
    // Routed before the framebuffer is made, so that the driver's messages about its creation are
    // reported too.
    if (options.debug)
        routeDebugMessages();
    if (!createFramebuffer(*context)) {
        closeHeadlessContext(context);
        return nullptr;
    }
    return context;
}

bool makeHeadlessContextCurrent(HeadlessContext* context)
{
    const platform::Binding* binding = platform::getHeadlessBinding();
    // The null test must precede handleOf, which dereferences the context.
    if (!context || !binding || !binding->makeHeadlessContextCurrent(handleOf(context)))
        return false;
    // Each switch binds the context's own framebuffer and full viewport again, replacing whatever
    // the program had set in it.
    bindFramebuffer(*context);
    return true;
}

void releaseHeadlessContext()
{
    const platform::Binding* headless = platform::getHeadlessBinding();
    int bindings = 0;
    platform::getBindings(bindings);
    if (!headless || bindings < 2)
        return;
    // Only a headless context is released here; if a window's context is already current it is
    // left alone.
    if (platform::getCurrentBinding() == headless)
        headless->releaseCurrentContext();
    platform::restoreReleasedContext();
}

void closeHeadlessContext(HeadlessContext* context)
{
    if (!context)
        return;
    // The framebuffer and its renderbuffers belong to the context alone and
    // go with it; whichever context is current stays current, unless it is
    // this one.
    if (const platform::Binding* binding = platform::getHeadlessBinding())
        binding->destroyHeadlessContext(handleOf(context));
    delete context;
}
