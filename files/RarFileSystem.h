#pragma once

// Files served out of a RAR 2.x archive on disk, through the RAR module
// (rar/RarArchive.h). The archive is listed once, at construction; every
// lookup re-opens it and extracts the one entry into a fresh block. Nothing
// is cached and nothing is reported but the decode limit's message: the
// module's reasons go to its debug log. Lookups may run on several threads
// at once.

#include "files/FileSystem.h"

#include <cstdint>
#include <list>
#include <string>

struct RarEntry {
    std::string name;       // as stored in the archive
    uint32_t unpackedSize;
    std::string key;        // the name as lookups compare it (archiveLookupKey)
};

class RarFileSystem : public FileSystem {
public:
    // An archive that cannot be opened, is not a RAR archive or holds no
    // file entry gives a source that is not OK.
    explicit RarFileSystem(const std::string& fileName);
    bool isOk() const override;
    // name matches regardless of letter case, with '/', '\\' and '_' alike,
    // and with "." parts, inner ".." and repeated separators resolved as a
    // folder lookup resolves them (normalizeArchivePath). Null when the
    // entry is missing, damaged, encrypted (no password is given) or too
    // large for a FileData.
    FileData* getFile(const std::string& name) const override;

    // The file entries in archive order; kept for the source's lifetime.
    // A lookup uses it to find an entry stored under another form of the
    // name asked for.
    const std::list<RarEntry>& getEntries() const;

private:
    std::string fileName;
    std::list<RarEntry> entries;
    bool broken;
};

// Registers a RarFileSystem for path (see addSource).
bool addRarSource(const char* path);
