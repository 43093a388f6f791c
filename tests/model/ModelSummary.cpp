/*
 * Walks a loaded scene graph and flattens it either to sorted text that can be compared or to raw
 * triangles. Both summarizeModel and worldTriangles hand a callback to forEachMesh, which
 * multiplies the link matrices on the way down and passes each mesh with its placement. The
 * callbacks move the vertices through placed, and the summary then turns them into strings by way
 * of rounded, so small float differences mostly vanish before sets are compared.
 */
#include "tests/model/ModelSummary.h"

#include "files/Path.h"

#include <cmath>
#include <sstream>

std::string rounded(std::initializer_list<float> values)
{
    std::ostringstream out;
    for (float v : values) {
        // A tiny negative such as -0.0004 rounds to -0, which would print as "-0" and differ from
        // "0"; the comparison with 0 catches both signs and writes plain 0.
        const float r = std::round(v * 1000.0f) / 1000.0f;
        out << (r == 0 ? 0.0f : r) << ' ';
    }
    return out.str();
}

std::string cornerText(float x, float y, float z, float u, float v, bool texcoords)
{
    return texcoords ? rounded({ x, y, z, u, v }) : rounded({ x, y, z });
}

std::string materialText(const std::array<float, 4>& color, const std::string& diffuse, const std::string& normal,
                         const std::string& specular)
{
    return rounded({ color[0], color[1], color[2], color[3] }) + "|" + diffuse + "|" + normal + "|" + specular;
}

namespace {

std::string mapName(const std::string& name)
{
    if (name.find("#image") != std::string::npos)
        return "*";
    return getFileName(name);
}

// Column-major product a * b: row r of column c lies at 4 * c + r. The out array must not overlap
// a or b, since entries are written while later ones still read the inputs.
void multiply(const float* a, const float* b, float* out)
{
    for (int col = 0; col < 4; ++col)
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a[4 * k + row] * b[4 * col + k];
            out[4 * col + row] = sum;
        }
}

// Calls visit with every mesh of the tree and the matrix that places it,
// every link applied as GL applies it (getHomMatrix).
template <typename Visit>
void forEachMesh(const SceneNode* node, const float* matrix, Visit& visit)
{
    if (node->mesh)
        visit(*node->mesh, matrix);
    for (const SceneLink* link : node->children) {
        float local[16], combined[16];
        link->orientation.getHomMatrix(local, link->position);
        // The parent's matrix stands on the left, so a vertex goes through the innermost link
        // first. A node reached by two links is visited twice, once with each placement.
        multiply(matrix, local, combined);
        forEachMesh(link->node, combined, visit);
    }
}

const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };

// Takes p as a point with w = 1, whatever its w holds, and ignores the matrix's bottom row.
vec3 placed(const float* matrix, const vec4& p)
{
    return vec3(matrix[0] * p.x + matrix[4] * p.y + matrix[8] * p.z + matrix[12],
                matrix[1] * p.x + matrix[5] * p.y + matrix[9] * p.z + matrix[13],
                matrix[2] * p.x + matrix[6] * p.y + matrix[10] * p.z + matrix[14]);
}

} // namespace

ModelSummary summarizeModel(const SceneNode* root, bool texcoords)
{
    ModelSummary s;
    if (root == nullptr)
        return s;
    s.loaded = true;
    auto summarize = [&](const Mesh& mesh, const float* matrix) {
        s.triangles += static_cast<size_t>(mesh.numFaces);
        for (int f = 0; f < mesh.numFaces; ++f)
            for (int k = 0; k < 3; ++k) {
                const Vertex& v = mesh.vertices[mesh.faces[f].index[k]];
                const vec3 p = placed(matrix, v.pos);
                s.corners.insert(cornerText(p.x, p.y, p.z, v.tex.x, v.tex.y, texcoords));
                s.box.addVertex(p);
            }
        const Material& m = mesh.material;
        const std::string text = materialText({ m.color.x, m.color.y, m.color.z, m.color.w }, mapName(m.maps[0].name),
                                              mapName(m.maps[1].name), mapName(m.maps[2].name));
        s.materials.insert(text);
        // Meshes sharing a material name overwrite one entry, so the last one visited stays.
        if (!m.name.empty())
            s.namedMaterials[m.name] = text;
    };
    forEachMesh(root, identity, summarize);
    return s;
}

std::vector<std::array<WorldCorner, 3>> worldTriangles(const SceneNode* root)
{
    std::vector<std::array<WorldCorner, 3>> out;
    auto collect = [&](const Mesh& mesh, const float* m) {
        // The cofactors of the placement: its inverse transpose up to a
        // factor, which normalizing drops (placements keep handedness).
        const vec3 x(m[0], m[1], m[2]), y(m[4], m[5], m[6]), z(m[8], m[9], m[10]);
        // With x doubled, the cofactors scale by (1, 2, 2): normal (1, 1, 0) becomes (1, 2, 0),
        // still perpendicular to the edge (1, -1, 0) placed as (2, -1, 0).
        const vec3 cx = y ^ z, cy = z ^ x, cz = x ^ y;
        for (int f = 0; f < mesh.numFaces; ++f) {
            std::array<WorldCorner, 3> triangle;
            for (int k = 0; k < 3; ++k) {
                const Vertex& v = mesh.vertices[mesh.faces[f].index[k]];
                triangle[static_cast<size_t>(k)].position = placed(m, v.pos);
                vec3 n = cx * v.n.x + cy * v.n.y + cz * v.n.z;
                const float length = n.length();
                // A zero normal stays zero instead of being divided by its length.
                triangle[static_cast<size_t>(k)].normal = length > 0 ? n * (1 / length) : vec3(0, 0, 0);
                triangle[static_cast<size_t>(k)].tex = v.tex;
            }
            out.push_back(triangle);
        }
    };
    forEachMesh(root, identity, collect);
    return out;
}

std::set<std::string> distinct(const std::multiset<std::string>& items)
{
    return std::set<std::string>(items.begin(), items.end());
}

// Lines come out in sorted order, with repeated items repeated.
std::string describe(const std::multiset<std::string>& items)
{
    std::string out;
    for (const std::string& item : items)
        out += "  " + item + "\n";
    return out;
}
