/*
 * Reads a profile name and turns the driver's debug output into framework messages. Once
 * routeDebugMessages has registered forwardDebugMessage, the driver calls it with each message;
 * typeName supplies the word for the text, levelOf the level, and reportMessage takes the result.
 * The registration is state of the current GL context, so another context needs a call of its own.
 */
#include "window/Context.h"

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "system/Message.h"

#include <cstring>

namespace {

const char* typeName(GLenum type)
{
    switch (type) {
    case GL_DEBUG_TYPE_ERROR: return "error";
    case GL_DEBUG_TYPE_DEPRECATED_BEHAVIOR: return "deprecated behaviour";
    case GL_DEBUG_TYPE_UNDEFINED_BEHAVIOR: return "undefined behaviour";
    case GL_DEBUG_TYPE_PORTABILITY: return "portability";
    case GL_DEBUG_TYPE_PERFORMANCE: return "performance";
    case GL_DEBUG_TYPE_MARKER: return "marker";
    case GL_DEBUG_TYPE_PUSH_GROUP: return "push group";
    case GL_DEBUG_TYPE_POP_GROUP: return "pop group";
    default: return "other";
    }
}

// The type counts before the milder severities: a GL_DEBUG_TYPE_ERROR of notification severity is
// still an error, while a performance message of that severity is information and one of medium
// severity a warning.
MessageLevel levelOf(GLenum type, GLenum severity)
{
    if (type == GL_DEBUG_TYPE_ERROR || severity == GL_DEBUG_SEVERITY_HIGH)
        return MessageLevel::error;
    if (severity == GL_DEBUG_SEVERITY_NOTIFICATION)
        return MessageLevel::info;
    return MessageLevel::warning;
}

void APIENTRY forwardDebugMessage(GLenum, GLenum type, GLuint id, GLenum severity, GLsizei length,
                                    const GLchar* message, const void*)
{
    // The length excludes the terminating zero, which some drivers leave out
    // of short texts; a negative one means the text is zero-terminated.
    const int shown = length < 0 ? static_cast<int>(std::strlen(message)) : static_cast<int>(length);
    reportMessage(levelOf(type, severity), "gl", "GL %s %u: %.*s", typeName(type), id, shown, message);
}

} // namespace

bool parseContextProfile(const char* text, ContextProfile& profile)
{
    if (!text)
        return false;
    if (std::strcmp(text, "core") == 0) {
        profile = ContextProfile::core;
        return true;
    }
    if (std::strcmp(text, "compat") == 0 || std::strcmp(text, "compatibility") == 0) {
        profile = ContextProfile::compatibility;
        return true;
    }
    return false;
}

bool routeDebugMessages()
{
    loadExtensions();
    // A non-null pointer alone does not prove support, as glXGetProcAddress may return one for a
    // function the context lacks, so the version or the extension must confirm it.
    if (!glDebugMessageCallback || (getGLVersion() < 43 && !isExtensionSupported("GL_KHR_debug")))
        return false;
    glDebugMessageCallback(forwardDebugMessage, nullptr);
    glEnable(GL_DEBUG_OUTPUT);
    // In order and on the calling thread, so that a message follows the call
    // that caused it.
    glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
    return true;
}
