#include "model/GltfReader.h"

#include <cstdio>

SceneNode* readGltfModel(FileData*, const std::string& fileName, bool)
{
    std::fprintf(stderr, "%s: glTF models are not read yet\n", fileName.c_str());
    return nullptr;
}
