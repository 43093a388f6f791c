// The demo's shaders light a bump from the correct side: a normal map whose
// normals lean one way on the torus brightens the surface when the light is
// on that side. The expected sides come from the torus's own
// parametrisation, not from its tangent frame: at vertex 0, at (4, 0, 0) on
// the outer equator, the first texture coordinate (around the tube) grows
// towards +z and the second (around the axis) towards -y.

#include "demo/DemoTorus.h"
#include "glext/EntryPoints.h"
#include "glsl/ShaderProgram.h"
#include "tests/support/GlWindow.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kShaders = std::string(DEMOKIT_SOURCE_DIR) + "/demo/";

// A normal in map space (x along the first texture coordinate, y along the
// second, z out of the surface) in the normal map's byte encoding.
struct Normal {
    float x, y, z;
};

unsigned char encode(float v)
{
    return static_cast<unsigned char>(v * 127 + 128);
}

class BumpDirection : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.loadShaders((kShaders + "bump.vsh").c_str(), (kShaders + "bump.fsh").c_str()))
            << program.getLog();
        torus.reset(makeDemoTorus());

        // Looking at vertex 0 from straight outside, through a narrow
        // orthographic window: the pixel at the centre shows that vertex.
        glViewport(0, 0, 500, 500);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-0.1, 0.1, -0.1, 0.1, 1, 20);
        gluLookAt(10, 0, 0, 4, 0, 0, 0, 0, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glGenTextures(1, &maps);
    }

    void TearDown() override
    {
        glDeleteTextures(1, &maps);
        program.unbind();
    }

    // Grey diffuse, the given normal everywhere, no gloss; returns the
    // brightness of the centre pixel with the light at (lx, ly, lz).
    int render(const Normal& n, float lx, float ly, float lz)
    {
        const int size = 4;
        const unsigned char texels[3][3] = { { 100, 100, 100 }, { encode(n.x), encode(n.y), encode(n.z) },
                                             { 0, 0, 0 } };
        std::vector<unsigned char> layers;
        for (const auto& texel : texels)
            for (int i = 0; i < size * size; i++)
                layers.insert(layers.end(), texel, texel + 3);
        glActiveTextureARB(GL_TEXTURE0_ARB);
        glBindTexture(GL_TEXTURE_2D_ARRAY_EXT, maps);
        glTexImage3DEXT(GL_TEXTURE_2D_ARRAY_EXT, 0, GL_RGB, size, size, 3, 0, GL_RGB, GL_UNSIGNED_BYTE,
                        layers.data());
        glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D_ARRAY_EXT, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        program.bind();
        program.setTexture("map", 0);
        program.setUniformVector("eyePos", vec4(10, 0, 0, 1));
        program.setUniformVector("lightPos", vec4(lx, ly, lz, 1));
        torus->render();
        program.unbind();

        unsigned char pixel[3] = {};
        glReadPixels(250, 250, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
        return pixel[0] + pixel[1] + pixel[2];
    }

    ShaderProgram program;
    std::unique_ptr<Mesh> torus;
    GLuint maps = 0;
};

} // namespace

TEST_F(BumpDirection, NormalsLeaningTowardsTheLightAreBrighter)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    // Leaning 37 degrees from the surface normal.
    const float s = 0.6f, c = 0.8f;
    const struct {
        const char* side;
        float lx, ly, lz;  // the light, in front of vertex 0 and off to that side
        Normal towards, away;
    } cases[] = {
        { "first coordinate growing (+z)", 6, 0, 2, { s, 0, c }, { -s, 0, c } },
        { "first coordinate falling (-z)", 6, 0, -2, { -s, 0, c }, { s, 0, c } },
        { "second coordinate growing (-y)", 6, -2, 0, { 0, s, c }, { 0, -s, c } },
        { "second coordinate falling (+y)", 6, 2, 0, { 0, -s, c }, { 0, s, c } },
    };
    for (const auto& k : cases) {
        const int lit = render(k.towards, k.lx, k.ly, k.lz);
        const int flat = render({ 0, 0, 1 }, k.lx, k.ly, k.lz);
        const int dark = render(k.away, k.lx, k.ly, k.lz);
        EXPECT_GT(lit, flat + 30) << k.side;
        EXPECT_GT(flat, dark + 30) << k.side;
    }
}
