#pragma once

// Path strings. The system's own names are written with '\\' between the
// parts; system/SystemFile.h turns them into the operating system's form.

#include <string>

// directory and name joined by '\\' (none after a trailing '\\', '/' or ':'),
// with every '/' turned into '\\'. An empty directory gives name unchanged.
std::string buildFileName(const std::string& directory, const std::string& name);

// Everything up to and including the last '/', ':' or '\\'; empty without one.
std::string getPath(const std::string& path);

// Everything after the last '/', ':' or '\\'; the whole path without one.
std::string getFileName(const std::string& path);

// getFileName up to its first '.'.
std::string getFileNameNoExt(const std::string& path);
