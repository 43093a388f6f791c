#include "files/RarFileSystem.h"

#include "files/Path.h"
#include "rar/RarArchive.h"
#include "system/Message.h"

#include <climits>
#include <cstdlib>

RarFileSystem::RarFileSystem(const std::string& fileName) : fileName(fileName), broken(false)
{
    RarEntryNode* list = nullptr;
    int count = rarListEntries(fileName.c_str(), &list);
    if (!list) {
        broken = true;
        return;
    }
    const RarEntryNode* node = list;
    for (int i = 0; i < count && node; ++i, node = node->next)
        entries.push_back(RarEntry {node->name, node->unpackedSize, archiveLookupKey(node->name)});
    rarFreeEntryList(list);
}

bool RarFileSystem::isOk() const
{
    return !broken;
}

FileData* RarFileSystem::getFile(const std::string& name) const
{
    // The module compares names as they are, so the request goes in the
    // form a folder lookup would resolve it to, or as the entry's own stored
    // name when that differs only in its form ("maps\\.\\stone.tga" for
    // "maps/stone.tga").
    const std::string key = archiveLookupKey(name);
    std::string wanted = normalizeArchivePath(name);
    bool listed = false;
    for (const RarEntry& entry : entries) {
        if (entry.key == key) {
            wanted = entry.name;
            listed = true;
            break;
        }
    }
    unsigned char* block = nullptr;
    uint32_t size = 0;
    if (!rarExtractToMemory(&block, &size, wanted.c_str(), fileName.c_str(), "")) {
        // A name the archive does not hold is the next source's to find; an
        // entry it holds but cannot give is a fault the caller should hear of
        // (the module's log says which check failed).
        if (listed)
            reportMessage(MessageLevel::error, "files",
                          "Cannot read \"%s\" from the RAR archive \"%s\": the entry is damaged, encrypted "
                          "or cut short",
                          name.c_str(), fileName.c_str());
        return nullptr;
    }
    if (size > static_cast<uint32_t>(INT_MAX)) {
        reportMessage(MessageLevel::error, "files",
                      "Cannot read \"%s\" from the RAR archive \"%s\": %u bytes are more than a file in memory "
                      "may hold",
                      name.c_str(), fileName.c_str(), static_cast<unsigned>(size));
        free(block);
        return nullptr;
    }
    return new FileData(block, static_cast<int>(size));
}

const std::list<RarEntry>& RarFileSystem::getEntries() const
{
    return entries;
}

bool addRarSource(const char* path)
{
    return addSource(new RarFileSystem(std::string(path)));
}
