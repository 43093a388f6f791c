#pragma once

// The RAR module's debug log. It is the module's only output besides its
// results: a text file in the user's own cache directory
// ($XDG_CACHE_HOME/demokit/rar.log, or ~/.cache/demokit/rar.log), created
// with mode 0600 and never opened through a symbolic link, so that another
// user can neither read it nor redirect it somewhere else.
//
// Internal to the RAR module (not installed).

namespace demokit::internal {

// Creates the log once per process (the first entry-point call does it);
// later calls do nothing. When the file cannot be created, logging stays off.
void rarLogStart();

// Appends one entry with the time since the log was created and the place
// of the call. Does nothing while logging is off.
void rarLog(const char* message, const char* sourceFile, unsigned line);

} // namespace demokit::internal

#define RAR_LOG(message) ::demokit::internal::rarLog((message), __FILE__, __LINE__)
