// Mesh::render on whichever context the configuration gives: on a
// compatibility context through the bindings' fixed-function arrays, on a
// core profile through a vertex array object feeding the program's named
// attributes. The same mesh, bindings and material give the same picture on
// both; each context kind gets a shader of its own language.

#include "TestMeshes.h"

#include "files/FileData.h"
#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "glsl/ShaderProgram.h"
#include "tests/support/GlQueries.h"
#include "tests/support/GlWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Colour from the vertex colour (or the current colour) unless "textured"
// mixes in the map on unit 0; position as given, no matrices.
const char* const compatVertex = "#version 120\nvarying vec4 c;\nvarying vec2 t;\n"
                                 "void main() { c = gl_Color; t = gl_MultiTexCoord0.xy; gl_Position = gl_Vertex; }\n";
const char* const compatFragment = "#version 120\nuniform sampler2D map;\nuniform float textured;\n"
                                   "varying vec4 c;\nvarying vec2 t;\n"
                                   "void main() { gl_FragColor = mix(c, texture2D(map, t), textured); }\n";
const char* const coreVertex = "#version 330\nin vec4 position;\nin vec4 color;\nin vec2 texCoord;\n"
                               "out vec4 c;\nout vec2 t;\n"
                               "void main() { c = color; t = texCoord; gl_Position = position; }\n";
const char* const coreFragment = "#version 330\nuniform sampler2D map;\nuniform float textured;\n"
                                 "in vec4 c;\nin vec2 t;\nout vec4 fragColor;\n"
                                 "void main() { fragColor = mix(c, texture(map, t), textured); }\n";

std::unique_ptr<FileData> source(const char* text)
{
    const size_t size = std::strlen(text);
    auto* bytes = static_cast<unsigned char*>(std::malloc(size));
    std::memcpy(bytes, text, size);
    return std::make_unique<FileData>(bytes, static_cast<int>(size));
}

void buildProgram(ShaderProgram& program)
{
    const bool core = isCoreProfileContext();
    ASSERT_TRUE(program.loadShaders(source(core ? coreVertex : compatVertex).get(),
                                    source(core ? coreFragment : compatFragment).get()))
        << program.getLog();
}

// The window's square as two triangles, every vertex of one colour, texture
// coordinates from 0 at the bottom left to 1 at the top right.
std::unique_ptr<Mesh> windowQuad(const vec4& colour)
{
    std::vector<Vertex> vertices;
    for (const vec2& corner : { vec2(0, 0), vec2(1, 0), vec2(1, 1), vec2(0, 1) }) {
        Vertex v = makeVertex(vec3(corner.x * 2 - 1, corner.y * 2 - 1, 0), corner);
        v.color = colour;
        vertices.push_back(v);
    }
    std::unique_ptr<Mesh> mesh(meshOf(vertices, { plainFace(0, 1, 2), plainFace(0, 2, 3) }));
    mesh->addArrayBinding(componentPos, targetVertexArray);
    mesh->addArrayBinding(componentTex, targetTexCoordUnit0);
    return mesh;
}

// The pixel at the centre of each quarter of the window: bottom left,
// bottom right, top right, top left.
std::vector<std::vector<int>> quarterPixels()
{
    glFinish();
    readFromDrawnBuffer();
    std::vector<std::vector<int>> pixels;
    const int w = testWindowWidth();
    const int h = testWindowHeight();
    for (const auto& at : { std::pair(1, 1), std::pair(3, 1), std::pair(3, 3), std::pair(1, 3) }) {
        unsigned char pixel[4] = {};
        glReadPixels(at.first * w / 4, at.second * h / 4, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        pixels.push_back({ pixel[0], pixel[1], pixel[2] });
    }
    return pixels;
}

void drawWith(ShaderProgram& program, Mesh& mesh, bool textured)
{
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    program.bind();
    program.setTexture("map", 0);
    program.setUniformFloat("textured", textured ? 1.0f : 0.0f);
    mesh.render();
    program.unbind();
}

} // namespace

TEST(MeshAttributes, ColourComesFromTheVerticesWhenBoundElseFromTheMaterial)
{
    ShaderProgram program;
    buildProgram(program);
    const struct {
        const char* name;
        bool bindColours;
        std::vector<int> expected;
    } cases[] = {
        // Vertex colour (0.2, 0.4, 0.6), material colour (0.8, 0.6, 0.2).
        { "colour array bound", true, { 51, 102, 153 } },
        { "no colour binding", false, { 204, 153, 51 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<Mesh> mesh = windowQuad(vec4(0.2f, 0.4f, 0.6f, 1));
        if (c.bindColours)
            mesh->addArrayBinding(componentColor, targetColorArray);
        mesh->material.color = vec4(0.8f, 0.6f, 0.2f, 1);
        mesh->createBuffers();
        drawWith(program, *mesh, false);
        EXPECT_EQ(quarterPixels(), std::vector<std::vector<int>>(4, c.expected));
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(MeshAttributes, TextureCoordinatesReachTheMaterialsMap)
{
    ShaderProgram program;
    buildProgram(program);
    // 2 x 2 texels, the first row at the bottom: red, green; blue, white.
    const unsigned char texels[] = { 255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255 };
    std::unique_ptr<Mesh> mesh = windowQuad(vec4(1, 1, 1, 1));
    TextureMap& map = mesh->material.maps[0];
    glGenTextures(1, &map.texture);
    glBindTexture(GL_TEXTURE_2D, map.texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    mesh->createBuffers();

    drawWith(program, *mesh, true);
    EXPECT_EQ(quarterPixels(),
              (std::vector<std::vector<int>>{ { 255, 0, 0 }, { 0, 255, 0 }, { 255, 255, 255 }, { 0, 0, 255 } }));
    if (!isCoreProfileContext()) {
        // The map enabled its target and left the texture matrix current.
        glDisable(GL_TEXTURE_2D);
        glMatrixMode(GL_MODELVIEW);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(MeshAttributes, AnotherProgramsLocationsAreFollowed)
{
    // The same attributes declared in another order get other locations; the
    // mesh's vertex array follows each program it is drawn with.
    if (!isCoreProfileContext())
        GTEST_SKIP() << "the attribute names are a core profile's";
    ShaderProgram first;
    buildProgram(first);
    const char* reordered = "#version 330\nin vec2 texCoord;\nin vec4 color;\nin vec4 position;\n"
                            "out vec4 c;\nout vec2 t;\n"
                            "void main() { c = color; t = texCoord; gl_Position = position; }\n";
    ShaderProgram second;
    ASSERT_TRUE(second.loadShaders(source(reordered).get(), source(coreFragment).get())) << second.getLog();
    // Bound before the second link.
    ASSERT_TRUE(second.bindAttributeTo(5, "position"));
    ASSERT_TRUE(second.loadShaders(source(reordered).get(), source(coreFragment).get())) << second.getLog();
    ASSERT_NE(first.indexForAttrName("position"), second.indexForAttrName("position"));

    std::unique_ptr<Mesh> mesh = windowQuad(vec4(0, 1, 0, 1));
    mesh->addArrayBinding(componentColor, targetColorArray);
    mesh->createBuffers();
    for (ShaderProgram* program : { &first, &second, &first }) {
        drawWith(*program, *mesh, false);
        EXPECT_EQ(quarterPixels(), std::vector<std::vector<int>>(4, { 0, 255, 0 }));
    }
}

TEST(MeshAttributes, RenderLeavesTheArrayStateAsFound)
{
    if (!isCoreProfileContext())
        GTEST_SKIP() << "the compatibility path's client state has a test of its own (MeshGl)";
    ShaderProgram program;
    buildProgram(program);
    std::unique_ptr<Mesh> mesh = windowQuad(vec4(1, 0, 0, 1));
    mesh->createBuffers();
    GLuint ownArray = 0;
    GLuint ownBuffer = 0;
    glGenVertexArrays(1, &ownArray);
    glGenBuffers(1, &ownBuffer);
    glBindVertexArray(ownArray);
    glBindBuffer(GL_ARRAY_BUFFER, ownBuffer);
    drawWith(program, *mesh, false);
    EXPECT_EQ(glInteger(GL_VERTEX_ARRAY_BINDING), static_cast<GLint>(ownArray));
    EXPECT_EQ(glInteger(GL_ARRAY_BUFFER_BINDING), static_cast<GLint>(ownBuffer));
    EXPECT_EQ(glInteger(GL_ELEMENT_ARRAY_BUFFER_BINDING), 0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteVertexArrays(1, &ownArray);
    glDeleteBuffers(1, &ownBuffer);

    // Without a program a core profile draws nothing, and the mesh asks
    // nothing of GL that would fail.
    glClear(GL_COLOR_BUFFER_BIT);
    mesh->render();
    EXPECT_EQ(quarterPixels(), std::vector<std::vector<int>>(4, { 0, 0, 0 }));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
