#pragma once

// What kind of context is current, for the libraries that draw on both kinds:
// a compatibility context keeps the fixed-function pipeline (client arrays,
// the current colour, texture enables, luminance formats), a core-profile
// or forward-compatible one has only buffers, vertex arrays, programs and
// sized formats. The answers are the current context's: each context is asked
// once, the first time a call meets it current, so a program may switch
// between contexts of both kinds.

// The version as major * 10 + minor (45 for OpenGL 4.5), from
// glGetString(GL_VERSION); 0 without a current context.
int getGLVersion();

// True when the current context has no fixed-function pipeline: a core
// profile, a forward-compatible context of 3.0 or later, or a 3.1 context
// without GL_ARB_compatibility. False without a context.
bool isCoreProfileContext();

// "4.5 core", "4.5 compatibility", "2.1 compatibility", or "none" without a
// context: for reports and messages.
const char* describeContext();

// The size of colour attachment 0 of the bound read framebuffer object when
// it is a renderbuffer, as a headless context draws into. False, with
// nothing changed, when the window's own framebuffer is bound (its size is
// the window's) or the attachment is a texture (whose target GL does not
// tell).
bool getReadFramebufferSize(int& width, int& height);
