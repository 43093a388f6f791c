#pragma once

// What a model reader gathers for one drawable part, before finishModelPart
// turns it into a Mesh with its Material. The readers fill plain data; the
// one place that makes normals, tangents, edges, bounding boxes and
// materials is ModelPart.cpp, so OBJ and glTF parts come out alike.

#include "mesh/Mesh.h"

#include <GL/gl.h>
// Windows' gl.h stops at GL 1.1: the sampler constants come from glext.h.
#include <GL/glext.h>

#include <cstdint>
#include <string>
#include <vector>

struct PartMaterial {
    std::string name;
    vec4 color = vec4(1, 1, 1, 1);
    // Image names as the model file gives them, relative to the model's
    // directory (data: URIs and embedded images are handed over by the
    // reader as names it can resolve itself; see the glTF reader). Empty:
    // no map in that slot.
    std::string diffuseMap;  // texture unit 0
    std::string normalMap;   // texture unit 1 (a normal or bump map)
    std::string specularMap; // texture unit 2 (specular, or metallic-roughness)
    // Sampler state for the maps; 0 leaves the framework's default.
    GLenum wrapS = 0;
    GLenum wrapT = 0;
    GLenum minFilter = 0;
    GLenum magFilter = 0;
};

struct ModelPart {
    std::string name;
    // pos (w = 1), tex and color filled by the reader; n too where the file
    // gives normals (hasNormals), t and b where it gives tangents
    // (hasTangents).
    std::vector<Vertex> vertices;
    // Three vertex numbers per triangle, counter-clockwise seen from the
    // front.
    std::vector<int32_t> indices;
    bool hasNormals = false;
    bool hasTangents = false;
    // The file gave vertex colours: the mesh then feeds them, times the
    // material colour, through GL's colour array.
    bool hasColors = false;
    // For files without normals: one smoothing group per triangle (OBJ's
    // "s"; 0 is off, flat). Empty means every triangle is flat (glTF).
    std::vector<uint32_t> smoothingGroups;
    PartMaterial material;
};

// The Mesh of a part: normals made where the file has none (flat faces get
// vertices of their own, a smoothing group's faces share averaged normals),
// tangents accumulated over every face of a vertex and made orthogonal to
// its normal, the sound-mesh rule checked, edges built and the bounding box
// set. Its material takes the part's colour and maps, the names resolved
// against directory and loaded (a missing map is left empty with a
// warning). Null, with a one-line message naming fileName, when the part
// cannot make a sound mesh.
//
// The mesh's bindings are those of the bump shaders: position, normal,
// texture coordinate on unit 0, tangent on unit 1 and binormal on unit 2
// (and the colour array for a part with vertex colours). Its buffers are
// created and its maps loaded only while a GL context is current; without
// one the map names are resolved and left for Material::load, and the
// buffers for Mesh::createBuffers.
Mesh* finishModelPart(ModelPart& part, const std::string& directory, const std::string& fileName);
