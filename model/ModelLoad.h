#pragma once

// What one load of a model shares between its readers: the count of
// everything the load produces against the decode limit, the files it
// reads (each once, however often it is named), the images it decodes
// (each once per file or embedded source), the rule that keeps references
// inside the model's folder, and the messages, which print paths as the
// caller wrote them.

#include "files/FileData.h"
#include "model/Model.h"
#include "system/Message.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

// Internal to the library (not installed).
namespace demokit::internal {

class ModelLoad {
public:
    ModelLoad(Model& model, const std::string& fileName, const ModelOptions& options);

    Model& model;
    const std::string fileName;  // as the caller wrote it
    const std::string directory; // the model's folder, in the caller's form
    const ModelOptions options;
    // False: images are named, not read (ModelImage::pixels stays null),
    // for a caller that loads them by name later.
    bool decodeImages = true;
    // False: height maps (MTL's bump) stay as the file has them, for a
    // caller that shades them as they are.
    bool heightsAsNormals = true;
    // True: every mesh gets its edge table at once (and the load counts
    // it), for SceneNode callers, who have always found one there. False:
    // the table waits for Mesh::buildEdges.
    bool edgeTables = false;

    // Adds bytes the load produces. False past the decode limit, with one
    // message (the first time) naming the model and the limit; the load is
    // refused then.
    bool count(uint64_t bytes);
    // Takes back bytes counted for data the load held for a while and has
    // let go of (a reader's staging, replaced by what it became).
    void uncount(uint64_t bytes);
    bool hasFailed() const { return refused; }

    // The path of a reference the model file makes (relative to the
    // model's folder, '/' or '\\' between parts), in the caller's form.
    // False, with a warning naming the reference and what needed it, when
    // it is absolute, names a drive or leaves the folder through "..",
    // unless the options allow parent folders.
    bool resolve(const std::string& reference, const char* what, std::string& path);

    // The file at path (a resolved reference or the model itself), read
    // once per load and counted; null when it cannot be read (the caller
    // says what it needed it for).
    FileData* file(const std::string& path);
    // Lets go of the bytes of a file read before (a reader done with them);
    // a later file(path) gives null, as the load reads each file once.
    void release(const std::string& path);

    // The image of the file at path as an index of model.images, decoded
    // once per path; -1 (with a warning the first time) when it cannot be
    // read or decoded. With heights, the picture holds heights (the mean of
    // its colours) that become a tangent-space normal map: x along +u, y
    // along +v, a full step of the heights between neighbouring texels
    // leaning 45 degrees.
    int imageFile(const std::string& path, bool heights = false);
    // An image the model file carries itself, decoded from bytes as a file
    // with that extension would be, once per key; name is what messages
    // call it.
    int embeddedImage(const std::string& key, const std::string& name, const unsigned char* bytes, size_t size,
                      const char* extension);

    void warning(const char* format, ...) DEMOKIT_PRINTF_FORMAT(2, 3);
    // The load fails with this message; the first one given is the one
    // reported.
    bool fail(const char* format, ...) DEMOKIT_PRINTF_FORMAT(2, 3);

private:
    int addImage(const std::string& key, const std::string& name, FileData& bytes, const std::string& extension,
                 bool heights = false);

    bool refused = false;
    std::map<std::string, std::unique_ptr<FileData>> files;
    std::map<std::string, int> images;
};

// path with '\\' as '/', "." parts dropped and "x/.." folded, so that two
// names of one file compare equal.
std::string normalizedPath(const std::string& path);

// The extension of a name, lower-cased, without the dot; empty without one.
std::string lowerExtension(const std::string& name);

} // namespace demokit::internal
