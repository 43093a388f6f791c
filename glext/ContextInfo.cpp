/*
 * Sorts the current GL context by version and by whether it is core. The public queries go through
 * currentKind(), which re-queries the driver only when the platform layer reports another context
 * identity than the one cached for this thread. The version is found first, because queryCore()
 * chooses its test by it. getReadFramebufferSize() is the exception: it reads live state each
 * time.
 */
#include "glext/ContextInfo.h"

#include "glext/EntryPoints.h"
#include "glext/Platform.h"

#include <cstdio>
#include <cstring>

namespace {

using demokit::internal::platform::ContextIdentity;

// What the current context is, asked once per context: the libraries ask
// before every draw and upload. Per thread, as current contexts are.
struct ContextKind {
    ContextIdentity identity;
    int version = 0;
    bool core = false;
};

// Starts with version 0 and core false, which is also the answer without a context.
thread_local ContextKind cached;

int queryVersion()
{
    const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0;
    int minor = 0;
    // "4.5 (Core Profile) Mesa ...", "2.1 Mesa ...": the version leads.
    if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2 || major < 1 || minor < 0 || minor > 9)
        return 0;
    // The minor number is limited to 9 so that it stays one decimal digit: "4.5" gives 45, "2.1"
    // gives 21.
    return major * 10 + minor;
}

bool queryCore(int version)
{
    if (version < 30)
        return false;
    GLint flags = 0;
    glGetIntegerv(GL_CONTEXT_FLAGS, &flags);
    if (flags & GL_CONTEXT_FLAG_FORWARD_COMPATIBLE_BIT)
        return true;
    if (version >= 32) {
        GLint mask = 0;
        glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
        return (mask & GL_CONTEXT_CORE_PROFILE_BIT) != 0;
    }
    // 3.1 has no profile mask, so the extension list decides. It is read by index, through a
    // pointer that loadExtensions() must fill first.
    if (version == 31) {
        loadExtensions();
        GLint count = 0;
        glGetIntegerv(GL_NUM_EXTENSIONS, &count);
        for (GLint i = 0; glGetStringi && i < count; i++) {
            const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
            if (name && std::strcmp(name, "GL_ARB_compatibility") == 0)
                return false;
        }
        return true;
    }
    return false;
}

const ContextKind& currentKind()
{
    const ContextIdentity identity = demokit::internal::platform::getCurrentContextIdentity();
    if (identity == cached.identity)
        return cached;
    cached.identity = identity;
    cached.version = identity.context ? queryVersion() : 0;
    cached.core = cached.version > 0 && queryCore(cached.version);
    return cached;
}

} // namespace

int getGLVersion()
{
    return currentKind().version;
}

bool isCoreProfileContext()
{
    return currentKind().core;
}

const char* describeContext()
{
    const int version = getGLVersion();
    if (version == 0)
        return "none";
    // The returned text lasts until this thread's next call, which overwrites it.
    static thread_local char text[32];
    std::snprintf(text, sizeof text, "%d.%d %s", version / 10, version % 10,
                  isCoreProfileContext() ? "core" : "compatibility");
    return text;
}

bool getReadFramebufferSize(int& width, int& height)
{
    if (getGLVersion() < 30 || !glGetFramebufferAttachmentParameteriv)
        return false;
    GLint framebuffer = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &framebuffer);
    if (framebuffer == 0)
        return false;
    GLint type = GL_NONE;
    GLint name = 0;
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    glGetFramebufferAttachmentParameteriv(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    GLint w = 0;
    GLint h = 0;
    if (type == GL_RENDERBUFFER) {
        // Size queries work on the bound renderbuffer, so the caller's binding is saved and put
        // back.
        GLint bound = 0;
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &bound);
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(name));
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_WIDTH, &w);
        glGetRenderbufferParameteriv(GL_RENDERBUFFER, GL_RENDERBUFFER_HEIGHT, &h);
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(bound));
    }
    if (w <= 0 || h <= 0)
        return false;
    // Written only here, so every false return leaves the caller's values alone.
    width = w;
    height = h;
    return true;
}
