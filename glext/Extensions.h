#pragma once

// Extension-string queries over the GL string and the window-system string,
// and the start-up check that ends the process when an extension is missing.

// True when name is in the GL extension string (on a core-profile context:
// one of its names) or, failing that, in the window-system extension string.
bool isExtensionSupported(const char* name);

// The matching rule: name occurs as a substring followed by white space or
// the end of the list. The character before the match is not examined, so a
// tail of a longer name matches too.
bool isExtensionInString(const char* name, const char* list);

// glGetString(GL_EXTENSIONS) as it comes; on a core-profile context, which
// has no such string, its names joined by spaces (valid until the calling
// thread's next call).
const char* getGLExtensions();

// The window-system extension string, or "" when the binding has none.
const char* getWindowSystemExtensions();

// Returns only when every name in list (separated by runs of spaces, commas,
// semicolons or tabs) is supported. Otherwise writes
// "Error - extension NAME not supported." to standard error and exits with 1.
void requireExtensions(const char* list);
