/*
 * Cuts and joins path strings and reduces archive names to one comparable form, working on the
 * text alone without asking the disk. getPath and getFileName cut at the same last separator, so
 * their results joined give the path back. The archive functions split only at '/' and '\\', so a
 * ':' stays inside its part.
 */
#include "files/Path.h"

#include <algorithm>
#include <utility>
#include <vector>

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
    // The first dot counts, not the last: "a.tar.gz" gives "a", and ".cfg" gives an empty string.
    return name.substr(0, name.find('.'));
}

std::string normalizeArchivePath(const std::string& name)
{
    // Each kept part as where it starts and how long it is.
    std::vector<std::pair<size_t, size_t>> parts;
    // A name ending in a separator, "." or ".." names a folder, and so
    // does what it becomes.
    bool folder = false;
    // Running up to start == size visits the empty part after a trailing separator: for "maps/"
    // the second pass starts at 5 with length 0 and sets folder.
    for (size_t start = 0; start <= name.size();) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        const size_t length = end - start;
        const bool dot = length == 1 && name[start] == '.';
        const bool dotDot = length == 2 && name.compare(start, 2, "..") == 0;
        // A kept ".." is not taken away by the next one: "a/../../b" gives "../b".
        if (dotDot && !parts.empty() && !(parts.back().second == 2 && name.compare(parts.back().first, 2, "..") == 0))
            parts.pop_back();
        else if (length > 0 && !dot)
            parts.emplace_back(start, length);
        folder = length == 0 || dot || dotDot;
        start = end + 1;
    }
    std::string normal;
    normal.reserve(name.size());
    for (const auto& part : parts) {
        if (!normal.empty())
            normal += '/';
        normal.append(name, part.first, part.second);
    }
    // With no part left no '/' is added: "a/.." gives an empty string.
    if (!normal.empty() && folder)
        normal += '/';
    return normal;
}

std::string archiveLookupKey(const std::string& name)
{
    std::string key = normalizeArchivePath(name);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}
