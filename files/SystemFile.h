#pragma once

// The POSIX calls behind the file sources: names reach the system in its own
// '/' form, and reads go on until everything asked for is in.

#include <cstddef>
#include <string>

// A read-only, close-on-exec descriptor for name (after toSystemPath), or -1.
int openForReading(const std::string& name);

// Reads count bytes, retrying short reads and interruptions. Returns the
// number read (less than count only at the end of the file), or -1 on error.
long readFully(int fd, void* buffer, size_t count);
