#include "model/ObjReader.h"

#include <cstdio>

SceneNode* readObjModel(FileData*, const std::string& fileName)
{
    std::fprintf(stderr, "%s: OBJ models are not read yet\n", fileName.c_str());
    return nullptr;
}
