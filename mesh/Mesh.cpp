#include "mesh/Mesh.h"

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "system/Hash.h"
#include "system/Message.h"
#include "system/SystemFile.h"

#include <algorithm>
#include <atomic>

const int vertexComponentOffset[numVertexComponents] = {
    offsetof(Vertex, pos),
    offsetof(Vertex, n),
    offsetof(Vertex, color),
    offsetof(Vertex, tex),
    offsetof(Vertex, t),
    offsetof(Vertex, b),
};

const char* const vertexAttributeNames[numVertexComponents] = {
    "position", "normal", "color", "texCoord", "tangent", "binormal",
};

namespace {

const GLsizei vertexStride = sizeof(Vertex);

// Floats per component as generic attributes, by component number.
const GLint attributeSizes[numVertexComponents] = { 4, 3, 4, 2, 3, 3 };

const GLvoid* bufferOffset(int offset)
{
    return reinterpret_cast<const GLvoid*>(static_cast<uintptr_t>(offset));
}

// One 64-byte cache line of edge numbers.
const size_t slotsPerLine = 16;

bool joins(const Edge& e, int32_t a, int32_t b)
{
    return (e.from == a && e.to == b) || (e.from == b && e.to == a);
}

} // namespace

Vertex makeVertex(const vec3& pos, const vec2& tex)
{
    Vertex v;
    v.pos = vec4(pos, 1);
    v.n = vec3(0, 0, 0);
    v.t = vec3(0, 0, 0);
    v.b = vec3(0, 0, 0);
    v.tex = tex;
    v.color = vec4(1, 1, 1, 1);
    return v;
}

void BoundingBox::addVertex(const vec3& p)
{
    if (min.x > p.x)
        min.x = p.x;
    if (max.x < p.x)
        max.x = p.x;
    if (min.y > p.y)
        min.y = p.y;
    if (max.y < p.y)
        max.y = p.y;
    if (min.z > p.z)
        min.z = p.z;
    if (max.z < p.z)
        max.z = p.z;
}

Mesh::Mesh(const std::string& name, Vertex* vertices, int32_t numVertices, Face* faces, int32_t numFaces,
           bool copy, EdgeTable edgeTable)
    : name(name), numVertices(numVertices), numFaces(numFaces), numEdges(0), vertices(vertices),
      faces(faces), edges(nullptr), vertexBuffer(0), indexBuffer(0), edgeCapacity(0)
{
    if (copy) {
        this->vertices = new Vertex[numVertices];
        std::copy(vertices, vertices + numVertices, this->vertices);
        this->faces = new Face[numFaces];
        std::copy(faces, faces + numFaces, this->faces);
    }
    if (edgeTable == EdgeTable::build)
        buildEdges();
    for (int32_t i = 0; i < numVertices; i++) {
        const vec4& p = this->vertices[i].pos;
        bbox.addVertex(vec3(p.x, p.y, p.z));
    }
}

Mesh::~Mesh()
{
    delete[] vertices;
    delete[] faces;
    delete[] edges;
    // Without a context (a program-wide mesh at exit) the GL objects died
    // with theirs; with one, objects exist only where createBuffers filled
    // the entry points.
    if (!hasCurrentGLContext())
        return;
    if (vertexBuffer != 0)
        glDeleteBuffersARB(1, &vertexBuffer);
    if (indexBuffer != 0)
        glDeleteBuffersARB(1, &indexBuffer);
    if (vertexArray != 0)
        glDeleteVertexArrays(1, &vertexArray);
}

bool Mesh::addArrayBinding(int32_t component, int32_t target)
{
    if (component < 0 || component >= numVertexComponents)
        return false;
    const bool fixedArray = target >= targetVertexArray && target <= targetColorArray;
    const bool texCoordArray = target >= targetTexCoordUnit0 && target <= targetTexCoordUnit7;
    if (!fixedArray && !texCoordArray)
        return false;
    bindings.push_back({ component, target });
    return true;
}

void Mesh::createBuffers()
{
    if (!prepareGLCall("mesh", "Mesh::createBuffers"))
        return;
    if (vertexBuffer == 0)
        glGenBuffersARB(1, &vertexBuffer);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    glBufferDataARB(GL_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(numVertices) * sizeof(Vertex), vertices,
                    GL_STREAM_DRAW_ARB);

    // Only the indices reach GL; the face normals stay behind.
    std::vector<GLuint> indices(static_cast<size_t>(numFaces) * 3);
    for (int32_t i = 0; i < numFaces; i++)
        for (int k = 0; k < 3; k++)
            indices[static_cast<size_t>(i) * 3 + k] = static_cast<GLuint>(faces[i].index[k]);
    if (indexBuffer == 0)
        glGenBuffersARB(1, &indexBuffer);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
    glBufferDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, static_cast<GLsizeiptrARB>(indices.size()) * sizeof(GLuint),
                    indices.data(), GL_STATIC_DRAW_ARB);

    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
}

void Mesh::render()
{
    if (!prepareGLCall("mesh", "Mesh::render"))
        return;
    // Without buffers the array pointers would be offsets into client memory
    // address 0. A mesh made before its context (a model read before the
    // window) needs createBuffers once one exists; the first draw of any
    // such mesh says so.
    if (vertexBuffer == 0 || indexBuffer == 0) {
        static std::atomic<bool> told(false);
        if (!told.exchange(true))
            reportMessage(MessageLevel::error, "mesh",
                          "Mesh::render: mesh \"%s\" has no buffers; call Mesh::createBuffers once a GL context is current",
                          name.c_str());
        return;
    }
    if (isCoreProfileContext()) {
        renderWithAttributes();
        return;
    }

    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    for (const ArrayBinding& binding : bindings) {
        const GLvoid* offset = bufferOffset(vertexComponentOffset[binding.component]);
        switch (binding.target) {
        case targetVertexArray:
            glEnableClientState(GL_VERTEX_ARRAY);
            glVertexPointer(4, GL_FLOAT, vertexStride, offset);
            break;
        case targetNormalArray:
            glEnableClientState(GL_NORMAL_ARRAY);
            glNormalPointer(GL_FLOAT, vertexStride, offset);
            break;
        case targetColorArray:
            glEnableClientState(GL_COLOR_ARRAY);
            glColorPointer(4, GL_FLOAT, vertexStride, offset);
            break;
        default:
            glClientActiveTextureARB(GL_TEXTURE0_ARB + binding.target - targetTexCoordUnit0);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY);
            glTexCoordPointer(binding.component == componentTex ? 2 : 3, GL_FLOAT, vertexStride, offset);
            break;
        }
    }
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, indexBuffer);
    material.apply();
    glDrawElements(GL_TRIANGLES, 3 * numFaces, GL_UNSIGNED_INT, bufferOffset(0));
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    glPopClientAttrib();
}

void Mesh::renderWithAttributes()
{
    GLint program = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    if (program == 0)
        return;
    GLint locations[numVertexComponents];
    for (int i = 0; i < numVertexComponents; i++)
        locations[i] = glGetAttribLocation(static_cast<GLuint>(program), vertexAttributeNames[i]);
    const bool colors = std::any_of(bindings.begin(), bindings.end(),
                                    [](const ArrayBinding& b) { return b.component == componentColor; });

    GLint previousArray = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &previousArray);
    if (vertexArray == 0 || colors != vertexArrayColors
        || !std::equal(locations, locations + numVertexComponents, vertexArrayLocations)) {
        // A fresh object rather than the old one changed: it starts with
        // every array disabled.
        if (vertexArray != 0)
            glDeleteVertexArrays(1, &vertexArray);
        glGenVertexArrays(1, &vertexArray);
        glBindVertexArray(vertexArray);
        GLint previousBuffer = 0;
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &previousBuffer);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer);
        for (int i = 0; i < numVertexComponents; i++) {
            if (locations[i] < 0 || (i == componentColor && !colors))
                continue;
            const GLuint location = static_cast<GLuint>(locations[i]);
            glEnableVertexAttribArray(location);
            glVertexAttribPointer(location, attributeSizes[i], GL_FLOAT, GL_FALSE, vertexStride,
                                  bufferOffset(vertexComponentOffset[i]));
        }
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(previousBuffer));
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer);
        std::copy(locations, locations + numVertexComponents, vertexArrayLocations);
        vertexArrayColors = colors;
    } else {
        glBindVertexArray(vertexArray);
    }
    material.apply();
    glDrawElements(GL_TRIANGLES, 3 * numFaces, GL_UNSIGNED_INT, bufferOffset(0));
    glBindVertexArray(static_cast<GLuint>(previousArray));
}

void Mesh::buildEdges()
{
    delete[] edges;
    numEdges = 0;
    edgeCapacity = 3 * numFaces;
    edges = new Edge[edgeCapacity];

    size_t slots = slotsPerLine;
    while (slots < 2 * static_cast<size_t>(edgeCapacity))
        slots *= 2;
    edgeSlots.reset(new int32_t[slots]);
    edgeSlotMask = slots - 1;
    // A large mesh's tables are fresh blocks of tens of megabytes, written
    // all over at once: a page fault per 2 MB instead of per 4 KB.
    demokit::internal::adviseLargeBlock(edges, sizeof(Edge) * static_cast<size_t>(edgeCapacity));
    demokit::internal::adviseLargeBlock(edgeSlots.get(), sizeof(int32_t) * slots);
    std::fill_n(edgeSlots.get(), slots, -1);

    for (int32_t i = 0; i < numFaces; i++)
        for (int j = 0; j < 3; j++)
            addEdge(faces[i].index[j], faces[i].index[(j + 1) % 3], i);
}

// An edge lives in the line of its smaller vertex while that line has room,
// otherwise along the probe sequence of its fully mixed pair. Lines follow
// the vertex numbers, four vertices to a line, and faces mostly run through
// their vertices in order, so a large mesh meets the lines in order instead
// of missing the cache on nearly every edge. The mixed second stage keeps
// the work per edge bounded when many edges share a line: around a vertex
// shared by many faces (the centre of a fan) or for numbers that wrap onto
// the same lines. Slots are never emptied, so a line with a free slot proves
// that an edge not in it does not exist.
int32_t* Mesh::findEdgeSlot(int32_t a, int32_t b)
{
    const uint32_t lo = static_cast<uint32_t>(std::min(a, b));
    const uint32_t hi = static_cast<uint32_t>(std::max(a, b));
    const uint64_t pair = demokit::internal::mixBits((static_cast<uint64_t>(hi) << 32) | lo);
    const size_t mask = edgeSlotMask;

    const size_t line = ((lo >> 2) * slotsPerLine) & mask;
    for (size_t k = 0; k < slotsPerLine; k++) {
        int32_t& entry = edgeSlots[line + ((pair + k) & (slotsPerLine - 1))];
        if (entry < 0 || joins(edges[entry], a, b))
            return &entry;
    }
    for (size_t slot = (pair >> 32) & mask;; slot = (slot + 1) & mask) {
        int32_t& entry = edgeSlots[slot];
        if (entry < 0 || joins(edges[entry], a, b))
            return &entry;
    }
}

bool Mesh::addEdge(int32_t a, int32_t b, int32_t face)
{
    if (edges == nullptr)
        return false;
    // Each unordered pair has one entry at most, so the one found is the
    // first a scan from the front would meet.
    int32_t* slot = findEdgeSlot(a, b);
    if (*slot >= 0) {
        Edge& e = edges[*slot];
        e.face1 = (e.from == a && e.to == b) ? face : (face | edgeReversed);
        return true;
    }
    if (numEdges == edgeCapacity)
        return false;
    edges[numEdges] = { a, b, face, -1 };
    *slot = numEdges;
    numEdges++;
    return true;
}
