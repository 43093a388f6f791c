#pragma once

// Archives made at test time by real tools, and a look at what a lookup gave.

#include "files/FileData.h"
#include "tests/support/TempDir.h"

#include <string>
#include <utility>
#include <vector>

using FileList = std::vector<std::pair<std::string, std::string>>;

// Writes files under a fresh folder of dir and runs Debian's zip there with
// options (e.g. "-0", "-z"), input on its standard input. Returns the
// archive's path.
std::string zipWithTool(const TempDir& dir, const std::string& archive, const FileList& files,
                        const std::vector<std::string>& options = {}, const std::string& input = "");

// Runs a python3 script on dir/archive (sys.argv[1], as `path`). The script
// has zipfile imported and may call patch(name, offset, fmt, value) after
// closing the archive: it rewrites a field of name's central-directory
// header, or with name None, of the end record; value may be a function of
// the old value. Returns the archive's path.
std::string zipWithPython(const TempDir& dir, const std::string& archive, const std::string& script);

// A python script that stores or deflates each file, in order.
std::string pythonWrites(const FileList& files, bool deflate);

// The content of data as a string ("" for an empty block).
std::string contentOf(const FileData& data);

// What a lookup gave, for comparing: "<null>", "<not ok>" or the content.
// Deletes data.
std::string describeFound(FileData* data);
