#include "files/FileSystem.h"

#include "files/Path.h"
#include "system/SystemFile.h"

#include <vector>

using namespace demokit::internal;

namespace {

// Constant-initialised, so a static initializer elsewhere may set it before
// this file's own initialisation has run.
void (*accessHook)() = nullptr;

// Allocated on first use and never destroyed: sources registered from static
// initializers in other files find it ready, and the sources stay reachable
// until the process is gone.
std::vector<FileSystem*>& fileSystems()
{
    static std::vector<FileSystem*>* list = new std::vector<FileSystem*>;
    return *list;
}

}

FileSystem::~FileSystem() = default;

bool FileSystem::isOk() const
{
    return false;
}

Folder::Folder(const std::string& folderPath) : path(folderPath)
{
}

bool Folder::isOk() const
{
    return true;
}

FileData* Folder::getFile(const std::string& name) const
{
    return new FileData(buildFileName(path, name).c_str());
}

FileData* openFile(const char* name)
{
    if (accessHook)
        accessHook();
    if (fileExists(name))
        return new FileData(name);
    const std::string request = name;
    for (const FileSystem* source : fileSystems()) {
        if (FileData* found = source->getFile(request)) {
            // A source knows the file by its own path (a folder's joined
            // one, an archive's entry); messages name it as asked.
            found->setRequestedName(request);
            return found;
        }
    }
    return nullptr;
}

std::unique_ptr<FileData> readFile(const char* name)
{
    return std::unique_ptr<FileData>(openFile(name));
}

bool addSource(FileSystem* source)
{
    if (!source->isOk()) {
        delete source;
        return false;
    }
    fileSystems().push_back(source);
    return true;
}

bool addFolderSource(const char* path)
{
    return addSource(new Folder(path));
}

bool fileExists(const char* path)
{
    return pathExists(path);
}

void setFileAccessHook(void (*hook)())
{
    accessHook = hook;
}
