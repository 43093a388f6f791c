// The glTF reader over arbitrary bytes as a GLB container, through to the
// finished meshes (no GL context: no buffers or textures are made).
// External buffers and images are named in a folder that does not exist,
// so every one of them is a missing file. Normals come from the file as
// they are.

#include "fuzz/ModelFuzz.h"
#include "model/GltfReader.h"
#include "system/DecodeLimit.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    // Accessors without a buffer view may ask for the whole limit; the
    // fuzzer's memory is smaller than the default one.
    setDecodeLimit(uint64_t(64) << 20);
    const std::unique_ptr<FileData> file = fuzzFile(bytes, size);
    fuzzModel(readGltfModel(file.get(), "no-such-folder/input.glb", true), false);
    return 0;
}
