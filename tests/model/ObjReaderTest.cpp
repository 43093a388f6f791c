// The OBJ reader on fixtures written here: vertices shared by their index
// triples, concave polygons, relative indices, smoothing groups, the tangent
// convention, materials from several libraries, missing files, skipped
// points and lines, and a table of damaged files. No GL context: the maps
// keep their resolved names without being loaded.

#include "files/Path.h"
#include "model/Model.h"
#include "tests/model/ObjFixtures.h"
#include "tests/support/TempDir.h"
#include "tests/texture/TextureReadback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>

namespace {

// Puts small OBJ and MTL texts into a temporary folder, reads them back and checks the resulting
// meshes, materials and images together with what the reader printed to stderr. The scene tests go
// from a fixture or an inline text through load to a SceneNode, whose children supply the meshes.
// The later tests go through readLogged and look at the Model itself, where materials point to
// textures and those to images and samplers. An unknown fixture name records a failure and gives
// an empty path, so the load that follows fails too.
std::string writeFixture(const TempDir& dir, const std::string& name)
{
    for (const ObjFixture& fixture : objFixtures())
        if (fixture.name == name) {
            for (const auto& file : fixture.files)
                dir.write(name + "/" + file.first, file.second);
            return dir.file(name + "/" + fixture.model);
        }
    ADD_FAILURE() << "no fixture " << name;
    return "";
}

// Takes only the root's direct children, in their order, which is what lets the tests say
// meshes[0] or meshes[1]. The pointers are borrowed from the scene, so the Loaded that holds the
// root has to stay alive while they are used.
std::vector<const Mesh*> meshesOf(SceneNode* root)
{
    std::vector<const Mesh*> meshes;
    for (const SceneLink* link : root->children)
        meshes.push_back(link->node->mesh);
    return meshes;
}

// Drops w without dividing by it, so it suits positions whose w is 1.
vec3 xyz(const vec4& p)
{
    return vec3(p.x, p.y, p.z);
}

// The tolerance is absolute and applies to each component, which fits the small coordinates and
// unit vectors used here. A mismatch doesn't end the test, so "what" has to tell one failing
// corner or mesh from another.
void expectNear(const vec3& got, const vec3& want, const std::string& what)
{
    EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// A null root means that the load failed; messages then holds the reason. On success messages
// holds the warnings, and is empty when there were none.
struct Loaded {
    std::unique_ptr<SceneNode> root;
    std::string messages;
};

Loaded load(const std::string& path)
{
    // GoogleTest allows one stderr capture at a time, so each start needs its matching
    // GetCapturedStderr before the next load. Nothing between the two may leave the function
    // early.
    testing::internal::CaptureStderr();
    Loaded loaded;
    loaded.root.reset(loadModel(path.c_str()));
    loaded.messages = testing::internal::GetCapturedStderr();
    return loaded;
}

TEST(ObjReader, AnIndexTripleUsedTwiceGivesOneVertex)
{
    TempDir dir;
    Loaded model = load(writeFixture(dir, "ngons"));
    ASSERT_NE(model.root, nullptr) << model.messages;
    const std::vector<const Mesh*> meshes = meshesOf(model.root.get());
    ASSERT_EQ(meshes.size(), 1u);
    // A polygon of n corners cut into triangles has n - 2 faces and 2n - 3 edges. The sums fit six
    // corners and five: 4 + 3 faces, 9 + 7 edges and 6 + 5 = 11 vertices. A corner stored again
    // for each triangle that uses it would give 7 * 3 = 21 vertices.
    EXPECT_EQ(meshes[0]->numVertices, 11);
    EXPECT_EQ(meshes[0]->numFaces, 4 + 3);
    EXPECT_EQ(meshes[0]->numEdges, 9 + 7);
    EXPECT_EQ(model.messages, "");
}

// Twice the signed area of the triangle a b c seen along axis (0 = x).
float signedArea(const vec3& a, const vec3& b, const vec3& c, int axis)
{
    // The two other axes are taken in cyclic order, so a positive result means counter-clockwise
    // about the positive axis whichever axis is chosen. Axis 2 gives u = x and v = y; axis 1 gives
    // u = z and v = x, not x and z, which would turn the sign round.
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    return (b[u] - a[u]) * (c[v] - a[v]) - (b[v] - a[v]) * (c[u] - a[u]);
}

// Even-odd test: a ray from p towards growing u crosses the outline an odd number of times when p
// is inside. It works for concave outlines and for either direction of the corners, which the comb
// and the arrow need.
bool insidePolygon(const std::vector<vec3>& polygon, const vec3& p, int axis)
{
    const int u = (axis + 1) % 3, v = (axis + 2) % 3;
    bool inside = false;
    // j trails i by one and starts at the last corner, so the closing edge from the last corner to
    // the first is tested as well.
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const vec3 &a = polygon[i], &b = polygon[j];
        // The strict comparison on both ends counts a corner lying exactly at p's height for one
        // of its two edges, not for both. It also passes over edges level with p, so the division
        // by b[v] - a[v] never meets zero.
        if ((a[v] > p[v]) != (b[v] > p[v]) && p[u] < (b[u] - a[u]) * (p[v] - a[v]) / (b[v] - a[v]) + a[u])
            inside = !inside;
    }
    return inside;
}

TEST(ObjReader, ConcavePolygonsAreCutIntoTrianglesInsideThem)
{
    TempDir dir;
    Loaded model = load(writeFixture(dir, "concave"));
    ASSERT_NE(model.root, nullptr) << model.messages;
    const Mesh& mesh = *meshesOf(model.root.get())[0];
    // The arrow (seen along z) and the comb (seen along y), in file order.
    const std::vector<vec3> arrow = { { 2, 1, 0 }, { 0, 4, 0 }, { 0, 0, 0 }, { 4, 0, 0 }, { 4, 4, 0 } };
    const std::vector<vec3> comb = { { 0, 0, 4 }, { 4, 0, 4 }, { 4, 0, 7 }, { 3, 0, 7 }, { 3, 0, 5 },
                                     { 2, 0, 5 }, { 2, 0, 7 }, { 1, 0, 7 }, { 1, 0, 5 }, { 0, 0, 5 } };
    const std::vector<vec3>* polygons[2] = { &arrow, &comb };
    const int axes[2] = { 2, 1 };
    // The arrow is a 4 by 4 square less the notch between (0, 4), (4, 4) and (2, 1): 4 * 3 / 2 = 6
    // taken from 16. The comb is a strip of 4 by 1 with two teeth of 1 by 2, so 4 + 2 * 2 = 8.
    const float areas[2] = { 16 - 6, 4 + 2 * 2 };
    // Five corners give 3 triangles and ten give 8. The loop below tells the polygons apart by f <
    // 3, so it depends on this count and on the triangles keeping the order of the file's faces.
    ASSERT_EQ(mesh.numFaces, 3 + 8);
    float total[2] = { 0, 0 };
    for (int32_t f = 0; f < mesh.numFaces; f++) {
        const vec3 a = xyz(mesh.vertices[mesh.faces[f].index[0]].pos);
        const vec3 b = xyz(mesh.vertices[mesh.faces[f].index[1]].pos);
        const vec3 c = xyz(mesh.vertices[mesh.faces[f].index[2]].pos);
        const int which = f < 3 ? 0 : 1;
        const float area = signedArea(a, b, c, axes[which]);
        // Every triangle turns as its polygon does (the arrow counter-
        // clockwise about +z, the comb as its corners run, clockwise
        // about +y), has an area and lies inside.
        EXPECT_GT(which == 0 ? area : -area, 0) << "face " << f;
        total[which] += std::fabs(area) / 2;
        const vec3 centre = (a + b + c) * (1.0f / 3);
        EXPECT_TRUE(insidePolygon(*polygons[which], centre, axes[which])) << "face " << f;
    }
    // The centre test alone would accept a triangle that pokes over the outline or covers part of
    // another. Comparing the sum as well shows a gap or a part covered twice. The areas were added
    // without sign because the comb's are negative along +y.
    EXPECT_FLOAT_EQ(total[0], areas[0]);
    EXPECT_FLOAT_EQ(total[1], areas[1]);
    // Made flat normals: the arrow faces +z, the comb -y.
    for (int32_t f = 0; f < mesh.numFaces; f++)
        expectNear(mesh.vertices[mesh.faces[f].index[0]].n, f < 3 ? vec3(0, 0, 1) : vec3(0, -1, 0), "normal");
}

TEST(ObjReader, RelativeIndicesCountBackFromTheLastVertex)
{
    TempDir dir;
    Loaded model = load(writeFixture(dir, "relative"));
    ASSERT_NE(model.root, nullptr) << model.messages;
    const std::vector<const Mesh*> meshes = meshesOf(model.root.get());
    ASSERT_EQ(meshes.size(), 2u);
    EXPECT_EQ(meshes[0]->name, "first");
    EXPECT_EQ(meshes[1]->name, "second");
    EXPECT_EQ(meshes[0]->numFaces, 2);
    // -7 -6 -1 in the second object: the first object's first two
    // vertices and the second's last.
    ASSERT_EQ(meshes[1]->numFaces, 2);
    const Mesh& second = *meshes[1];
    // Relative indices count over the whole file and not from the start of an object. With 7
    // positions read, -7 is the first, -6 the second and -1 the seventh, so the second object's
    // last triangle mixes corners of both objects. The table also fixes the order of corners
    // within each triangle.
    const vec3 want[2][3] = { { vec3(5, 0, 0), vec3(6, 0, 0), vec3(6, 1, 2) },
                              { vec3(0, 0, 0), vec3(1, 0, 0), vec3(6, 1, 2) } };
    for (int f = 0; f < 2; f++)
        for (int k = 0; k < 3; k++)
            expectNear(xyz(second.vertices[second.faces[f].index[k]].pos), want[f][k], "corner");
    const Mesh& first = *meshes[0];
    for (int32_t i = 0; i < first.numVertices; i++) {
        const Vertex& v = first.vertices[i];
        // The expected texture coordinate of each vertex is its own x and y, so a texture index
        // resolved to the wrong entry shows up here even when the position is right.
        EXPECT_FLOAT_EQ(v.tex.x, v.pos.x) << i;
        EXPECT_FLOAT_EQ(v.tex.y, v.pos.y) << i;
    }
}

TEST(ObjReader, SmoothingGroupsShareNormalsAndFlatFacesKeepTheirOwn)
{
    TempDir dir;
    Loaded model = load(writeFixture(dir, "smoothing"));
    ASSERT_NE(model.root, nullptr) << model.messages;
    const Mesh& mesh = *meshesOf(model.root.get())[0];
    ASSERT_EQ(mesh.numFaces, 12);
    // Two unit normals at right angles add up to a vector of length sqrt(2). Scaled back to unit
    // length, (0, -1, 0) and (1, 0, 0) give (h, -h, 0) with h about 0.7071.
    const float h = std::sqrt(0.5f);
    for (int32_t f = 0; f < mesh.numFaces; f++) {
        const Face& face = mesh.faces[f];
        for (int k = 0; k < 3; k++) {
            const Vertex& v = mesh.vertices[face.index[k]];
            const std::string where = "face " + std::to_string(f) + " at " + std::to_string(v.pos.x) + " "
                                    + std::to_string(v.pos.y) + " " + std::to_string(v.pos.z);
            // The branches go by triangle number: 0 to 3 are flat, 4 to 9 belong to group 1 and 10
            // to 11 to group 2. They hold only while the mesh keeps the triangles in file order.
            if (f < 4) {
                // Bottom and top, flat: exactly their face's normal.
                expectNear(v.n, face.n, where);
            } else if (f >= 10) {
                // Alone in group 2: the x = 0 side's own normal.
                expectNear(v.n, vec3(-1, 0, 0), where);
            } else {
                // Group 1 runs around y = 0, x = 1 and y = 1: corners on two
                // of its sides take the mean of both.
                const bool onY0 = v.pos.y == 0, onX1 = v.pos.x == 1, onY1 = v.pos.y == 1;
                vec3 want(0, 0, 0);
                // Corners on two sides have to be tested before the single sides, or (1, 0, z)
                // would be taken for a plain y = 0 corner. A corner at x = 0 and y = 0 rightly
                // falls through to (0, -1, 0): the x = 0 side is in the other group and adds
                // nothing to it.
                if (onY0 && onX1)
                    want = vec3(h, -h, 0);
                else if (onY1 && onX1)
                    want = vec3(h, h, 0);
                else if (onY0)
                    want = vec3(0, -1, 0);
                else if (onY1)
                    want = vec3(0, 1, 0);
                else
                    want = vec3(1, 0, 0);
                expectNear(v.n, want, where);
            }
        }
    }
    // A flat triangle's corners are vertices of its own (bottom and top
    // make 4 triangles); group 1 has the 8 positions its three sides touch,
    // group 2 its 4.
    EXPECT_EQ(mesh.numVertices, 4 * 3 + 8 + 4);
}

// t along growing u, b along growing v, both at right angles to n, for a
// mapping as drawn and a mirrored one (u falling along x).
TEST(ObjReader, TangentsFollowUAndBinormalsFollowV)
{
    TempDir dir;
    const std::string path = dir.write("frame.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                                    "v 3 0 0\nv 4 0 0\nv 4 1 0\nv 3 1 0\n"
                                                    "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nvn 0 0 1\n"
                                                    "o plain\nf 1/1/1 2/2/1 3/3/1 4/4/1\n"
                                                    "o mirrored\nf 5/2/1 6/1/1 7/4/1 8/3/1\n");
    Loaded model = load(path);
    ASSERT_NE(model.root, nullptr) << model.messages;
    const std::vector<const Mesh*> meshes = meshesOf(model.root.get());
    ASSERT_EQ(meshes.size(), 2u);
    // The mirrored quad pairs x = 3 with u = 1 and x = 4 with u = 0, so t points to -x while v
    // still grows with y. There n x t is (0, -1, 0) but b is expected as (0, 1, 0): a binormal
    // made from the cross product without its sign would fail.
    const vec3 wantT[2] = { vec3(1, 0, 0), vec3(-1, 0, 0) };
    for (int m = 0; m < 2; m++)
        for (int32_t i = 0; i < meshes[m]->numVertices; i++) {
            const Vertex& v = meshes[m]->vertices[i];
            expectNear(v.n, vec3(0, 0, 1), meshes[m]->name + " n");
            expectNear(v.t, wantT[m], meshes[m]->name + " t");
            expectNear(v.b, vec3(0, 1, 0), meshes[m]->name + " b");
        }
}

TEST(ObjReader, TangentsAreAccumulatedOverEveryFaceOfAVertex)
{
    // A tent of two faces with smooth normals: the ridge vertices' tangents
    // come from both faces and stand at right angles to the averaged normal.
    TempDir dir;
    // The left side rises from z = 0 at x = 0 to z = 1 at x = 1, and the right side falls again to
    // z = 0 at x = 2. Both quads name 2/2 and 5/5, the two ridge corners.
    const std::string path = dir.write("tent.obj", "v 0 0 0\nv 1 0 1\nv 2 0 0\nv 0 1 0\nv 1 1 1\nv 2 1 0\n"
                                                   "vt 0 0\nvt 0.5 0\nvt 1 0\nvt 0 1\nvt 0.5 1\nvt 1 1\n"
                                                   "s 1\nf 1/1 2/2 5/5 4/4\nf 2/2 3/3 6/6 5/5\n");
    Loaded model = load(path);
    ASSERT_NE(model.root, nullptr) << model.messages;
    const Mesh& mesh = *meshesOf(model.root.get())[0];
    // Six different index pairs in one smoothing group make six vertices. The ridge corners must
    // be shared between the two quads, since otherwise no vertex would have tangents from both to
    // accumulate.
    ASSERT_EQ(mesh.numVertices, 6);
    for (int32_t i = 0; i < mesh.numVertices; i++) {
        const Vertex& v = mesh.vertices[i];
        // Between two vectors & is the dot product, so zero means a right angle. The averaged
        // normal is not at right angles to either quad's own tangent, so the sum has to be
        // straightened against it and brought back to unit length.
        EXPECT_NEAR(v.t & v.n, 0, 1e-6f) << i;
        EXPECT_NEAR(v.b & v.n, 0, 1e-6f) << i;
        EXPECT_NEAR(v.t.length(), 1, 1e-6f) << i;
        EXPECT_GT(v.t.x, 0) << i;
        expectNear(v.b, vec3(0, 1, 0), "b");
        if (v.pos.x == 1) {
            // The sides' normals lean along (-1, 0, 1) and (1, 0, 1), and the x parts cancel to
            // leave +z. Their tangents, along (1, 0, 1) and (1, 0, -1), cancel in z in the same
            // way and leave +x. Taking one side only would leave a slant.
            expectNear(v.n, vec3(0, 0, 1), "ridge normal");
            expectNear(v.t, vec3(1, 0, 0), "ridge tangent");
        }
    }
}

std::string slot(const Material& material, int unit)
{
    return material.maps[unit].name;
}

TEST(ObjReader, MaterialsComeFromEveryLibraryWhereverItIsNamed)
{
    TempDir dir;
    Loaded model = load(writeFixture(dir, "materials"));
    ASSERT_NE(model.root, nullptr) << model.messages;
    const std::vector<const Mesh*> meshes = meshesOf(model.root.get());
    ASSERT_EQ(meshes.size(), 4u);
    const std::string folder = dir.file("materials");
    // One entry for each mesh, in the scene's order. A part that uses two materials is split into
    // two meshes, named as part/material. maps lists units 0 to 2, and an empty string stands for
    // a unit without a map.
    struct Want {
        const char* mesh;
        const char* material;
        vec4 color;
        const char* maps[3];
    } const wants[] = {
        { "left/red", "red", vec4(1, 0, 0, 1), { "red.png", "red-bump.png", "red-spec.png" } },
        { "left/glass", "glass", vec4(0.2f, 0.4f, 0.6f, 0.25f), { "", "glass-normal.png", "glass-shine.png" } },
        { "right/default", "", vec4(1, 1, 1, 1), { "", "", "" } },
        { "right/tinted", "tinted", vec4(0, 1, 0, 0.25f), { "", "tinted.png", "" } },
    };
    for (size_t i = 0; i < 4; i++) {
        const Mesh& mesh = *meshes[i];
        EXPECT_EQ(mesh.name, wants[i].mesh);
        EXPECT_EQ(mesh.material.name, wants[i].material);
        for (int k = 0; k < 4; k++)
            EXPECT_FLOAT_EQ(mesh.material.color[k], wants[i].color[k]) << wants[i].mesh << " " << k;
        for (int unit = 0; unit < 3; unit++) {
            // The library names its maps by bare file name, while the mesh has to carry them
            // joined to the folder. An empty entry must stay empty and not turn into the folder's
            // own name.
            const std::string want = *wants[i].maps[unit] ? buildFileName(folder, wants[i].maps[unit]) : "";
            EXPECT_EQ(slot(mesh.material, unit), want) << wants[i].mesh << " unit " << unit;
            EXPECT_EQ(mesh.material.maps[unit].unit, unit);
            EXPECT_EQ(mesh.material.maps[unit].texture, 0u);
        }
        for (int unit = 3; unit < numMaterialMaps; unit++)
            EXPECT_EQ(slot(mesh.material, unit), "");
    }
    // A material name that no library defines doesn't fail the load. The mesh gets the white
    // default without a name, as in the third entry above, and the name is reported.
    EXPECT_NE(model.messages.find("nothing-of-that-name"), std::string::npos) << model.messages;
}

TEST(ObjReader, AMissingLibraryIsNotedAndTheModelStillLoads)
{
    TempDir dir;
    const std::string path = writeFixture(dir, "missing");
    Loaded model = load(path);
    ASSERT_NE(model.root, nullptr) << model.messages;
    const Mesh& mesh = *meshesOf(model.root.get())[0];
    EXPECT_EQ(mesh.material.name, "painted");
    EXPECT_FLOAT_EQ(mesh.material.color.x, 0.5f);
    // The warning has to name both the library that was not found and the model that asked for it,
    // so that it can be traced when many models are loaded.
    EXPECT_NE(model.messages.find("absent.mtl"), std::string::npos) << model.messages;
    EXPECT_NE(model.messages.find(path), std::string::npos) << model.messages;
}

TEST(ObjReader, PointsAndLinesAreSkippedAndVertexColoursKept)
{
    TempDir dir;
    Loaded model = load(writeFixture(dir, "lines"));
    ASSERT_NE(model.root, nullptr) << model.messages;
    const Mesh& mesh = *meshesOf(model.root.get())[0];
    EXPECT_EQ(mesh.numFaces, 1);
    // Three vertices for one triangle: the skipped line and point add none to the mesh.
    EXPECT_EQ(mesh.numVertices, 3);
    EXPECT_NE(model.messages.find("1 lines and 1 points skipped"), std::string::npos) << model.messages;
    const vec4 colors[3] = { vec4(1, 0, 0, 1), vec4(0, 1, 0, 1), vec4(0, 0, 1, 1) };
    for (int k = 0; k < 3; k++) {
        const Vertex& v = mesh.vertices[mesh.faces[0].index[k]];
        for (int c = 0; c < 4; c++)
            EXPECT_FLOAT_EQ(v.color[c], colors[k][c]) << k;
    }
    bool colorArray = false;
    // Colours stored in the vertices are not enough; the mesh must also bind the colour component
    // to the colour array. One such binding among them all satisfies the test.
    for (const ArrayBinding& binding : mesh.bindings)
        colorArray |= binding.component == componentColor && binding.target == targetColorArray;
    EXPECT_TRUE(colorArray);
}

TEST(ObjReader, EveryVertexOfALoadedModelIsSound)
{
    TempDir dir;
    // Running over the whole list means a newly added fixture is checked here without further
    // work. Each one is written to a folder of its own name, so equal file names in two fixtures
    // don't collide.
    for (const ObjFixture& fixture : objFixtures()) {
        Loaded model = load(writeFixture(dir, fixture.name));
        ASSERT_NE(model.root, nullptr) << fixture.name << ": " << model.messages;
        for (const Mesh* mesh : meshesOf(model.root.get())) {
            // Built again from the vertices, so that the box stored in the mesh is compared with
            // one that doesn't come from the reader.
            BoundingBox box;
            for (int32_t i = 0; i < mesh->numVertices; i++) {
                const Vertex& v = mesh->vertices[i];
                for (float x : { v.pos.x, v.pos.y, v.pos.z, v.n.x, v.n.y, v.n.z, v.t.x, v.t.y, v.t.z, v.b.x, v.b.y,
                                 v.b.z, v.tex.x, v.tex.y })
                    EXPECT_TRUE(std::isfinite(x)) << fixture.name;
                EXPECT_NEAR(v.n.length(), 1, 1e-5f) << fixture.name;
                EXPECT_NEAR(v.t.length(), 1, 1e-5f) << fixture.name;
                // ^ is the cross product, so this is the triple product of the frame: 1 in size
                // when n, t and b are unit vectors at right angles. The sign is dropped because
                // mirrored mappings are valid: n = +z, t = -x, b = +y gives -1.
                EXPECT_NEAR(std::fabs((v.n ^ v.t) & v.b), 1, 1e-5f) << fixture.name;
                box.addVertex(xyz(v.pos));
            }
            expectNear(mesh->bbox.min, box.min, fixture.name + " box");
            expectNear(mesh->bbox.max, box.max, fixture.name + " box");
            EXPECT_GT(mesh->numEdges, 0) << fixture.name;
        }
    }
}

TEST(ObjReader, DamagedFilesGiveNullAndNameTheFile)
{
    // The space after \xfe ends the escape; without it the f would be read as another hex digit.
    // The text starts with a zero byte, so the table builds its string with an explicit length,
    // less the terminator, as a plain C string would end up empty.
    static const char binaryBytes[] = "\0\x01\x02\xff\xfe f 1 2 3\n";
    // "says" is a part of the expected message. The empty one of the binary case is found in any
    // text, so that case asks only for a null root and the file's name. 1e39 is beyond the largest
    // float, about 3.4e38, and so becomes infinite when read.
    struct Case {
        const char* name;
        std::string text;
        const char* says;
    } const cases[] = {
        { "empty", "", "no faces" },
        { "no faces", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", "no faces" },
        { "words", "hello there\nthis is not a model\n", "no faces" },
        { "index past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\n", "lacks" },
        { "relative index before the start", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -4 -2 -1\n", "lacks" },
        { "index zero", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 0 1 2\n", "lacks" },
        { "infinite position", "v 1e39 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n", "not finite" },
        { "only faces without area", "v 0 0 0\nv 1 0 0\nv 2 0 0\nf 1 2 3\n", "no face with an area" },
        { "binary", std::string(binaryBytes, sizeof binaryBytes - 1), "" },
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string path = dir.write(std::string(c.name) + ".obj", c.text);
        Loaded model = load(path);
        EXPECT_EQ(model.root, nullptr) << c.name;
        EXPECT_NE(model.messages.find(path), std::string::npos) << c.name << ": " << model.messages;
        EXPECT_NE(model.messages.find(c.says), std::string::npos) << c.name << ": " << model.messages;
    }
}

// Faces naming what the file lacks keep what they have; normals that
// cannot be used are made from the faces around them; faces of any
// number of corners are cut. Each repair says so in one warning.
TEST(ObjReader, RepairableFilesLoadWithAWarning)
{
    std::string circle;
    // 300 points in steps of 0.02 radians end at 5.98, short of the full turn of about 6.283, so
    // the outline doesn't run over itself. Its one face has 300 corners and must give 298
    // triangles.
    for (int i = 0; i < 300; i++)
        circle += "v " + std::to_string(std::cos(i * 0.02f)) + " " + std::to_string(std::sin(i * 0.02f)) + " 0\n";
    circle += "f";
    for (int i = 1; i <= 300; i++)
        circle += " " + std::to_string(i);
    // "faces" counts the triangles of the first mesh after the repair. The faces that are kept all
    // lie in the xy plane and turn counter-clockwise, so one check for a +z normal serves every
    // case.
    struct Case {
        const char* name;
        std::string text;
        int faces;
        const char* says; // part of a warning; empty: none
    } const cases[] = {
        { "texture index past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nf 1/1 2/2 3/1\n", 1, "texture coordinate the file lacks" },
        { "normal index past the end", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//2\n", 1, "1 normals" },
        { "zero normal", "v 0 0 0\nv 1 0 0\nv 0 1 0\nvn 0 0 0\nf 1//1 2//1 3//1\n", 1, "3 normals zero, not finite or missing" },
        { "one bad face among good ones", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\nf 1 2 9\n", 1, "1 faces name a vertex" },
        { "infinite position in one face", "v 1e39 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nf 1 2 3\nf 2 4 3\n", 1, "not finite" },
        { "300 corners", circle + "\n", 298, "" },
        { "an object without area beside one with", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 0 0\no good\nf 1 2 3\no flat\nf 1 2 4\n", 1,
          "part \"flat\" has no face with an area; it is left out" },
        // A cross product of infinity minus infinity: no normal, no face.
        { "a face too large for its normal", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1e30 1e30\nv 0 1e30 1e30\nf 1 2 3\nf 1 4 5\n", 1, "" },
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Puts the case's name on each failure in this round, also on those of the assertions
        // below that print no name of their own.
        SCOPED_TRACE(c.name);
        const std::string path = dir.write(std::string(c.name) + ".obj", c.text);
        Loaded model = load(path);
        ASSERT_NE(model.root, nullptr) << model.messages;
        // In the case with a flat object this is the part "good", since a part without any usable
        // face gives no mesh at all.
        const Mesh& mesh = *meshesOf(model.root.get())[0];
        EXPECT_EQ(mesh.numFaces, c.faces);
        for (int32_t i = 0; i < mesh.numVertices; i++) {
            EXPECT_NEAR(mesh.vertices[i].n.length(), 1, 1e-5f);
            EXPECT_NEAR(mesh.vertices[i].n.z, 1, 1e-5f) << "made from the face, which faces +z";
        }
        // Unlike in the table of damaged files, an empty text here is a demand of its own: the
        // load must print nothing. That covers the 300 corners and also the oversized face, which
        // is dropped without a message.
        if (*c.says) {
            EXPECT_NE(model.messages.find(c.says), std::string::npos) << model.messages;
            EXPECT_NE(model.messages.find(path), std::string::npos) << model.messages;
        } else {
            EXPECT_EQ(model.messages, "");
        }
    }
}

TEST(LoadModel, PicksTheReaderByExtensionInAnyCase)
{
    TempDir dir;
    const std::string text = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
    for (const char* name : { "a.obj", "b.OBJ", "c.Obj" }) {
        Loaded model = load(dir.write(name, text));
        EXPECT_NE(model.root, nullptr) << name << ": " << model.messages;
    }
    // The content is the same valid model as above, so the refusal can come only from the name.
    // For f.obj.bak the last extension counts, and e has none.
    for (const char* name : { "d.txt", "e", "f.obj.bak" }) {
        const std::string path = dir.write(name, text);
        Loaded model = load(path);
        EXPECT_EQ(model.root, nullptr) << name;
        EXPECT_NE(model.messages.find(path), std::string::npos) << model.messages;
        EXPECT_NE(model.messages.find("not a model file"), std::string::npos) << model.messages;
    }
    const std::string absent = dir.file("absent.obj");
    Loaded model = load(absent);
    EXPECT_EQ(model.root, nullptr);
    // Compared as a whole and not searched, so a second line or a different wording fails the
    // test.
    EXPECT_EQ(model.messages, absent + ": cannot open the model file\n");
    EXPECT_EQ(load("").root, nullptr);
}

TEST(LoadModel, BoundsGoThroughEveryLink)
{
    TempDir dir;
    Loaded model = load(dir.write("unit.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    ASSERT_NE(model.root, nullptr);
    BoundingBox box = getModelBounds(model.root.get());
    expectNear(box.min, vec3(0, 0, 0), "min");
    expectNear(box.max, vec3(1, 1, 0), "max");
    // Under two links: turned a quarter about z, then moved and scaled.
    SceneNode outer(nullptr);
    SceneNode* middle = new SceneNode(nullptr);
    // release() hands the node over, so model.root is null from here on and the tree under outer
    // holds the model.
    middle->addChild("model", model.root.release(), vec3(0, 0, 5), mat3::rotateZ(3.14159265f / 2));
    outer.addChild("middle", middle, vec3(10, 0, 0), mat3::scale(vec3(2, 2, 2)));
    box = getModelBounds(&outer);
    // The quarter turn takes (x, y) to (-y, x), so the box spans x from -1 to 0 and y from 0 to 1,
    // moved to z = 5. The outer link scales first and moves after: x becomes 2 * -1 + 10 = 8 up to
    // 10, y 0 to 2, and z 2 * 5 = 10. The inner offset is scaled too, the outer one is not.
    expectNear(box.min, vec3(8, 0, 10), "turned min");
    expectNear(box.max, vec3(10, 2, 10), "turned max");
    SceneNode empty(nullptr);
    box = getModelBounds(&empty);
    // Without any mesh the box comes back inverted, with min above max. Callers have to test for
    // that before they take max - min as a size.
    EXPECT_GT(box.min.x, box.max.x);
}

} // namespace

namespace {

// The counterpart of Loaded for the Model itself, before the check of scene nodes and meshes; a
// null model means that the read failed.
struct Read {
    std::unique_ptr<Model> model;
    std::string messages;
};

// Follows the same capture rule as load. Without the second argument the default options apply,
// which keep references inside the model's folder.
Read readLogged(const std::string& path, const ModelOptions& options = ModelOptions())
{
    testing::internal::CaptureStderr();
    Read read;
    read.model = readModel(path.c_str(), options);
    read.messages = testing::internal::GetCapturedStderr();
    return read;
}

} // namespace

// A model's references stay in its folder: a library or map that leaves
// it is left out with a warning naming the reference, unless the options
// allow parent folders. Paths print as written.
TEST(ObjReader, ReferencesOutsideTheModelsFolderAreLeftOut)
{
    TempDir dir;
    // This library and the picture below really exist one level above the model, so following ../
    // would succeed. If they are left out, it is because of where they lie and not because they
    // can't be opened.
    dir.write("outside.mtl", "newmtl red\nKd 1 0 0\n");
    writeUniformPicture(dir, "outside.png", 2, 2, { 0, 0, 255 });
    dir.write("models/inside.mtl", "newmtl blue\nKd 0 0 1\nmap_Kd ../outside.png\n");
    // "reference" is the path as the warning must print it, "line" the head of the OBJ file. In
    // the ../outside.png case the reference stands in inside.mtl and not in the line. No folder
    // "sub" is made, so sub/../inside.mtl must count as inside without it.
    struct Case {
        const char* reference;
        const char* line;
        bool inside;
    } const cases[] = {
        { "../outside.mtl", "mtllib ../outside.mtl\nusemtl red\n", false },
        { "sub/../../outside.mtl", "mtllib sub/../../outside.mtl\nusemtl red\n", false },
        { "/outside.mtl", "mtllib /outside.mtl\nusemtl red\n", false },
        { "C:/outside.mtl", "mtllib C:/outside.mtl\nusemtl red\n", false },
        { "../outside.png", "mtllib inside.mtl\nusemtl blue\n", false },
        { "sub/../inside.mtl", "mtllib sub/../inside.mtl\nusemtl blue\n", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference);
        const std::string path = dir.write("models/model.obj", std::string(c.line) + "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        const Read confined = readLogged(path);
        ASSERT_NE(confined.model, nullptr) << confined.messages;
        const std::string warning = std::string(c.reference) + " lies outside the model's folder";
        // Compares two bools: the warning has to be absent exactly when the reference stays
        // inside, so a needless warning fails as well as a lacking one.
        EXPECT_EQ(confined.messages.find(warning) == std::string::npos, c.inside) << confined.messages;
        if (std::string(c.reference) == "../outside.png") {
            EXPECT_TRUE(confined.model->images.empty());
            // The same file read again with parent folders allowed: the picture is now loaded
            // without a word, and its name keeps the ../ instead of the shortened path.
            ModelOptions trusted;
            trusted.allowParentFolders = true;
            const Read allowed = readLogged(path, trusted);
            ASSERT_NE(allowed.model, nullptr);
            EXPECT_EQ(allowed.messages, "");
            ASSERT_EQ(allowed.model->images.size(), 1u);
            EXPECT_EQ(allowed.model->images[0].name, dir.file("models/") + "../outside.png") << "as written";
        }
    }
}

// Maps named alike after their paths are resolved are one image, decoded
// once; each library is read once however often it is named.
TEST(ObjReader, MapsNamedAlikeAreOneImage)
{
    TempDir dir;
    writeUniformPicture(dir, "maps/stone.png", 2, 2, { 9, 9, 9 });
    // Four spellings of one picture: plain, with ./, through x/.. and with a backslash as the
    // separator. The folder maps/x does not exist, so the names have to be resolved as text before
    // they are compared.
    dir.write("lib.mtl", "newmtl a\nmap_Kd maps/stone.png\nmap_Ks ./maps/stone.png\n"
                         "newmtl b\nmap_Kd maps/x/../stone.png\nnorm maps\\stone.png\nmap_d maps/absent.png\n");
    const std::string path = dir.write("m.obj", "mtllib lib.mtl\nmtllib ./lib.mtl lib.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                                "o a\nusemtl a\nf 1 2 3\no b\nusemtl b\nf 1 2 3\n");
    const Read read = readLogged(path);
    ASSERT_NE(read.model, nullptr) << read.messages;
    EXPECT_EQ(read.model->images.size(), 1u);
    ASSERT_EQ(read.model->materials.size(), 2u);
    const ModelMaterial& b = read.model->materials[1];
    // Sharing goes further than the image: two materials that use the picture in the same way
    // point to the same texture entry.
    EXPECT_EQ(b.baseColorMap.texture, read.model->materials[0].baseColorMap.texture);
    EXPECT_TRUE(b.normalMap.isSet());
    EXPECT_FALSE(b.alphaMap.isSet());
    // The missing map named as the file names it.
    EXPECT_NE(read.messages.find(dir.file("") + "maps/absent.png cannot be read"), std::string::npos) << read.messages;
    // One line in all. The library is named three times, and reading it again would report the
    // absent map again.
    EXPECT_EQ(std::count(read.messages.begin(), read.messages.end(), '\n'), 1) << read.messages;
}

// An MTL material as the model keeps it: its colours, its alpha, each map
// with its options (-o and -s as a texture transform in glTF's texture
// space, -clamp as the sampler, -bm as the normal map's scale).
TEST(ObjReader, MtlMaterialsKeepTheirColoursMapsAndOptions)
{
    TempDir dir;
    for (const char* name : { "ka.png", "kd.png", "ks.png", "ns.png", "ke.png", "d.png", "bump.png", "norm.png" })
        writeUniformPicture(dir, name, 2, 2, { 90, 90, 90 });
    dir.write("m.mtl", "newmtl full\nKa 0.1 0.2 0.3\nKd 0.4 0.5 0.6\nKs 0.7 0.8 0.9\nNs 250\nKe 1 0.5 0.25\nd 0.5\n"
                       "map_Ka ka.png\nmap_Kd -s 2 4 1 -o 0.25 0.5 0 kd.png\nmap_Ks -clamp on ks.png\nmap_Ns ns.png\n"
                       "map_Ke ke.png\nmap_d d.png\nbump -bm 0.75 bump.png\n"
                       "newmtl normal\nTr 0.25\nnorm norm.png\nbump bump.png\n");
    const std::string path = dir.write("m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                                "o a\nusemtl full\nf 1 2 3\no b\nusemtl normal\nf 1 2 3\n");
    const Read read = readLogged(path);
    ASSERT_NE(read.model, nullptr) << read.messages;
    EXPECT_EQ(read.messages, "");
    ASSERT_EQ(read.model->materials.size(), 2u);
    const Model& model = *read.model;
    const ModelMaterial& m = model.materials[0];
    EXPECT_TRUE(m.specularGlossiness);
    EXPECT_FLOAT_EQ(m.ambientColor.y, 0.2f);
    EXPECT_FLOAT_EQ(m.baseColorFactor.z, 0.6f);
    EXPECT_FLOAT_EQ(m.baseColorFactor.w, 0.5f);
    EXPECT_FLOAT_EQ(m.specularColor.x, 0.7f);
    EXPECT_FLOAT_EQ(m.shininess, 250);
    EXPECT_FLOAT_EQ(m.emissiveFactor.z, 0.25f);
    EXPECT_EQ(m.alphaMode, AlphaMode::blend);
    // Follows a map to its file: the map's index into textures, that entry's index into images,
    // then the name. An unset map has no index to follow, so it is answered first.
    const auto file = [&](const MaterialMap& map) {
        if (!map.isSet())
            return std::string("none");
        return getFileName(model.images[static_cast<size_t>(model.textures[static_cast<size_t>(map.texture)].image)].name);
    };
    EXPECT_EQ(file(m.ambientMap), "ka.png");
    EXPECT_EQ(file(m.baseColorMap), "kd.png");
    EXPECT_EQ(file(m.specularMap), "ks.png");
    EXPECT_EQ(file(m.shininessMap), "ns.png");
    EXPECT_EQ(file(m.emissiveMap), "ke.png");
    EXPECT_EQ(file(m.alphaMap), "d.png");
    EXPECT_EQ(file(m.normalMap), "bump.png");
    EXPECT_FLOAT_EQ(m.normalMap.scale, 0.75f);
    // -s 2 4 -o 0.25 0.5 takes (u, v) to (2u + 0.25, 4v + 0.5) with v
    // upwards; the matrix to the map's texels says the same.
    ASSERT_TRUE(m.baseColorMap.hasTransform);
    // m is indexed by column first, so m[2] holds the shift. The point (0.3, 0.6) must come out as
    // (2 * 0.3 + 0.25, 4 * 0.6 + 0.5) = (0.85, 2.9).
    const mat3 t = getTextureMatrix(m.baseColorMap, nullptr);
    const vec2 uv(0.3f, 0.6f);
    EXPECT_NEAR(t.m[0][0] * uv.x + t.m[1][0] * uv.y + t.m[2][0], 2 * uv.x + 0.25f, 1e-5f);
    EXPECT_NEAR(t.m[0][1] * uv.x + t.m[1][1] * uv.y + t.m[2][1], 4 * uv.y + 0.5f, 1e-5f);
    const int clamp = model.textures[static_cast<size_t>(m.specularMap.texture)].sampler;
    ASSERT_GE(clamp, 0);
    EXPECT_EQ(model.samplers[static_cast<size_t>(clamp)].wrapS, static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    // -1 stands for a texture without a sampler of its own: the clamp option given for map_Ks must
    // not spread to map_Kd.
    EXPECT_EQ(model.textures[static_cast<size_t>(m.baseColorMap.texture)].sampler, -1);
    // norm is the normal map where both are given; Tr is 1 - d.
    EXPECT_EQ(file(model.materials[1].normalMap), "norm.png");
    EXPECT_FLOAT_EQ(model.materials[1].baseColorFactor.w, 0.75f);
}

// A bump map holds heights: the model gets the normal map they make, the
// normals leaning away from where the heights rise (x along +u, y along
// +v); a norm map is a normal map already and stays as it is.
TEST(ObjReader, BumpMapsBecomeNormalMaps)
{
    TempDir dir;
    // Given top row first: heights rising along u, and along v (the top
    // row highest).
    writePicture(dir, "along-u.png", 4, 4, 1, { 0, 85, 170, 255, 0, 85, 170, 255, 0, 85, 170, 255, 0, 85, 170, 255 });
    writePicture(dir, "along-v.png", 4, 4, 1, { 255, 255, 255, 255, 170, 170, 170, 170, 85, 85, 85, 85, 0, 0, 0, 0 });
    writeUniformPicture(dir, "normal.png", 4, 4, { 200, 100, 220 });
    dir.write("m.mtl", "newmtl u\nbump along-u.png\nnewmtl v\nmap_bump along-v.png\nnewmtl n\nnorm normal.png\n");
    const std::string path = dir.write("m.obj", "mtllib m.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n"
                                                "o a\nusemtl u\nf 1 2 3\no b\nusemtl v\nf 1 2 3\no c\nusemtl n\nf 1 2 3\n");
    const Read read = readLogged(path);
    ASSERT_NE(read.model, nullptr) << read.messages;
    const Model& model = *read.model;
    // Reads three components, while the height pictures were written with one, so it relies on the
    // reader having replaced them with the normal maps made from them.
    const auto texel = [&](int material, int x, int y) {
        const MaterialMap& map = model.materials[static_cast<size_t>(material)].normalMap;
        const Texture& image = *model.images[static_cast<size_t>(model.textures[static_cast<size_t>(map.texture)].image)].pixels;
        // Stored bottom row first.
        const unsigned char* p = image.getData() + (y * image.getWidth() + x) * image.getNumComponents();
        return std::array<int, 3>{ p[0], p[1], p[2] };
    };
    // One step of 85 / 255 towards the next texel: x = -(1/3) / sqrt(1 + 1/9).
    const int lean = static_cast<int>(std::lround((-1 / std::sqrt(10.0f) * 0.5f + 0.5f) * 255));
    const int up = static_cast<int>(std::lround((3 / std::sqrt(10.0f) * 0.5f + 0.5f) * 255));
    // The texels tested here and below have a next texel inside the picture; in the last column or
    // row the step would depend on how the edge is treated.
    EXPECT_EQ(texel(0, 0, 1), (std::array<int, 3>{ lean, 128, up }));
    EXPECT_EQ(texel(1, 1, 0), (std::array<int, 3>{ 128, lean, up })) << "row 0 is the bottom row, lowest";
    EXPECT_EQ(texel(2, 1, 1), (std::array<int, 3>{ 200, 100, 220 }));
}
