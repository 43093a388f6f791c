// The glTF reader over arbitrary bytes as a GLB container, through to the
// finished model (no GL context: no buffers or textures are made), with
// its materials, skins, morph targets, animations, cameras and lights,
// and the animations then played (fuzz/ModelFuzz.h).
// External buffers and images are named in a folder that does not exist,
// so every one of them is a missing file.

#include "fuzz/ModelFuzz.h"
#include "model/GltfReader.h"
#include "system/DecodeLimit.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    // Accessors without a buffer view may ask for the whole limit; the
    // fuzzer's memory is smaller than the default one.
    setDecodeLimit(uint64_t(64) << 20);
    fuzzModel(bytes, size, "no-such-folder/input.glb", [](demokit::internal::ModelLoad& load, const FileData& file) {
        return demokit::internal::readGltfModel(load, file, true);
    });
    return 0;
}
