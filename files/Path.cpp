/*
 * Joins and splits path strings as plain text, without asking the disk. getPath and getFileName
 * cut at the same separator, so their results put together give the input back.
 */
#include "files/Path.h"

#include <algorithm>

namespace {

const char* const separators = "/:\\";

}

std::string buildFileName(const std::string& directory, const std::string& name)
{
    if (directory.empty())
        return name;
    std::string joined = directory;
    const char last = joined.back();
    if (last != '\\' && last != '/' && last != ':')
        joined += '\\';
    joined += name;
    std::replace(joined.begin(), joined.end(), '/', '\\');
    return joined;
}

std::string getPath(const std::string& path)
{
    const size_t found = path.find_last_of(separators);
    return found == std::string::npos ? std::string() : path.substr(0, found + 1);
}

std::string getFileName(const std::string& path)
{
    const size_t found = path.find_last_of(separators);
    return found == std::string::npos ? path : path.substr(found + 1);
}

std::string getFileNameNoExt(const std::string& path)
{
    const std::string name = getFileName(path);
    // Without a dot, find gives npos and substr keeps the whole name. "a.tar.gz" gives "a", and
    // ".cfg" gives an empty string.
    return name.substr(0, name.find('.'));
}
