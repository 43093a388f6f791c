#include "files/ZipFileSystem.h"

#include "files/Path.h"
#include "system/Bytes.h"
#include "system/DecodeLimit.h"
#include "system/Message.h"
#include "system/SystemFile.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <libdeflate.h>
#include <string>

using namespace demokit::internal;

namespace {

constexpr uint32_t endRecordSignature = 0x06054B50;
constexpr uint32_t centralHeaderSignature = 0x02014B50;
constexpr uint32_t localHeaderSignature = 0x04034B50;
constexpr int endRecordSize = 22;
constexpr int localHeaderSize = 30;
constexpr long longestComment = 65535;
constexpr int searchWindow = 1024;
constexpr int nameLimit = 1024;
constexpr uint16_t methodStored = 0;
constexpr uint16_t methodDeflated = 8;
constexpr uint16_t flagEncrypted = 1;

char lowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Closes the archive however a read ends.
struct ArchiveFile {
    explicit ArchiveFile(const std::string& name) : fd(openForReading(name)) {}
    ~ArchiveFile() { closeFile(fd); }
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;
    int fd;
};

// Whether the recorded sizes can be met: the result must fit a FileData with
// its trailing zero, stored data is exactly as long as the entry, and no
// deflate stream of the recorded size could produce more.
bool sizesPlausible(uint16_t method, uint32_t packedSize, uint32_t size)
{
    if (size >= static_cast<uint32_t>(INT_MAX))
        return false;
    if (method == methodStored)
        return packedSize == size;
    return size <= packedSize * deflateMaxRatio;
}

// The whole stream is read into memory and inflated in one call straight
// into the block: with the sizes known up front, libdeflate needs no window
// of its own and no calls per chunk. The stream must give exactly size
// bytes; a shorter or longer one is damaged.
bool inflateInto(int fd, uint32_t packedSize, unsigned char* block, uint32_t size)
{
    unsigned char* packed = static_cast<unsigned char*>(std::malloc(packedSize ? packedSize : 1));
    libdeflate_decompressor* inflater = packed ? libdeflate_alloc_decompressor() : nullptr;
    const bool unpacked = inflater && readFully(fd, packed, packedSize) == static_cast<int64_t>(packedSize)
                       && libdeflate_deflate_decompress(inflater, packed, packedSize, block, size, nullptr)
                              == LIBDEFLATE_SUCCESS;
    if (inflater)
        libdeflate_free_decompressor(inflater);
    std::free(packed);
    return unpacked;
}

}

ZipFileSystem::ZipFileSystem(const std::string& name) : fileName(name), broken(true)
{
    const ArchiveFile archive(fileName);
    if (archive.fd < 0)
        return;
    broken = false;
    readDirectory(archive.fd);
    reportMessage(MessageLevel::info, "files", "Added zip source: %s", fileName.c_str());
}

bool ZipFileSystem::isOk() const
{
    return !broken;
}

const std::list<ZipEntry>& ZipFileSystem::getEntries() const
{
    return entries;
}

void ZipFileSystem::readDirectory(int fd)
{
    const int64_t size = fileSize(fd);
    if (size < 0) {
        broken = true;
        return;
    }
    const int64_t lowerBound = size >= endRecordSize + longestComment ? size - (endRecordSize + longestComment) : 0;
    // Windows overlap by one end record, so a record starting at offset 0 of
    // one window is found at the top of the next, earlier one.
    const int64_t step = searchWindow - endRecordSize;
    unsigned char window[searchWindow];
    int64_t readPos = size;
    bool found = false;
    uint32_t directoryOffset = 0;
    while (!found && readPos > lowerBound) {
        readPos = readPos > step ? readPos - step : 0;
        if (seekTo(fd, readPos) != readPos)
            continue;
        const int64_t got = readFully(fd, window, searchWindow);
        if (got < endRecordSize)
            continue;
        for (int64_t at = got - endRecordSize; at >= 1; --at) {
            if (loadLE32(window + at) == endRecordSignature) {
                directoryOffset = loadLE32(window + at + 16);
                found = true;
                break;
            }
        }
    }
    if (!found)
        return;

    if (seekTo(fd, directoryOffset) != directoryOffset) {
        broken = true;
        return;
    }
    char name[nameLimit];
    for (;;) {
        ZipEntry entry;
        if (readFully(fd, entry.header.data(), entry.header.size()) != static_cast<int64_t>(entry.header.size()))
            return;
        const uint32_t signature = loadLE32(entry.header.data());
        if (signature == endRecordSignature)
            return;
        const uint16_t nameLength = loadLE16(entry.header.data() + 28);
        if (signature != centralHeaderSignature || nameLength >= nameLimit) {
            broken = true;
            return;
        }
        const int64_t nameRead = readFully(fd, name, nameLength);
        const int64_t skip = static_cast<int64_t>(loadLE16(entry.header.data() + 30)) + loadLE16(entry.header.data() + 32);
        if (nameRead < 0 || seekBy(fd, skip) < 0)
            return;
        entry.name.assign(name, static_cast<size_t>(nameRead));
        std::transform(entry.name.begin(), entry.name.end(), entry.name.begin(), lowerAscii);
        entry.key = archiveLookupKey(entry.name);
        entries.push_front(std::move(entry));
    }
}

FileData* ZipFileSystem::getFile(const std::string& name) const
{
    const std::string wanted = archiveLookupKey(name);
    for (const ZipEntry& entry : entries) {
        if (entry.key == wanted)
            return readNamed(entry.header, name);
    }
    return nullptr;
}

FileData* ZipFileSystem::readEntry(const ZipHeader& header) const
{
    const auto described = std::find_if(entries.begin(), entries.end(),
                                         [&](const ZipEntry& entry) { return entry.header == header; });
    return readNamed(header, described != entries.end() ? described->name : std::string());
}

FileData* ZipFileSystem::readNamed(const ZipHeader& header, const std::string& name) const
{
    // A lookup that finds the entry but cannot read it says why: the caller
    // sees only null, which would otherwise look like a missing file.
    const auto refuse = [&](const std::string& reason) -> FileData* {
        reportMessage(MessageLevel::error, "files", "Cannot read \"%s\" from the ZIP archive \"%s\": %s", name.c_str(),
                      fileName.c_str(), reason.c_str());
        return nullptr;
    };
    using std::to_string;
    const uint16_t flags = loadLE16(header.data() + 8);
    const uint16_t method = loadLE16(header.data() + 10);
    const uint32_t crc = loadLE32(header.data() + 16);
    const uint32_t packedSize = loadLE32(header.data() + 20);
    const uint32_t size = loadLE32(header.data() + 24);
    const uint32_t localOffset = loadLE32(header.data() + 42);
    if (flags & flagEncrypted)
        return refuse("the entry is encrypted");
    if (method != methodStored && method != methodDeflated)
        return refuse("compression method " + to_string(method) + " is not supported (only stored and deflated)");
    if (!sizesPlausible(method, packedSize, size))
        return refuse("its recorded sizes cannot be right (" + to_string(packedSize) + " bytes packed, " + to_string(size) + " unpacked)");
    if (!withinDecodeLimit(size, (fileName + " (entry \"" + name + "\")").c_str()))
        return nullptr;

    const ArchiveFile archive(fileName);
    const int64_t archiveSize = archive.fd < 0 ? -1 : fileSize(archive.fd);
    if (archiveSize < 0)
        return refuse("the archive cannot be opened any more");
    unsigned char local[localHeaderSize];
    if (seekTo(archive.fd, localOffset) != localOffset
        || readFully(archive.fd, local, localHeaderSize) != localHeaderSize
        || loadLE32(local) != localHeaderSignature)
        return refuse("its local header is missing or damaged");
    const int64_t dataOffset = seekBy(archive.fd, static_cast<int64_t>(loadLE16(local + 26)) + loadLE16(local + 28));
    if (dataOffset < 0 || dataOffset + static_cast<int64_t>(packedSize) > archiveSize)
        return refuse("its " + to_string(packedSize) + " bytes of data run past the end of the archive");

    // Every byte of the entry is written below or the block is dropped, so
    // only the trailing zero needs setting: zero-filling it all first would
    // cost a pass over the block wherever the allocator reuses memory.
    unsigned char* block = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(size) + 1));
    if (!block)
        return refuse("no memory for its " + to_string(size) + " bytes");
    block[size] = 0;
    adviseLargeBlock(block, size);
    const bool unpacked = method == methodStored
        ? readFully(archive.fd, block, packedSize) == static_cast<int64_t>(packedSize)
        : inflateInto(archive.fd, packedSize, block, size);
    if (!unpacked) {
        std::free(block);
        return method == methodStored ? refuse("its stored data cannot be read whole")
                                      : refuse("its deflated data is damaged (it does not give exactly " + to_string(size) + " bytes)");
    }
    if (libdeflate_crc32(0, block, size) != crc) {
        std::free(block);
        return refuse("its data is damaged (the CRC-32 differs from the recorded one)");
    }
    return new FileData(block, static_cast<int>(size));
}

bool addZipSource(const char* path)
{
    return addSource(new ZipFileSystem(path));
}
