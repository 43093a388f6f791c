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

// name as an archive lookup compares it, and as a folder would resolve it:
// '\\' taken as '/', repeated separators and "." parts dropped, and every
// ".." taking the part before it away ("maps/./old/../stone.tga" and
// "maps\\stone.tga" both give "maps/stone.tga"). A ".." with no part before
// it stays, since nothing lies above an archive's root. A name ending in a
// separator, "." or ".." names a folder and ends in '/'. Letters keep their
// case.
std::string normalizeArchivePath(const std::string& name);

// normalizeArchivePath with the letters A to Z lower-cased: two names an
// archive source takes for the same entry have the same key.
std::string archiveLookupKey(const std::string& name);
