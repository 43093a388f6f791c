// FileData's readers over arbitrary bytes, driven by the bytes themselves,
// from a block in memory and from the same bytes read back from disk.

#include "files/FileData.h"
#include "fuzz/TempFile.h"

#include <cstdlib>
#include <cstring>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

// A fixed number of steps keeps the work per input small whatever its size.
constexpr int steps = 512;

// The first byte picks the text terminator and the second the read pattern;
// the cursor must stay inside the data throughout.
void exercise(FileData& data)
{
    const int length = data.getLength();
    const int terminator = data.getByte();
    const int pattern = data.getByte();
    std::string text;
    unsigned char buffer[64];
    for (int step = 0; step < steps; ++step) {
        switch ((pattern + step) % 5) {
        case 0:
            data.getString(text, static_cast<char>(terminator));
            break;
        case 1: {
            const int got = data.getBytes(buffer, (step * 7) % 65);
            check(got >= -1 && got <= 64);
            break;
        }
        case 2:
            check(data.seekCur((step % 2 ? -1 : 1) * step * 3) >= 0);
            break;
        case 3: {
            const int byte = data.getByte();
            check(byte >= -1 && byte <= 255);
            break;
        }
        default:
            check(data.seekAbs(length - step) <= length);
            break;
        }
        const int pos = data.seekCur(0);
        check(pos >= 0 && pos <= (length > 0 ? length : 0));
        check(data.isEof() == (pos >= length));
        const unsigned char* at = data.getPtr(pos);
        check(pos < length ? at == data.getCurPtr() : at == nullptr);
    }
}

}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzTempFileCreate("fuzz-filedata");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    unsigned char* block = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(block, bytes, size);
    FileData memory(block, static_cast<int>(size));
    exercise(memory);

    fuzzTempFileWrite(bytes, size);
    FileData disk(fuzzTempFilePath().c_str());
    check(disk.isOk() && disk.getLength() == static_cast<int>(size));
    check(size == 0 || std::memcmp(disk.getPtr(0), bytes, size) == 0);
    exercise(disk);
    return 0;
}
