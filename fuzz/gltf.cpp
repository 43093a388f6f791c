// The glTF reader over arbitrary bytes as a glTF JSON text, through to the
// finished meshes (no GL context: no buffers or textures are made).
// External buffers and images are named in a folder that does not exist,
// so every one of them is a missing file.

#include "files/FileData.h"
#include "model/GltfReader.h"
#include "system/DecodeLimit.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    // Accessors without a buffer view may ask for the whole limit; the
    // fuzzer's memory is smaller than the default one.
    setDecodeLimit(uint64_t(64) << 20);
    unsigned char* block = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (size)
        std::memcpy(block, bytes, size);
    FileData file(block, static_cast<int>(size));
    delete readGltfModel(&file, "no-such-folder/input.gltf", false);
    return 0;
}
