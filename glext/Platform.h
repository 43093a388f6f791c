#pragma once

// The window-system binding behind the extension loader. One source file per
// window system implements it (PlatformGlx.cpp for X11/GLX); nothing else in
// the system talks to the binding directly.

namespace platform {

using ProcAddress = void (*)();

// True when the calling thread has a current GL context.
bool hasCurrentContext();

// Address of the named GL entry point for the current context, or null.
ProcAddress getProcAddress(const char* name);

// The binding's own extension string for the current context, or null when
// there is none (no context, or a binding without such a string).
const char* getWindowSystemExtensions();

} // namespace platform
