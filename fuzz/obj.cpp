// The OBJ reader over arbitrary bytes; it makes every normal itself.

#include "fuzz/ModelFuzz.h"
#include "model/ObjReader.h"

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* bytes, size_t size)
{
    const std::unique_ptr<FileData> file = fuzzFile(bytes, size);
    fuzzModel(readObjModel(file.get(), "fuzz.obj"), true);
    return 0;
}
