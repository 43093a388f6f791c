// A program built on the installed demokit package: it reads a small TGA
// picture out of a ZIP archive (made by test.sh with Debian's zip) through
// the file layer, draws a torus textured with it in a GLUT window and checks
// the pixels. Prints "consumer: ok" and ends with status 0 when all went
// well, otherwise says what failed and ends with 1.
//
// It also has helpers of its own whose names the library uses inside
// (readFully, seekTo, Palette): the library keeps those in its own
// namespace, so they neither clash at link time nor replace the library's.

#include "files/FileSystem.h"
#include "files/ZipFileSystem.h"
#include "glext/EntryPoints.h"
#include "image/Texture.h"
#include "image/TextureLoader.h"
#include "mesh/ShapeGenerators.h"
#include "texture/TextureCreation.h"

#include <GL/glut.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

// The program's own file helpers, with the very signatures of the library's
// internal ones: were those global, the link would define them twice.
int64_t readFully(int fd, void* buffer, size_t count)
{
    std::FILE* file = fd == 0 ? stdin : nullptr;
    return file ? static_cast<int64_t>(std::fread(buffer, 1, count, file)) : -1;
}

int64_t seekTo(int fd, int64_t offset)
{
    return fd == 0 && offset == 0 ? 0 : -1;
}

// A colour table of the program's own, with a constructor of its own that
// the linker would otherwise be free to use for the library's.
struct Palette {
    Palette();
    int colours;
};

Palette::Palette() : colours(16)
{
}

namespace {

const unsigned char kColour[3] = { 200, 100, 50 };

int fail(const std::string& what)
{
    std::printf("consumer: %s\n", what.c_str());
    return 1;
}

bool isColour(const unsigned char* p)
{
    for (int i = 0; i < 3; i++)
        if (std::abs(p[i] - kColour[i]) > 2)
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return fail("usage: consumer ARCHIVE.zip (holding stone.tga, 2 x 2 pixels of 200, 100, 50)");
    const Palette own;
    if (own.colours != 16 || seekTo(1, 0) != -1 || readFully(-1, nullptr, 0) != -1)
        return fail("the program's own helpers do not answer as written");
    if (!addZipSource(argv[1]))
        return fail(std::string("could not add the ZIP archive ") + argv[1]);
    std::unique_ptr<Texture> image(loadImage("stone.tga"));
    if (!image || image->getWidth() != 2 || image->getHeight() != 2 || image->getNumComponents() != 3
        || !isColour(image->getData()))
        return fail("the picture did not come out of the archive as written");

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_SINGLE | GLUT_DEPTH);
    glutInitWindowSize(64, 64);
    glutCreateWindow("demokit consumer");
    loadExtensions();

    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    image->upload(GL_TEXTURE_2D, false);
    setLinearFilters(GL_TEXTURE_2D, false);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glEnable(GL_TEXTURE_2D);

    // Seen from above: the ring covers radii 0.7 to 1.7 around the hole.
    const std::unique_ptr<Mesh> torus = makeUniqueTorus(0.5f, 1.2f, 24, 12);
    if (!torus)
        return fail("no torus");
    torus->addArrayBinding(componentPos, targetVertexArray);
    torus->addArrayBinding(componentTex, targetTexCoordUnit0);
    torus->createBuffers();

    glViewport(0, 0, 64, 64);
    glMatrixMode(GL_PROJECTION);
    glOrtho(-2, 2, -2, 2, -5, 5);
    glMatrixMode(GL_MODELVIEW);
    glEnable(GL_DEPTH_TEST);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    torus->render();
    glFinish();

    // 16 pixels to the unit: the ring at (32 + 19, 32), the hole at the centre.
    unsigned char ring[3], hole[3];
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(51, 32, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, ring);
    glReadPixels(32, 32, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, hole);
    if (!isColour(ring))
        return fail("the torus does not show the picture's colour");
    if (hole[0] || hole[1] || hole[2])
        return fail("the torus's hole is not clear");
    std::printf("consumer: ok\n");
    return 0;
}
