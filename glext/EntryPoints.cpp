#include "glext/EntryPoints.h"

#include "glext/Platform.h"

using namespace demokit::internal;

// The definitions expand to glentry::name through the macros of the header.
#define DEMOKIT_DEFINE_ENTRY_POINT(type, name) type name = nullptr;
DEMOKIT_GL_ENTRY_POINTS(DEMOKIT_DEFINE_ENTRY_POINT)
#undef DEMOKIT_DEFINE_ENTRY_POINT

bool glentry::loaded = false;

void loadExtensions()
{
    if (glentry::loaded)
        return;
    // Without a current context a lookup may hand out stubs that do nothing
    // useful, so nothing is looked up at all then.
    if (platform::hasCurrentContext()) {
#define DEMOKIT_LOOK_UP_ENTRY_POINT(type, name) name = reinterpret_cast<type>(platform::getProcAddress(#name));
        DEMOKIT_GL_ENTRY_POINTS(DEMOKIT_LOOK_UP_ENTRY_POINT)
#undef DEMOKIT_LOOK_UP_ENTRY_POINT
        platform::loadWindowSystemEntryPoints();
    }
    glentry::loaded = true;
}

bool hasCurrentGLContext()
{
    return platform::hasCurrentContext();
}
