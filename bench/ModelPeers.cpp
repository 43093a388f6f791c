/*
 * Runs each parser on one file and turns its result into a triangle count, with 0 for a failed
 * parse. The OBJ path hands the parser a file name. The GLB path reads the bytes itself and
 * installs callbacks that refuse external files and leave images undecoded.
 */
#include "bench/ModelPeers.h"

// The declarations only: the implementations are the model library's, with
// its configuration.
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_FS
#include <fstream>
#include <tiny_gltf.h>
#include <tiny_obj_loader.h>

#include <iterator>
#include <vector>

size_t tinyobjTriangles(const std::string& path)
{
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warning, error;
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warning, &error, path.c_str()))
        return 0;
    size_t triangles = 0;
    // LoadObj triangulates by default, so each entry of num_face_vertices stands for one triangle.
    for (const tinyobj::shape_t& shape : shapes)
        triangles += shape.mesh.num_face_vertices.size();
    return triangles;
}

namespace {

bool exists(const std::string&, void*)
{
    return false;
}

std::string expand(const std::string& path, void*)
{
    return path;
}

bool readNothing(std::vector<unsigned char>*, std::string* err, const std::string&, void*)
{
    *err = "no external files";
    return false;
}

bool writeNothing(std::string*, const std::string&, const std::vector<unsigned char>&, void*)
{
    return false;
}

// Returning true without touching the image lets the parse go on; false would fail any model that
// holds images.
bool noImages(tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int, void*)
{
    return true;
}

} // namespace

size_t tinygltfTriangles(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which the parser rejects, so the result
    // is 0.
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({ exists, expand, readNothing, writeNothing, nullptr });
    loader.SetImageLoader(noImages, nullptr);
    tinygltf::Model model;
    std::string error, warning;
    if (!loader.LoadBinaryFromMemory(&model, &error, &warning, bytes.data(), static_cast<unsigned>(bytes.size())))
        return 0;
    size_t triangles = 0;
    for (const tinygltf::Mesh& mesh : model.meshes)
        for (const tinygltf::Primitive& primitive : mesh.primitives)
            if (primitive.indices >= 0)
                triangles += model.accessors[static_cast<size_t>(primitive.indices)].count / 3;
    return triangles;
}
