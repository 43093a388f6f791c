#pragma once

// Every file the system reads is asked for by name through openFile: first on
// disk relative to the current directory, then in the registered sources in
// the order they were added. Registered sources live until the program ends.
// openFile and the sources' lookups may run on several threads at once;
// sources are added before any thread looks files up (docs/files.md).
//
// First-use hook: openFile has to run the image decoders' one-time
// registration, which belongs to image/, while image/ itself reads
// through files/. To keep the libraries free of a cycle, files/ only offers
// setFileAccessHook; image/TextureLoader.cpp installs
// registerStandardLoaders as the hook from a static initializer, so the
// decoders are registered on the first file access of any kind in every
// program that links the texture library. The hook runs on every openFile
// call and must therefore be cheap to repeat (registerStandardLoaders does
// its work once).

#include "files/FileData.h"

#include <memory>
#include <string>

class FileSystem {
public:
    virtual ~FileSystem();
    // Whether the source could be set up and may be searched.
    virtual bool isOk() const;
    // A new FileData owned by the caller, or null when the source lacks name.
    virtual FileData* getFile(const std::string& name) const = 0;
};

// A directory. It answers every name, found or not: a missing file comes back
// as a FileData that is not OK, so sources added after a Folder are never
// reached.
class Folder : public FileSystem {
public:
    explicit Folder(const std::string& path);
    bool isOk() const override;
    FileData* getFile(const std::string& name) const override;

    std::string path;
};

// A new FileData from disk when fileExists(name), else the first source's
// answer, else null. The FileData is the caller's, released with delete
// (it frees its own bytes), as is one a source's getFile hands out.
FileData* openFile(const char* name);
// openFile's FileData, owned.
std::unique_ptr<FileData> readFile(const char* name);

// Registers source (ownership passes in) when it is OK; otherwise deletes it.
bool addSource(FileSystem* source);
bool addFolderSource(const char* path);

// Whether stat succeeds for path (a file or a directory).
bool fileExists(const char* path);

// Installs the function openFile runs first (see above); null removes it.
void setFileAccessHook(void (*hook)());
