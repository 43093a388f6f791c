#pragma once

// Files served out of a ZIP archive on disk. The central directory is listed
// once, at construction; every lookup re-opens the archive and unpacks the
// one entry (stored or deflated) into a fresh block that ends in one extra
// zero byte. Nothing is cached and the archive is never held open.

#include "files/FileSystem.h"

#include <array>
#include <list>
#include <string>

// A copy of one 46-byte central-directory file header.
using ZipHeader = std::array<unsigned char, 46>;

struct ZipEntry {
    std::string name;   // lower-cased (A to Z only) as read; '\\' kept
    ZipHeader header;
    // The name as lookups compare it (archiveLookupKey, files/Path.h), so an
    // entry stored as "Maps\\Stone.tga" or "maps/./stone.tga" is found as
    // "maps/stone.tga".
    std::string key;
};

class ZipFileSystem : public FileSystem {
public:
    // Prints "Added zip source: NAME" whenever the archive could be opened,
    // also when its directory then turns out broken. A file without an end
    // record is taken as an empty archive.
    explicit ZipFileSystem(const std::string& fileName);
    bool isOk() const override;
    // name is matched by its archiveLookupKey, so a path written in any form
    // a folder lookup resolves finds the entry; of two entries of the same
    // name the later one in the directory wins.
    FileData* getFile(const std::string& name) const override;

    // Unpacks the entry a header describes, or null when the local header is
    // missing, the method is neither stored nor deflated, the entry is
    // encrypted, its sizes cannot be honoured or pass the decode limit
    // (system/DecodeLimit.h), its data is short or damaged, or its CRC-32
    // differs from the header's. Each of these is reported as an error
    // through the message sink (system/Message.h), naming the archive, the
    // entry and the reason.
    FileData* readEntry(const ZipHeader& header) const;
    // The directory, in reverse of archive order.
    const std::list<ZipEntry>& getEntries() const;

private:
    void readDirectory(int fd);
    // readEntry, with the entry's name as the messages give it.
    FileData* readNamed(const ZipHeader& header, const std::string& name) const;

    std::string fileName;
    std::list<ZipEntry> entries;
    bool broken;
};

// Registers a ZipFileSystem for path (see addSource).
bool addZipSource(const char* path);
