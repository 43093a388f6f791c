#pragma once

// What a model reader gathers for one drawable part, before finishModelPart
// turns it into a Mesh. The readers fill plain data; the one place that
// makes and repairs normals, tangents, edges and bounding boxes is
// ModelPart.cpp, so OBJ and glTF parts come out alike.

#include "mesh/Mesh.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Internal to the library (not installed).
namespace demokit::internal {

class ModelLoad;

struct ModelPart {
    std::string name;
    // pos (w = 1), tex and color filled by the reader; n where the file
    // names a normal (normalNamed), t and b where it gives tangents
    // (hasTangents). From new[], so that the mesh adopts the records as
    // they are when it keeps every one unchanged in number and order.
    std::unique_ptr<Vertex[]> vertices;
    size_t numVertices = 0;
    // Per vertex: the file named a normal for it. A named normal that is
    // zero or not finite is made from the faces around it, as one never
    // named is. Empty: no vertex has one.
    std::vector<unsigned char> normalNamed;
    // Corners whose face named a normal the file lacks (counted by the
    // reader for the repair warning).
    size_t missingNormals = 0;
    // Three vertex numbers per triangle, counter-clockwise seen from the
    // front.
    std::vector<int32_t> indices;
    bool hasTangents = false;
    // One smoothing group per triangle for the normals made (OBJ's "s"; 0 is
    // off, flat). Empty: a vertex without a normal gets its face's own
    // (glTF's rule); a named normal that is unusable is still made smooth.
    std::vector<uint32_t> smoothingGroups;
};

// Only the vertices of count that the indices use, in the order first
// used: order gets each kept vertex's old number and the indices are
// renumbered. order empty (indices unchanged) when every vertex is used,
// which keeps their own order. Primitives that index one shared vertex
// list each keep their part of it.
void keepUsedVertices(std::vector<int32_t>& indices, size_t count, std::vector<uint32_t>& order);

// A list of records as the array a part holds; the list is emptied.
void setVertices(ModelPart& part, std::vector<Vertex>& list);

// The Mesh of a part: normals made where the file gives none (flat faces
// get vertices of their own, a smoothing group's faces share averaged
// normals) and repaired where the file's are zero or not finite (one
// warning for the part), tangents accumulated over every face of a vertex
// and made orthogonal to its normal where the file gives none, the edge
// table built when the load asks for one (ModelLoad::edgeTables), the
// bounding box set, and the bump shaders' bindings added. Texture
// coordinates and colours that are not finite become 0 and white. source
// gets, for each mesh vertex, the part vertex it came from. Its bytes are
// counted against the load's limit. The part is emptied. Null without a
// message when no face with an area is left (the reader leaves the part
// out with a warning of its own); null with the load's message when the
// part is too large or passes the decode limit.
std::shared_ptr<Mesh> finishModelPart(ModelPart& part, ModelLoad& load, std::vector<uint32_t>& source);

// The bytes a finished mesh of this many vertices and triangles holds
// (vertices and faces, and the edge table when it has one), as the decode
// limit counts it.
uint64_t meshBytes(uint64_t vertices, uint64_t triangles, bool edges);

} // namespace demokit::internal
