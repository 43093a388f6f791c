#pragma once

// Path strings. The system's own names are written with '\\' between the
// parts; this platform's separator is '/', so every name that reaches a
// system call goes through toSystemPath first.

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

// name with every '\\' turned into '/', as open and stat want it here.
std::string toSystemPath(const std::string& name);
