/*
 * Holds a file's content in one malloc block, read from disk or taken over from the caller, and
 * serves it through a cursor. A null block marks a failed load; length and cursor are then both 0,
 * so the checks against length end a read before it touches the block.
 */
#include "files/FileData.h"

#include "system/SystemFile.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>

using namespace demokit::internal;

FileData::FileData(const char* name)
    : bytes(nullptr), length(0), pos(0), fileName(name), requestedName(name)
{
    std::replace(fileName.begin(), fileName.end(), '/', '\\');
    const int fd = openForReading(fileName);
    if (fd < 0)
        return;
    const int64_t size = fileSize(fd);
    if (size >= 0 && size <= INT_MAX) {
        const size_t count = static_cast<size_t>(size);
        // An empty file still gets one byte, since malloc(0) may return null and isOk would take
        // that for a failed load.
        unsigned char* block = static_cast<unsigned char*>(std::malloc(count ? count : 1));
        // A file that shrank since it was sized gives fewer bytes: the data
        // is then not what the file holds, so it is not taken.
        if (block && readFully(fd, block, count) == static_cast<int64_t>(count)) {
            bytes = block;
            length = static_cast<int>(count);
        } else {
            std::free(block);
        }
    }
    closeFile(fd);
}

FileData::FileData(unsigned char* block, int blockLength) : bytes(block), length(blockLength), pos(0)
{
}

FileData::~FileData()
{
    std::free(bytes);
}

const unsigned char* FileData::getPtr(int offset) const
{
    if (offset < 0 || offset >= length)
        return nullptr;
    return bytes + offset;
}

int FileData::getByte()
{
    if (pos >= length)
        return -1;
    return bytes[pos++];
}

int FileData::getBytes(void* buffer, int count)
{
    if (pos >= length)
        return -1;
    // Comparing with the remainder avoids adding pos and count, which could overflow: at pos 7 of
    // 10, a count of 5 becomes 3.
    if (count > length - pos)
        count = length - pos;
    if (count > 0)
        std::memcpy(buffer, bytes + pos, static_cast<size_t>(count));
    pos += count;
    return count;
}

bool FileData::getString(std::string& text, char terminator)
{
    if (pos >= length)
        return false;
    // Where char is signed, a terminator above 127 would be negative and never equal an unsigned
    // byte without this cast.
    const unsigned char end = static_cast<unsigned char>(terminator);
    const int start = pos;
    while (pos < length && bytes[pos] != end)
        ++pos;
    text.assign(reinterpret_cast<const char*>(bytes) + start, static_cast<size_t>(pos - start));
    if (pos < length)
        ++pos;
    // With a CR terminator, "a\r\nb" gives "a" and leaves the cursor on 'b'.
    if (terminator == '\r' && pos < length && bytes[pos] == '\n')
        ++pos;
    return true;
}

int FileData::seekAbs(int offset)
{
    pos = std::max(0, std::min(offset, length));
    return pos;
}

int FileData::seekCur(int delta)
{
    // Widened so a large delta cannot overflow before the clamp.
    const long long target = static_cast<long long>(pos) + delta;
    pos = static_cast<int>(std::max(0LL, std::min(target, static_cast<long long>(length))));
    return pos;
}
