// The demo's scene pieces in a program that never calls loadExtensions()
// (see tests/support/SetupProbe.h). With the window each entry prints what
// it made or drew; without it, what the call gave.

#include "demo/DemoFrame.h"
#include "demo/DemoTorus.h"
#include "demo/TextureArray.h"
#include "glsl/ShaderProgram.h"
#include "mesh/ShapeGenerators.h"
#include "tests/glsl/ShaderTestSupport.h"
#include "tests/support/SetupProbe.h"

#include <memory>

namespace {

const int centre = setupWindowSize / 2;

std::string textureArray(bool, const std::vector<std::string>& args)
{
    const char* const names[] = { args.at(0).c_str(), args.at(1).c_str(), nullptr };
    const GLuint texture = createTextureArray(names);
    if (texture == 0)
        return "0";
    return "texture " + readTexImage(GL_TEXTURE_2D_ARRAY_EXT, 0, GL_RGB, 3);
}

std::string demoTorus(bool, const std::vector<std::string>&)
{
    const std::unique_ptr<Mesh> torus(makeDemoTorus());
    return torus->vertexBuffer != 0 && torus->indexBuffer != 0 ? "buffers" : "none";
}

bool build(ShaderProgram& program, const char* fragment)
{
    return program.loadShaders(memorySource("void main() { gl_Position = ftransform(); }\n").get(),
                               memorySource(fragment).get());
}

// The torus a fifth of its size, so that its ring (radii 0.4 to 0.8) lies
// in the window, painted blue by the program; the clear colour red.
std::string demoFrame(bool current, const std::vector<std::string>&)
{
    ShaderProgram program;
    std::unique_ptr<Mesh> torus(current ? makeDemoTorus() : makeTorus(1, 3, 30, 30));
    if (current) {
        if (!build(program, "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }\n"))
            return "not linked";
        glClearColor(1, 0, 0, 1);
        glMatrixMode(GL_MODELVIEW);
        glScalef(0.2f, 0.2f, 0.2f);
    }
    drawDemoFrame(program, 0, *torus, vec3(0, 0, 0), vec3(0, 0, 0));
    if (!current)
        return "";
    // A corner and a point on the ring, 0.6 from the centre.
    return readPixels(0, 0, 1, 1) + " " + readPixels(centre + centre * 6 / 10, centre, 1, 1);
}

std::string lightUniforms(bool current, const std::vector<std::string>&)
{
    ShaderProgram program;
    if (current && !build(program, "uniform vec4 eyePos;\nuniform vec4 lightPos;\n"
                                   "void main() { gl_FragColor = vec4(lightPos.xyz, 1.0) + 0.0 * eyePos; }\n"))
        return "not linked";
    setLightUniforms(program, vec3(0, 0, 5), vec3(1, 0, 0));
    if (!current)
        return "";
    program.bind();
    drawWindowQuad();
    program.unbind();
    return readPixels(centre, centre, 1, 1);
}

} // namespace

int main(int argc, char** argv)
{
    return runSetupProbe(argc, argv, {
        { "createTextureArray", textureArray },
        { "makeDemoTorus", demoTorus },
        { "drawDemoFrame", demoFrame },
        { "setLightUniforms", lightUniforms },
    });
}
