/*
 * Builds zip archives for tests by running the zip command or a python3 script, and turns FileData
 * results into strings that can be compared. Script text flows from pythonWrites, or from the
 * caller, into zipWithPython, which puts the prelude in front of it. A failing tool is recorded as
 * a non-fatal test failure, so the path comes back even when no usable archive was made.
 */
#include "tests/files/ArchiveFixtures.h"

#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

// patch finds the end record by its last signature, reads the central directory's start at offset
// 16 there, and steps from header to header by 46 fixed bytes plus the name, extra and comment
// lengths. An unknown name leaves through SystemExit, so the exit status check in zipWithPython
// fails.
const char* const pythonPrelude = R"(
import struct, sys, warnings, zipfile
warnings.simplefilter('ignore')
path = sys.argv[1]

def patch(name, offset, fmt, value):
    data = bytearray(open(path, 'rb').read())
    end = data.rfind(b'PK\x05\x06')
    pos = end
    if name is not None:
        pos = struct.unpack_from('<I', data, end + 16)[0]
        while True:
            if data[pos:pos + 4] != b'PK\x01\x02':
                raise SystemExit('no entry ' + name)
            n, e, c = struct.unpack_from('<HHH', data, pos + 28)
            if data[pos + 46:pos + 46 + n] == name.encode():
                break
            pos += 46 + n + e + c
    if callable(value):
        value = value(struct.unpack_from(fmt, data, pos + offset)[0])
    struct.pack_into(fmt, data, pos + offset, value)
    open(path, 'wb').write(data)
)";

// Writes each byte as a hex escape, so quotes, backslashes and newlines cannot break the literal:
// "A\n" becomes b'\x41\x0a'.
std::string pythonBytes(const std::string& text)
{
    std::string literal = "b'";
    static const char digits[] = "0123456789abcdef";
    // The unsigned type keeps bytes above 127 from giving a negative index into digits.
    for (unsigned char c : text) {
        literal += "\\x";
        literal += digits[c >> 4];
        literal += digits[c & 15];
    }
    return literal + "'";
}

}

std::string zipWithTool(const TempDir& dir, const std::string& archive, const FileList& files,
                        const std::vector<std::string>& options, const std::string& input)
{
    const std::string source = "zip-src-" + archive;
    std::vector<std::string> argv = {"zip", "-q"};
    argv.insert(argv.end(), options.begin(), options.end());
    const std::string target = dir.file(archive);
    argv.push_back(target);
    for (const auto& [name, bytes] : files) {
        dir.write(source + "/" + name, bytes);
        argv.push_back(name);
    }
    ProcessOptions run;
    run.workingDir = dir.file(source);
    run.input = input;
    const ProcessResult result = runProcess(argv, run);
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return target;
}

std::string zipWithPython(const TempDir& dir, const std::string& archive, const std::string& script)
{
    const std::string target = dir.file(archive);
    const ProcessResult result = runProcess({"python3", "-c", pythonPrelude + script, target});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return target;
}

std::string pythonWrites(const FileList& files, bool deflate)
{
    // The pass keeps the with block valid when files is empty. Names go through decode(), so they
    // must be valid UTF-8.
    std::string script = "with zipfile.ZipFile(path, 'w') as z:\n    pass\n";
    for (const auto& [name, bytes] : files)
        script += "    z.writestr(" + pythonBytes(name) + ".decode(), " + pythonBytes(bytes) + ", "
                + (deflate ? "zipfile.ZIP_DEFLATED" : "zipfile.ZIP_STORED") + ")\n";
    return script;
}

std::string contentOf(const FileData& data)
{
    // An empty block has no pointer to give, and a std::string must not be built from null.
    if (data.getLength() <= 0)
        return "";
    return std::string(reinterpret_cast<const char*>(data.getPtr(0)), static_cast<size_t>(data.getLength()));
}

std::string describeFound(FileData* data)
{
    // Owning data from the start frees it on all three returns; the content is copied out before
    // that happens.
    const std::unique_ptr<FileData> owned(data);
    if (!owned)
        return "<null>";
    if (!owned->isOk())
        return "<not ok>";
    return contentOf(*owned);
}
