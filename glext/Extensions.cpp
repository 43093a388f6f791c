/*
 * Answers whether the current GL context or the window system lists an extension, and can end the
 * program when a needed one is absent. Each public query except the plain text search
 * isExtensionInString calls loadExtensions first, then picks its source by profile: indexed names
 * for a core context, one long string otherwise. requireExtensions splits its list and puts each
 * name through isExtensionSupported, which tries the GL names before the window system's.
 */
#include "glext/Extensions.h"

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "glext/Platform.h"
#include "system/Message.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace demokit::internal;

bool isExtensionInString(const char* name, const char* list)
{
    // An empty name must stop here: strstr would match it at once and the search would never
    // advance.
    if (!name || !list || !*name)
        return false;
    const size_t nameLength = std::strlen(name);
    // A hit counts only if the name ends there. Seeking GL_EXT_texture in "GL_EXT_texture3D
    // GL_EXT_texture", the first hit is followed by '3', so the search resumes after it and the
    // second hit, at the terminator, succeeds.
    for (const char* found = std::strstr(list, name); found; found = std::strstr(found, name)) {
        found += nameLength;
        switch (*found) {
        case '\0': case ' ': case '\t': case '\n': case '\v': case '\f': case '\r':
            return true;
        default:
            break;
        }
    }
    return false;
}

namespace {

// A core-profile context has no extension string (asking for it is an
// error), only the names one by one; they are joined into the string's form.
const char* coreExtensionString()
{
    // The returned pointer refers to this per-thread buffer, so the next call on the same thread
    // overwrites the text.
    static thread_local std::string joined;
    joined.clear();
    // Starting at zero keeps the loop from running if the query fails and writes nothing.
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; glGetStringi && i < count; i++) {
        const GLubyte* name = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (!name)
            continue;
        if (!joined.empty())
            joined += ' ';
        joined += reinterpret_cast<const char*>(name);
    }
    return joined.c_str();
}

bool isCoreExtension(const char* name)
{
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; name && glGetStringi && i < count; i++) {
        const GLubyte* listed = glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i));
        if (listed && std::strcmp(reinterpret_cast<const char*>(listed), name) == 0)
            return true;
    }
    return false;
}

} // namespace

const char* getGLExtensions()
{
    loadExtensions();
    if (isCoreProfileContext())
        return coreExtensionString();
    // May be null when GL reports an error, unlike the core branch.
    return reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
}

const char* getWindowSystemExtensions()
{
    loadExtensions();
    const char* extensions = platform::getWindowSystemExtensions();
    return extensions ? extensions : "";
}

bool isExtensionSupported(const char* name)
{
    loadExtensions();
    const bool listed = isCoreProfileContext()
                          ? isCoreExtension(name)
                          : isExtensionInString(name, reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
    if (listed)
        return true;
    const char* windowSystem = platform::getWindowSystemExtensions();
    return windowSystem && isExtensionInString(name, windowSystem);
}

void requireExtensions(const char* list)
{
    static const char separators[] = " ,;\t";
    std::string names = list ? list : "";
    for (size_t start = names.find_first_not_of(separators); start != std::string::npos;) {
        size_t end = names.find_first_of(separators, start);
        std::string name = names.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!isExtensionSupported(name.c_str())) {
            reportMessage(MessageLevel::error, "glext", "Error - extension %s not supported.", name.c_str());
            std::exit(1);
        }
        // With "GL_A, GL_B", end is 4 and the next start is 6; after the last name, npos ends the
        // loop.
        start = end == std::string::npos ? end : names.find_first_not_of(separators, end);
    }
}
