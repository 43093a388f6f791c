/*
 * Turns models into rounded, order-free text, so that small float differences and another mesh
 * order seldom matter to a comparison. summarizeModel starts the recursive summarize with the
 * identity; each link multiplies its own matrix onto the one above, and each mesh adds its
 * corners, material and box to the shared summary. cornerText and materialText both format their
 * numbers through rounded, so both sides of a comparison get the same notation.
 */
#include "tests/model/ModelSummary.h"

#include "files/Path.h"

#include <cmath>
#include <sstream>

std::string rounded(std::initializer_list<float> values)
{
    std::ostringstream out;
    for (float v : values) {
        const float r = std::round(v * 1000.0f) / 1000.0f;
        // Rounding -0.0004 gives negative zero, which would print as "-0" and differ from "0"; it
        // compares equal to 0, so it is replaced.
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

// Column-major product a * b, element (row, col) at 4 * col + row, with b applied first. out must
// not overlap a or b, which are still read while it is filled.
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

void summarize(const SceneNode* node, const float* matrix, bool texcoords, ModelSummary& s)
{
    if (node->mesh) {
        const Mesh& mesh = *node->mesh;
        s.triangles += static_cast<size_t>(mesh.numFaces);
        for (int f = 0; f < mesh.numFaces; ++f)
            for (int k = 0; k < 3; ++k) {
                const Vertex& v = mesh.vertices[mesh.faces[f].index[k]];
                float p[3];
                // The position counts as having w = 1, so elements 12 to 14 add the translation.
                for (int row = 0; row < 3; ++row)
                    p[row] = matrix[row] * v.pos.x + matrix[4 + row] * v.pos.y + matrix[8 + row] * v.pos.z
                           + matrix[12 + row];
                s.corners.insert(cornerText(p[0], p[1], p[2], v.tex.x, v.tex.y, texcoords));
                s.box.addVertex(vec3(p[0], p[1], p[2]));
            }
        const Material& m = mesh.material;
        const std::string text = materialText({ m.color.x, m.color.y, m.color.z, m.color.w }, mapName(m.maps[0].name),
                                              mapName(m.maps[1].name), mapName(m.maps[2].name));
        s.materials.insert(text);
        // Meshes sharing a material name write the same entry; the last one visited stays.
        if (!m.name.empty())
            s.namedMaterials[m.name] = text;
    }
    for (const SceneLink* link : node->children) {
        float local[16], combined[16];
        link->orientation.getHomMatrix(local, link->position);
        multiply(matrix, local, combined);
        summarize(link->node, combined, texcoords, s);
    }
}

} // namespace

ModelSummary summarizeModel(const SceneNode* root, bool texcoords)
{
    ModelSummary s;
    if (root == nullptr)
        return s;
    s.loaded = true;
    const float identity[16] = { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1 };
    summarize(root, identity, texcoords, s);
    return s;
}

std::set<std::string> distinct(const std::multiset<std::string>& items)
{
    return std::set<std::string>(items.begin(), items.end());
}

std::string describe(const std::multiset<std::string>& items)
{
    // Items come out sorted, and repeated ones are listed as often as they occur.
    std::string out;
    for (const std::string& item : items)
        out += "  " + item + "\n";
    return out;
}
