// The OBJ reader over arbitrary bytes, through to the finished model.
// Material libraries and maps are named in a folder that does not exist,
// so every one of them is a missing file.

#include "fuzz/ModelFuzz.h"
#include "model/ObjReader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    fuzzModel(bytes, size, "no-such-folder/fuzz.obj", demokit::internal::readObjModel);
    return 0;
}
