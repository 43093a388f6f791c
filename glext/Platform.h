#pragma once

// The window-system binding behind the extension loader. One source file per
// window system implements it, chosen by the build for the target system;
// nothing else in the system talks to the binding directly (the rest of the
// library asks glext/EntryPoints.h). Internal to glext, not installed.

namespace demokit::internal::platform {

using ProcAddress = void (*)();

// True when the calling thread has a current GL context.
bool hasCurrentContext();

// Address of the named GL entry point for the current context, or null.
ProcAddress getProcAddress(const char* name);

// Looks up the binding's own group of entry points (see
// glext/WindowSystemEntryPoints.h); loadExtensions() calls it once, after the
// GL table, with a context current. A binding without a group does nothing.
void loadWindowSystemEntryPoints();

// The binding's own extension string for the current context, or null when
// there is none (no context, or a binding without such a string).
const char* getWindowSystemExtensions();

} // namespace demokit::internal::platform
