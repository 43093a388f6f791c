// The frame along the texture coordinates: t along +u, b along +v, both unit
// and at right angles to n, whatever frame a mesh came with.

#include "TestMeshes.h"

#include "mesh/ShapeGenerators.h"
#include "mesh/TexCoordFrame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

vec3 position(const Vertex& v)
{
    return vec3(v.pos.x, v.pos.y, v.pos.z);
}

// A face's own derivatives dp/du and dp/dv, or false without texture area.
bool faceDerivatives(const Mesh& mesh, const Face& face, vec3& du, vec3& dv)
{
    const Vertex& a = mesh.vertices[face.index[0]];
    const Vertex& b = mesh.vertices[face.index[1]];
    const Vertex& c = mesh.vertices[face.index[2]];
    const double u1 = b.tex.x - a.tex.x, v1 = b.tex.y - a.tex.y, u2 = c.tex.x - a.tex.x, v2 = c.tex.y - a.tex.y;
    const double det = u1 * v2 - u2 * v1;
    // A face that wraps round the texture (where a closed grid joins its
    // last column to its first) shows the whole map backwards: no frame can
    // follow it.
    const double span = std::max({ std::fabs(u1), std::fabs(u2), std::fabs(v1), std::fabs(v2),
                                   std::fabs(u1 - u2), std::fabs(v1 - v2) });
    if (std::fabs(det) < 1e-12 || span > 0.5)
        return false;
    const vec3 e1 = position(b) - position(a), e2 = position(c) - position(a);
    du = (e1 * static_cast<float>(v2) - e2 * static_cast<float>(v1)) * static_cast<float>(1 / det);
    dv = (e2 * static_cast<float>(u1) - e1 * static_cast<float>(u2)) * static_cast<float>(1 / det);
    return du.length() > 1e-6f && dv.length() > 1e-6f;
}

// Every vertex's frame is orthonormal with n kept, and at every corner of a
// face with area t leans along the face's +u and b along its +v (within
// the curvature of a coarse mesh: the cosine above 0.5).
void expectAlongTexCoords(const Mesh& mesh, const std::vector<vec3>& normalsBefore)
{
    for (int32_t i = 0; i < mesh.numVertices; i++) {
        const Vertex& v = mesh.vertices[i];
        SCOPED_TRACE("vertex " + std::to_string(i));
        EXPECT_NEAR(v.t.length(), 1, 1e-4);
        EXPECT_NEAR(v.b.length(), 1, 1e-4);
        EXPECT_NEAR(v.t & v.b, 0, 1e-4);
        EXPECT_NEAR(v.t & v.n, 0, 1e-4);
        EXPECT_NEAR(v.b & v.n, 0, 1e-4);
        EXPECT_EQ(v.n.x, normalsBefore[i].x);
        EXPECT_EQ(v.n.y, normalsBefore[i].y);
        EXPECT_EQ(v.n.z, normalsBefore[i].z);
    }
    int checked = 0;
    for (int32_t f = 0; f < mesh.numFaces; f++) {
        vec3 du, dv;
        if (!faceDerivatives(mesh, mesh.faces[f], du, dv))
            continue;
        du.normalize();
        dv.normalize();
        for (int k = 0; k < 3; k++) {
            const Vertex& v = mesh.vertices[mesh.faces[f].index[k]];
            EXPECT_GT(v.t & du, 0.5f) << "face " << f << " corner " << k;
            EXPECT_GT(v.b & dv, 0.5f) << "face " << f << " corner " << k;
        }
        checked++;
    }
    EXPECT_GT(checked, mesh.numFaces / 2);
}

std::vector<vec3> normalsOf(const Mesh& mesh)
{
    std::vector<vec3> normals;
    for (int32_t i = 0; i < mesh.numVertices; i++)
        normals.push_back(mesh.vertices[i].n);
    return normals;
}

// Whether the mesh's own frame already follows the texture coordinates.
bool framesAlongTexCoords(const Mesh& mesh)
{
    for (int32_t f = 0; f < mesh.numFaces; f++) {
        vec3 du, dv;
        if (!faceDerivatives(mesh, mesh.faces[f], du, dv))
            continue;
        const Vertex& v = mesh.vertices[mesh.faces[f].index[0]];
        vec3 t = v.t, b = v.b;
        t.normalize();
        b.normalize();
        du.normalize();
        dv.normalize();
        if ((t & du) < 0.5f || (b & dv) < 0.5f)
            return false;
    }
    return true;
}

const vec2 kProfile[] = { { -1.0f, 0.35f }, { -0.2f, 0.7f }, { 0.3f, 0.35f }, { 1.0f, 0.55f } };
const float kProfileS[] = { 0.0f, 0.3f, 0.6f, 1.0f };
const vec3 kPath[] = { { 0, -1, 0 }, { 0, 0, 0 }, { 0, 1, 0 } };

// A round profile of count points.
std::vector<vec2> circle(int count)
{
    std::vector<vec2> points;
    for (int i = 0; i < count; i++) {
        const float a = 6.2831853f * i / count;
        points.push_back(vec2(0.5f * std::cos(a), 0.5f * std::sin(a)));
    }
    return points;
}

} // namespace

TEST(TexCoordFrame, EveryGeneratorComesOutAlongItsTextureCoordinates)
{
    const struct {
        const char* name;
        std::function<Mesh*()> make;
    } cases[] = {
        { "torus", [] { return makeTorus(0.35f, 0.85f, 32, 16); } },
        { "spindle", [] { return makeSpindle(0.7f, 1.1f, 24, 32, 0.5f); } },
        { "lathe", [] { return makeLathe(kProfile, kProfileS, 4, 24); } },
        { "sweep", [] { return makeSweep(kPath, 3, circle(16).data(), 16, vec2(0, 0), vec3(0, 0, 1)); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Mesh> mesh(c.make());
        ASSERT_TRUE(mesh);
        // The generators' own frames are the reason for the conversion.
        EXPECT_FALSE(framesAlongTexCoords(*mesh));
        const std::vector<vec3> normals = normalsOf(*mesh);
        alignFrameWithTexCoords(*mesh);
        expectAlongTexCoords(*mesh, normals);
        EXPECT_TRUE(allFinite(*mesh));
    }
}

// A square in the z = 0 plane facing +z, with the texture laid on it as
// given: b = n x t for a plain mapping, its opposite for a mirrored one.
TEST(TexCoordFrame, Handedness)
{
    const struct {
        const char* name;
        vec2 tex[4];  // at (0,0), (1,0), (1,1), (0,1)
        vec3 t, b;
    } cases[] = {
        { "plain", { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } }, vec3(1, 0, 0), vec3(0, 1, 0) },
        { "u mirrored", { { 1, 0 }, { 0, 0 }, { 0, 1 }, { 1, 1 } }, vec3(-1, 0, 0), vec3(0, 1, 0) },
        { "v mirrored", { { 0, 1 }, { 1, 1 }, { 1, 0 }, { 0, 0 } }, vec3(1, 0, 0), vec3(0, -1, 0) },
        { "quarter turn", { { 0, 1 }, { 0, 0 }, { 1, 0 }, { 1, 1 } }, vec3(0, 1, 0), vec3(-1, 0, 0) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const vec3 corners[4] = { { 0, 0, 0 }, { 1, 0, 0 }, { 1, 1, 0 }, { 0, 1, 0 } };
        std::vector<Vertex> vertices;
        for (int i = 0; i < 4; i++) {
            vertices.push_back(makeVertex(corners[i], c.tex[i]));
            vertices.back().n = vec3(0, 0, 1);
        }
        std::unique_ptr<Mesh> mesh(meshOf(vertices, { plainFace(0, 1, 2), plainFace(0, 2, 3) }));
        alignFrameWithTexCoords(*mesh);
        for (int i = 0; i < 4; i++) {
            const Vertex& v = mesh->vertices[i];
            EXPECT_NEAR((v.t - c.t).length(), 0, 1e-5) << i;
            EXPECT_NEAR((v.b - c.b).length(), 0, 1e-5) << i;
        }
        EXPECT_TRUE(allFinite(*mesh));
    }
}

// Faces without texture area or without area in space give no direction;
// a vertex left with none still gets a unit frame around its normal, and a
// face naming a vertex outside the array is passed over.
TEST(TexCoordFrame, VerticesWithoutDirectionGetAFrameAroundTheirNormal)
{
    const struct {
        const char* name;
        vec3 p[3];
        vec2 tex[3];
        int32_t lastIndex;
    } cases[] = {
        { "one texture coordinate", { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, { { 0.5f, 0.5f }, { 0.5f, 0.5f }, { 0.5f, 0.5f } }, 2 },
        { "texture along a line", { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, { { 0, 0 }, { 1, 1 }, { 2, 2 } }, 2 },
        { "one point in space", { { 1, 1, 1 }, { 1, 1, 1 }, { 1, 1, 1 } }, { { 0, 0 }, { 1, 0 }, { 0, 1 } }, 2 },
        { "index outside", { { 0, 0, 0 }, { 1, 0, 0 }, { 0, 1, 0 } }, { { 0, 0 }, { 1, 0 }, { 0, 1 } }, 3 },
    };
    for (const vec3& normal : { vec3(0, 0, 1), vec3(1, 0, 0), vec3(0, -1, 0), vec3(0.6f, 0, 0.8f) })
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<Vertex> vertices;
            for (int i = 0; i < 3; i++) {
                vertices.push_back(makeVertex(c.p[i], c.tex[i]));
                vertices.back().n = normal;
            }
            std::unique_ptr<Mesh> mesh(meshOf(vertices, { plainFace(0, 1, c.lastIndex) }));
            alignFrameWithTexCoords(*mesh);
            for (int i = 0; i < 3; i++) {
                const Vertex& v = mesh->vertices[i];
                EXPECT_NEAR(v.t.length(), 1, 1e-5);
                EXPECT_NEAR(v.b.length(), 1, 1e-5);
                EXPECT_NEAR(v.t & v.n, 0, 1e-5);
                EXPECT_NEAR(v.b & v.n, 0, 1e-5);
                EXPECT_NEAR(v.t & v.b, 0, 1e-5);
            }
        }
}
