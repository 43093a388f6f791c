/*
 * Defines the table of GL function pointers and fills it once per process. loadExtensions() looks
 * up each name by its text, lends core addresses to extension names that got none, loads the
 * window system's functions and only then publishes the loaded flag. prepareGLCall() is the gate
 * in front of GL work: it runs that loading when a context is current and otherwise reports the
 * caller once. Two separate locks are used, one for filling the table and one for the set of
 * callers already reported.
 */
#include "glext/EntryPoints.h"

#include "glext/Platform.h"
#include "system/Message.h"

#include <mutex>
#include <set>
#include <string>

using namespace demokit::internal;

// The definitions expand to glentry::name through the macros of the header.
#define DEMOKIT_DEFINE_ENTRY_POINT(type, name) type name = nullptr;
// The null initial values are constants, set before any constructor runs, so a program-wide object
// that tests a pointer early sees null and not garbage.
DEMOKIT_GL_ENTRY_POINTS(DEMOKIT_DEFINE_ENTRY_POINT)
#undef DEMOKIT_DEFINE_ENTRY_POINT

std::atomic<bool> glentry::loaded(false);

namespace {

// Held for the whole filling, so a second thread waits until the table is complete.
std::mutex loadMutex;

} // namespace

namespace {

// Extension names whose functions became core, the same functions under
// both names. A core profile lists none of these extensions, and a driver
// may then give no address for the extension's name (Wine's WGL does): the
// name takes its core twin's address.
#define DEMOKIT_CORE_TWINS(X) \
    X(glActiveTextureARB, glActiveTexture) X(glBindBufferARB, glBindBuffer) X(glDeleteBuffersARB, glDeleteBuffers) \
    X(glGenBuffersARB, glGenBuffers) X(glIsBufferARB, glIsBuffer) X(glBufferDataARB, glBufferData) \
    X(glBufferSubDataARB, glBufferSubData) X(glGetBufferSubDataARB, glGetBufferSubData) \
    X(glMapBufferARB, glMapBuffer) X(glUnmapBufferARB, glUnmapBuffer) \
    X(glGetBufferParameterivARB, glGetBufferParameteriv) X(glGetBufferPointervARB, glGetBufferPointerv) \
    X(glVertexAttrib4fARB, glVertexAttrib4f) X(glVertexAttrib4fvARB, glVertexAttrib4fv) \
    X(glVertexAttrib3fARB, glVertexAttrib3f) X(glVertexAttrib3fvARB, glVertexAttrib3fv) \
    X(glVertexAttribPointerARB, glVertexAttribPointer) X(glEnableVertexAttribArrayARB, glEnableVertexAttribArray) \
    X(glDisableVertexAttribArrayARB, glDisableVertexAttribArray) X(glTexImage3DEXT, glTexImage3D) \
    X(glCompressedTexImage3DARB, glCompressedTexImage3D) X(glCompressedTexImage2DARB, glCompressedTexImage2D) \
    X(glCompressedTexImage1DARB, glCompressedTexImage1D) X(glCompressedTexSubImage3DARB, glCompressedTexSubImage3D) \
    X(glCompressedTexSubImage2DARB, glCompressedTexSubImage2D) \
    X(glCompressedTexSubImage1DARB, glCompressedTexSubImage1D) \
    X(glGetCompressedTexImageARB, glGetCompressedTexImage) X(glGenQueriesARB, glGenQueries) \
    X(glDeleteQueriesARB, glDeleteQueries) X(glIsQueryARB, glIsQuery) X(glBeginQueryARB, glBeginQuery) \
    X(glEndQueryARB, glEndQuery) X(glGetQueryivARB, glGetQueryiv) X(glGetQueryObjectivARB, glGetQueryObjectiv) \
    X(glGetQueryObjectuivARB, glGetQueryObjectuiv) X(glShaderSourceARB, glShaderSource) \
    X(glCompileShaderARB, glCompileShader) X(glLinkProgramARB, glLinkProgram) \
    X(glValidateProgramARB, glValidateProgram) X(glUniform1fARB, glUniform1f) X(glUniform2fARB, glUniform2f) \
    X(glUniform3fARB, glUniform3f) X(glUniform4fARB, glUniform4f) X(glUniform1iARB, glUniform1i) \
    X(glUniform2iARB, glUniform2i) X(glUniform3iARB, glUniform3i) X(glUniform4iARB, glUniform4i) \
    X(glUniform1fvARB, glUniform1fv) X(glUniform2fvARB, glUniform2fv) X(glUniform3fvARB, glUniform3fv) \
    X(glUniform4fvARB, glUniform4fv) X(glUniform1ivARB, glUniform1iv) X(glUniform2ivARB, glUniform2iv) \
    X(glUniform3ivARB, glUniform3iv) X(glUniform4ivARB, glUniform4iv) X(glUniformMatrix2fvARB, glUniformMatrix2fv) \
    X(glUniformMatrix3fvARB, glUniformMatrix3fv) X(glUniformMatrix4fvARB, glUniformMatrix4fv) \
    X(glGetUniformLocationARB, glGetUniformLocation) X(glGetActiveUniformARB, glGetActiveUniform) \
    X(glGetUniformfvARB, glGetUniformfv) X(glGetUniformivARB, glGetUniformiv) \
    X(glGetShaderSourceARB, glGetShaderSource) X(glBindAttribLocationARB, glBindAttribLocation) \
    X(glGetActiveAttribARB, glGetActiveAttrib) X(glGetAttribLocationARB, glGetAttribLocation) \
    X(glGetVertexAttribfvARB, glGetVertexAttribfv) X(glIsRenderbufferEXT, glIsRenderbuffer) \
    X(glBindRenderbufferEXT, glBindRenderbuffer) X(glDeleteRenderbuffersEXT, glDeleteRenderbuffers) \
    X(glGenRenderbuffersEXT, glGenRenderbuffers) X(glRenderbufferStorageEXT, glRenderbufferStorage) \
    X(glGetRenderbufferParameterivEXT, glGetRenderbufferParameteriv) X(glIsFramebufferEXT, glIsFramebuffer) \
    X(glBindFramebufferEXT, glBindFramebuffer) X(glDeleteFramebuffersEXT, glDeleteFramebuffers) \
    X(glGenFramebuffersEXT, glGenFramebuffers) X(glCheckFramebufferStatusEXT, glCheckFramebufferStatus) \
    X(glFramebufferTexture1DEXT, glFramebufferTexture1D) X(glFramebufferTexture2DEXT, glFramebufferTexture2D) \
    X(glFramebufferTexture3DEXT, glFramebufferTexture3D) X(glFramebufferRenderbufferEXT, glFramebufferRenderbuffer) \
    X(glGetFramebufferAttachmentParameterivEXT, glGetFramebufferAttachmentParameteriv) \
    X(glGenerateMipmapEXT, glGenerateMipmap) X(glClampColorARB, glClampColor) \
    X(glDrawArraysInstancedEXT, glDrawArraysInstanced) X(glDrawElementsInstancedEXT, glDrawElementsInstanced) \
    X(glTexBufferEXT, glTexBuffer) X(glBindFragDataLocationEXT, glBindFragDataLocation) \
    X(glGetFragDataLocationEXT, glGetFragDataLocation) X(glUniform1uiEXT, glUniform1ui) \
    X(glUniform2uiEXT, glUniform2ui) X(glUniform3uiEXT, glUniform3ui) X(glUniform4uiEXT, glUniform4ui) \
    X(glUniform1uivEXT, glUniform1uiv) X(glUniform4uivEXT, glUniform4uiv) \
    X(glVertexAttribIPointerEXT, glVertexAttribIPointer) X(glFramebufferTextureEXT, glFramebufferTexture) \
    X(glFramebufferTextureLayerEXT, glFramebufferTextureLayer)

// Fills an extension pointer from its core twin and leaves it alone when the driver gave its own
// address. Two template types are needed because the twins' prototypes can differ, for instance in
// GLenum against GLint parameters. When both are null the extension name stays null.
template <typename Extension, typename Core>
void takeCoreTwin(Extension& extension, Core core)
{
    if (!extension && core)
        extension = reinterpret_cast<Extension>(core);
}

} // namespace

// The flag is tested before the context, so once the table is filled a call costs one atomic read.
// That acquire read pairs with the release store at the end: a thread that sees true also sees
// every pointer.
void loadExtensions()
{
    if (glentry::loaded.load(std::memory_order_acquire))
        return;
    // Without a current context a lookup may hand out stubs that do nothing
    // useful, so nothing is looked up at all then, and a later call tries
    // again.
    if (!platform::hasCurrentContext())
        return;
    std::lock_guard<std::mutex> lock(loadMutex);
    // Another thread may have filled the table while this one waited. The relaxed read is enough
    // here, since the mutex already orders the two threads.
    if (glentry::loaded.load(std::memory_order_relaxed))
        return;
// The # operator takes the name before macro expansion, so the lookup text is the plain GL name,
// while the assignment target expands to the glentry variable.
#define DEMOKIT_LOOK_UP_ENTRY_POINT(type, name) name = reinterpret_cast<type>(platform::getProcAddress(#name));
    // The whole table is looked up before any twin is taken, because core names come after most
    // extension names in it.
    DEMOKIT_GL_ENTRY_POINTS(DEMOKIT_LOOK_UP_ENTRY_POINT)
#undef DEMOKIT_LOOK_UP_ENTRY_POINT
#define DEMOKIT_TAKE_CORE_TWIN(extension, core) takeCoreTwin(extension, core);
    DEMOKIT_CORE_TWINS(DEMOKIT_TAKE_CORE_TWIN)
#undef DEMOKIT_TAKE_CORE_TWIN
    platform::loadWindowSystemEntryPoints();
    // Stored last: set any earlier, it would let other threads skip the lock and call through
    // pointers not yet filled.
    glentry::loaded.store(true, std::memory_order_release);
}

// Only asks the platform layer. It neither fills the table nor reports anything, so clean-up code
// can call it quietly.
bool hasCurrentGLContext()
{
    return platform::hasCurrentContext();
}

bool prepareGLCall(const char* source, const char* caller)
{
    // Asked on each call and not cached, since a context can be released or made current between
    // two calls.
    if (platform::hasCurrentContext()) {
        loadExtensions();
        return true;
    }
    // Kept past the exit processing, where program-wide objects may still
    // call in.
    static std::mutex* const reportedMutex = new std::mutex;
    static std::set<std::string>* const reported = new std::set<std::string>;
    {
        // The set is shared by all threads. insert() tells in its second result whether the caller
        // is new, so test and registration are one step under the lock.
        std::lock_guard<std::mutex> lock(*reportedMutex);
        if (!reported->insert(caller ? caller : "").second)
            return false;
    }
    // The lock is released by now, so a message handler that itself ends up in prepareGLCall()
    // does not deadlock.
    reportMessage(MessageLevel::error, source, "%s: no current GL context; open a window or a headless context first",
                  caller ? caller : "");
    return false;
}
