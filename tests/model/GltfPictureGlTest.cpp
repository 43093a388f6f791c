// A textured glTF model drawn through SceneNode::render and read back: the
// picture's four colours must land in the right corners of each square
// (glTF's texture origin is the image's top-left), and the node tree must
// put each square where its transforms say. The image comes in each way
// a file can carry it: a file beside the model, a data: URI, a GLB buffer
// view.

#include "tests/model/GltfFixtures.h"

#include "model/Model.h"
#include "tests/support/GlQueries.h"
#include "tests/support/GlWindow.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>

using namespace gltftest;

namespace {

const int size = 500;

// A unit square from (0, 0) to (1, 1) facing +z, the image upright on it.
// Root: translation (-3, -3), scale 2. Its child places the same mesh a
// quarter turn about z, at (3, 0) of the root's space. A second root
// places it at (1, 1).
void texturedScene(Writer& w, const Json& image)
{
    const int source = w.add("images", image);
    const int texture = w.texture(source, 33071, 33071, 9728, 9728);
    const int material = w.add("materials",
                                { { "pbrMetallicRoughness", { { "baseColorTexture", { { "index", texture } } } } } });
    const int tex = w.floats({ 0, 1, 1, 1, 1, 0, 0, 0 }, "VEC2");
    const int normal = w.floats({ 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1 }, "VEC3");
    const int mesh = addMesh(w, { 0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0 }, { 0, 1, 2, 0, 2, 3 }, unsignedByteType, 4,
                             { { "TEXCOORD_0", tex }, { "NORMAL", normal } }, material);
    const double s = std::sqrt(0.5);
    const int child = w.add("nodes", { { "mesh", mesh }, { "rotation", { 0, 0, s, s } }, { "translation", { 3, 0, 0 } } });
    const int root = w.add("nodes", { { "mesh", mesh },
                                      { "translation", { -3, -3, 0 } },
                                      { "scale", { 2, 2, 1 } },
                                      { "children", { child } } });
    const int second = w.add("nodes", { { "mesh", mesh }, { "matrix", { 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 1, 0, 1 } } });
    w.doc["scenes"] = Json::array({ { { "nodes", { root, second } } } });
}

struct Rgb {
    int r, g, b;
};

// The picture's quadrants by the square's own coordinates.
Rgb quadrantColor(float x, float y)
{
    if (y > 0.5f)
        return x < 0.5f ? Rgb{ 255, 0, 0 } : Rgb{ 0, 255, 0 };
    return x < 0.5f ? Rgb{ 0, 0, 255 } : Rgb{ 255, 255, 255 };
}

struct Placed {
    const char* what;
    vec2 (*place)(vec2);
};

const Placed placements[] = {
    { "root", [](vec2 p) { return vec2(-3 + 2 * p.x, -3 + 2 * p.y); } },
    { "child", [](vec2 p) { return vec2(-3 + 2 * (3 - p.y), -3 + 2 * p.x); } },
    { "second root", [](vec2 p) { return vec2(1 + p.x, 1 + p.y); } },
};

} // namespace

TEST(GltfPictureGl, TextureColoursWhereTheNodesPlaceTheParts)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    const Bytes png = quadrantImage("png");
    ASSERT_FALSE(png.empty());
    struct Case {
        const char* what;
        Form form;
        std::string format; // of the file beside the model
    } cases[] = {
        { "BMP file beside a .gltf", Form::External, "bmp" },
        { "PNG file beside a .gltf", Form::External, "png" },
        { "PNG in a data: URI", Form::DataUri, "" },
        { "PNG in a .glb buffer view", Form::Binary, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Writer w;
        if (!c.format.empty()) {
            dir.write("picture." + c.format, quadrantImage(c.format));
            texturedScene(w, { { "uri", "picture." + c.format } });
        } else if (c.form == Form::DataUri) {
            texturedScene(w, { { "uri", "data:image/png;base64," + base64(png) } });
        } else {
            w.imageFile("unused.png"); // image 0 unused: image numbers are not assumed
            texturedScene(w, { { "bufferView", w.view(png) }, { "mimeType", "image/png" } });
        }
        const std::string path = w.write(dir, "scene", c.form);
        SceneNode* model = loadModel(path.c_str());
        ASSERT_NE(model, nullptr);
        // The sampler's modes reach the texture, wherever the image came from.
        ASSERT_FALSE(model->children.empty());
        const Mesh* mesh = model->children.back()->node->mesh;
        ASSERT_NE(mesh, nullptr);
        ASSERT_NE(mesh->material.maps[0].texture, 0u);
        const GLint bound = glInteger(GL_TEXTURE_BINDING_2D);
        glBindTexture(GL_TEXTURE_2D, mesh->material.maps[0].texture);
        GLint mag = 0, min = 0, wrapS = 0, wrapT = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
        glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
        EXPECT_EQ(mag, GL_NEAREST);
        EXPECT_EQ(min, GL_NEAREST);
        EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
        EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);

        glPushAttrib(GL_ALL_ATTRIB_BITS);
        glViewport(0, 0, size, size);
        glMatrixMode(GL_PROJECTION);
        glPushMatrix();
        glLoadIdentity();
        glOrtho(-4, 4, -4, 4, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        glLoadIdentity();
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        model->render();
        std::vector<unsigned char> pixels(size * size * 3);
        glFinish();
        readFromDrawnBuffer();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, size, size, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        glMatrixMode(GL_MODELVIEW);
        glPopMatrix();
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glPopAttrib();
        // The texture matrices the maps loaded stay identity; the model
        // goes with its textures while the context is current.
        delete model;
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

        for (const Placed& placed : placements) {
            SCOPED_TRACE(placed.what);
            for (float x : { 0.25f, 0.75f })
                for (float y : { 0.25f, 0.75f }) {
                    const vec2 at = placed.place(vec2(x, y));
                    const int px = static_cast<int>((at.x + 4) / 8 * size);
                    const int py = static_cast<int>((at.y + 4) / 8 * size);
                    const unsigned char* p = &pixels[(static_cast<size_t>(py) * size + px) * 3];
                    const Rgb want = quadrantColor(x, y);
                    EXPECT_EQ(p[0], want.r) << x << ", " << y;
                    EXPECT_EQ(p[1], want.g) << x << ", " << y;
                    EXPECT_EQ(p[2], want.b) << x << ", " << y;
                }
        }
        // Nothing outside the three squares.
        const unsigned char* empty = &pixels[(static_cast<size_t>(size / 2) * size + size / 16) * 3];
        EXPECT_EQ(empty[0] + empty[1] + empty[2], 0);
    }
}
