#pragma once

// Indexed triangle meshes. The vertex record is uploaded byte for byte into a
// GL buffer object and addressed there by byte offsets and a stride, so its
// layout is a hardware format: the asserts below pin it.

#include "math/Vector.h"
#include "mesh/Material.h"

#include <GL/gl.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class Vertex {
public:
    vec4 pos;
    vec3 n;
    vec3 t;
    vec3 b;
    vec2 tex;
    vec4 color;
};

// A white vertex at pos with the texture coordinate tex and a zero tangent
// space (n, t, b): every field defined.
Vertex makeVertex(const vec3& pos, const vec2& tex = vec2(0, 0));

static_assert(sizeof(Vertex) == 76, "Vertex must be 19 packed floats");
static_assert(offsetof(Vertex, pos) == 0, "Vertex::pos at byte 0");
static_assert(offsetof(Vertex, n) == 16, "Vertex::n at byte 16");
static_assert(offsetof(Vertex, t) == 28, "Vertex::t at byte 28");
static_assert(offsetof(Vertex, b) == 40, "Vertex::b at byte 40");
static_assert(offsetof(Vertex, tex) == 52, "Vertex::tex at byte 52");
static_assert(offsetof(Vertex, color) == 60, "Vertex::color at byte 60");

class Face {
public:
    int32_t index[3];
    vec3 n;
};

static_assert(sizeof(Face) == 24, "Face must be three indices and a normal");

// from -> to as face0 ran it. face1 is -1 while only face0 uses the edge,
// otherwise the last further face, with edgeReversed set when that face runs
// the edge from `to` to `from`.
struct Edge {
    int32_t from;
    int32_t to;
    int32_t face0;
    int32_t face1;
};

static_assert(sizeof(Edge) == 16, "Edge must be four 32-bit integers");

const int32_t edgeReversed = INT32_MIN; // bit 31

class BoundingBox {
public:
    vec3 min;
    vec3 max;

    BoundingBox() : min(10000000, 10000000, 10000000), max(-10000000, -10000000, -10000000) {}

    void addVertex(const vec3& p);
};

// Vertex component numbers for Mesh::addArrayBinding.
enum VertexComponent {
    componentPos = 0,
    componentNormal = 1,
    componentColor = 2,
    componentTex = 3,
    componentTangent = 4,
    componentBinormal = 5,
    numVertexComponents = 6
};

// Byte offset of each component within Vertex, by component number.
extern const int vertexComponentOffset[numVertexComponents];

// On a core-profile context, which has no fixed-function arrays, Mesh::render
// feeds the generic vertex attributes of the current program that bear these
// names, by component number: "position" (vec4), "normal", "color" (vec4),
// "texCoord" (vec2), "tangent", "binormal" (vec3).
extern const char* const vertexAttributeNames[numVertexComponents];

// Binding targets: the fixed-function array a component feeds.
enum BindingTarget {
    targetVertexArray = 0,
    targetNormalArray = 1,
    targetColorArray = 2,
    targetTexCoordUnit0 = 10, // units 0 to 7 are targets 10 to 17
    targetTexCoordUnit7 = 17
};

struct ArrayBinding {
    int32_t component;
    int32_t target;
};

// Whether a new mesh builds its edge table at once, as the shape
// generators' meshes do, or leaves it to a first buildEdges call (edges
// null, numEdges 0 until then): a mesh that is only drawn never pays the
// table's 48 bytes a face.
enum class EdgeTable { build, onDemand };

class Mesh {
public:
    std::string name;
    int32_t numVertices;
    int32_t numFaces;
    int32_t numEdges;
    Vertex* vertices;
    Face* faces;
    Edge* edges; // room for 3 x numFaces; null until built (EdgeTable::onDemand)
    GLuint vertexBuffer;
    GLuint indexBuffer;
    std::vector<ArrayBinding> bindings;
    BoundingBox bbox;
    Material material;

    // copy true: the mesh copies both arrays and the caller keeps its own.
    // copy false: the mesh adopts them; they must come from new[].
    Mesh(const std::string& name, Vertex* vertices, int32_t numVertices, Face* faces, int32_t numFaces,
         bool copy, EdgeTable edgeTable = EdgeTable::build);
    ~Mesh();

    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // False, with nothing changed, for a component outside 0..5 or a target
    // other than 0, 1, 2 and 10..17. A pair added twice is applied twice.
    bool addArrayBinding(int32_t component, int32_t target);

    // Uploads the vertices and the face indices. A later call uploads the
    // current arrays again into the same two buffer objects.
    void createBuffers();
    // Draws every face; draws nothing until createBuffers has run (the
    // first such draw in the process says so through the message sink). On a
    // compatibility context through the bindings' fixed-function arrays; on
    // a core profile through a vertex array object that feeds each
    // attribute of the current program named in vertexAttributeNames (none
    // without a program), "color" with the vertex colours only when a
    // binding names the colour component, else with the material colour as
    // its current value, as the fixed-function path does. Either path leaves
    // the array state as it found it.
    void render();
    // Both look the GL entry points up themselves; without a current
    // context they do nothing and say so once through the message sink.

    void buildEdges();
    // Records one use of the edge a -> b by face. False when the edge is new
    // and the table (room for three edges per face) is full, or when no
    // table has been built yet.
    bool addEdge(int32_t a, int32_t b, int32_t face);

    // Normals and tangent space (TangentSpace.cpp).
    void computeTangents();
    void computeFaceNormals();
    void computeVertexNormals();

private:
    // The core profile's vertex array object and the attribute locations
    // and colour choice it was set up for; set up again when they change.
    GLuint vertexArray = 0;
    GLint vertexArrayLocations[numVertexComponents] = {};
    bool vertexArrayColors = false;

    void renderWithAttributes();

    // Open-addressing table of edge numbers keyed by the unordered vertex
    // pair, at most half full, so addEdge finds an edge in constant time
    // instead of scanning the table.
    std::unique_ptr<int32_t[]> edgeSlots;
    size_t edgeSlotMask = 0;
    int32_t edgeCapacity;

    int32_t* findEdgeSlot(int32_t a, int32_t b);
};
