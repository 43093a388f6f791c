#include "glext/EntryPoints.h"

#include "glext/Platform.h"
#include "system/Message.h"

#include <mutex>
#include <set>
#include <string>

using namespace demokit::internal;

// The definitions expand to glentry::name through the macros of the header.
#define DEMOKIT_DEFINE_ENTRY_POINT(type, name) type name = nullptr;
DEMOKIT_GL_ENTRY_POINTS(DEMOKIT_DEFINE_ENTRY_POINT)
#undef DEMOKIT_DEFINE_ENTRY_POINT

std::atomic<bool> glentry::loaded(false);

namespace {

std::mutex loadMutex;

} // namespace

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
    if (glentry::loaded.load(std::memory_order_relaxed))
        return;
#define DEMOKIT_LOOK_UP_ENTRY_POINT(type, name) name = reinterpret_cast<type>(platform::getProcAddress(#name));
    DEMOKIT_GL_ENTRY_POINTS(DEMOKIT_LOOK_UP_ENTRY_POINT)
#undef DEMOKIT_LOOK_UP_ENTRY_POINT
    platform::loadWindowSystemEntryPoints();
    glentry::loaded.store(true, std::memory_order_release);
}

bool hasCurrentGLContext()
{
    return platform::hasCurrentContext();
}

bool prepareGLCall(const char* source, const char* caller)
{
    if (platform::hasCurrentContext()) {
        loadExtensions();
        return true;
    }
    // Kept past the exit processing, where program-wide objects may still
    // call in.
    static std::mutex* const reportedMutex = new std::mutex;
    static std::set<std::string>* const reported = new std::set<std::string>;
    {
        std::lock_guard<std::mutex> lock(*reportedMutex);
        if (!reported->insert(caller ? caller : "").second)
            return false;
    }
    reportMessage(MessageLevel::error, source, "%s: no current GL context; open a window or a headless context first",
                  caller ? caller : "");
    return false;
}
