#pragma once

// What a program asks of its GL context, for a GLUT window
// (openGlutWindow) and a headless context (openHeadlessContext) alike, and
// the driver's debug output sent to the framework's message sink.

enum class ContextProfile {
    compatibility, // the fixed-function pipeline stays (the demo's kind)
    core           // buffers, vertex arrays and programs only
};

struct ContextOptions {
    // 0.0 leaves the version to the window system: for a GLUT window the
    // legacy context (on Mesa its highest compatibility version), for a
    // headless one the driver's highest of the profile. A core profile
    // starts at 3.2; asking for less gives 3.2 or later.
    int majorVersion = 0;
    int minorVersion = 0;
    ContextProfile profile = ContextProfile::compatibility;
    // A debug context, whose KHR_debug messages go to the message sink
    // (routeDebugMessages) from the moment it is current.
    bool debug = false;
};

// "core" or "compat" (also "compatibility") into profile; false, with the
// profile unchanged, for any other text.
bool parseContextProfile(const char* text, ContextProfile& profile);

// Sends the current context's debug messages to reportMessage (source
// "gl", as they happen, on the thread that made the call that caused them):
// errors and high-severity messages as errors, medium and low severity as
// warnings, notifications as information. False, with nothing changed,
// when the context has neither OpenGL 4.3 nor GL_KHR_debug. Only a debug
// context is bound to report everything; others may report little or
// nothing.
bool routeDebugMessages();
