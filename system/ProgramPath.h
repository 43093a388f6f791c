#pragma once

// Where the running program lives, for programs that keep their data files
// beside the executable.

#include <string>

// The full name of the running program's executable, as the system reports
// it (/proc/self/exe on Linux, GetModuleFileName on Windows); empty when
// the system cannot tell.
std::string getProgramPath();
