// The mesh library's GL calls in a program that never calls
// loadExtensions() (see tests/support/SetupProbe.h). With the window each
// entry prints what it drew or made; without it, what the call gave.

#include "mesh/Material.h"
#include "mesh/Mesh.h"
#include "mesh/ImmediateDrawing.h"
#include "mesh/SceneNode.h"
#include "tests/mesh/TestMeshes.h"
#include "tests/support/SetupProbe.h"

#include <memory>

namespace {

const int half = setupWindowSize / 2;

// Two triangles over x from x0 to x0 + 1 and y from -1 to 1, in the colour.
Mesh* strip(float x0, const vec4& colour)
{
    Mesh* mesh = meshOf({ makeVertex(vec3(x0, -1, 0)), makeVertex(vec3(x0 + 1, -1, 0)),
                          makeVertex(vec3(x0 + 1, 1, 0)), makeVertex(vec3(x0, 1, 0)) },
                        { plainFace(0, 1, 2), plainFace(0, 2, 3) });
    mesh->addArrayBinding(componentPos, targetVertexArray);
    mesh->material.color = colour;
    return mesh;
}

// The left and the right half of the window, one pixel each.
std::string halves()
{
    return readPixels(half / 2, half, 1, 1) + " " + readPixels(half + half / 2, half, 1, 1);
}

std::string createBuffers(bool, const std::vector<std::string>&)
{
    const std::unique_ptr<Mesh> mesh(strip(-1, vec4(1, 0, 0, 1)));
    mesh->createBuffers();
    return mesh->vertexBuffer != 0 && mesh->indexBuffer != 0 ? "buffers" : "none";
}

std::string render(bool current, const std::vector<std::string>&)
{
    const std::unique_ptr<Mesh> mesh(strip(-1, vec4(0, 1, 0, 1)));
    if (current)
        mesh->createBuffers();
    mesh->render();
    return current ? halves() : "";
}

// Two meshes drawn twice each before their buffers exist.
std::string renderWithoutBuffers(bool current, const std::vector<std::string>&)
{
    const std::unique_ptr<Mesh> first(strip(-1, vec4(0, 1, 0, 1)));
    const std::unique_ptr<Mesh> second(strip(0, vec4(0, 1, 0, 1)));
    first->name = "first";
    second->name = "second";
    for (int frame = 0; frame < 2; frame++) {
        first->render();
        second->render();
    }
    return current ? halves() : "";
}

// The root's strip on the left, its child's moved by its link to the right.
std::string renderNode(bool current, const std::vector<std::string>&)
{
    SceneNode root(strip(-1, vec4(1, 0, 0, 1)));
    root.addChild("right", strip(-1, vec4(0, 0, 1, 1)), vec3(1, 0, 0), mat3::identity());
    if (current) {
        root.mesh->createBuffers();
        root.children.front()->node->mesh->createBuffers();
    }
    root.render();
    return current ? halves() : "";
}

// A 1 x 1 texture of the colour made with OpenGL 1.1 alone.
GLuint texel(const unsigned char rgb[3])
{
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 1, 1, 0, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

std::string applyMaterial(bool current, const std::vector<std::string>&)
{
    Material material;
    if (current) {
        const unsigned char blue[3] = { 0, 0, 255 };
        material.maps[0].texture = texel(blue);
    }
    material.apply();
    if (!current)
        return "";
    drawWindowQuad();
    return halves();
}

std::string loadMaterial(bool, const std::vector<std::string>& args)
{
    Material material;
    material.maps[0].name = args.at(0);
    material.maps[0].mipmap = false;
    material.load();
    const GLuint texture = material.maps[0].texture;
    if (texture == 0)
        return "no texture";
    glBindTexture(GL_TEXTURE_2D, texture);
    return "texture " + readTexImage(GL_TEXTURE_2D, 0, GL_RGB, 3);
}

std::string bumpQuad(bool current, const std::vector<std::string>&)
{
    glColor3f(1, 1, 0);
    drawBumpQuad(vec3(-1, -1, 0), vec3(2, 0, 0), vec3(0, 2, 0));
    return current ? halves() : "";
}

std::string box(bool current, const std::vector<std::string>&)
{
    glColor3f(1, 0, 1);
    drawBox(vec3(-1, -1, -0.5f), vec3(2, 2, 1), 0, false);
    return current ? halves() : "";
}

} // namespace

int main(int argc, char** argv)
{
    return runSetupProbe(argc, argv, {
        { "Mesh::createBuffers", createBuffers },
        { "Mesh::render", render },
        { "Mesh::render without buffers", renderWithoutBuffers },
        { "SceneNode::render", renderNode },
        { "Material::apply", applyMaterial },
        { "Material::load", loadMaterial },
        { "drawBumpQuad", bumpQuad },
        { "drawBox", box },
    });
}
