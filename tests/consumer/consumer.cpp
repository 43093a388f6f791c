// A program built on the installed demokit package: it packs a small TGA
// picture into a ZIP archive with Debian's zip, reads the picture back out
// of the archive through the file layer, draws a torus textured with it in
// a GLUT window and checks the pixels. Prints "consumer: ok" and ends with
// status 0 when all went well, otherwise says what failed and ends with 1.

#include "files/FileSystem.h"
#include "files/ZipFileSystem.h"
#include "glext/EntryPoints.h"
#include "mesh/MeshUtils.h"
#include "texture/Texture.h"
#include "texture/TextureCreation.h"
#include "texture/TextureLoader.h"

#include <GL/glut.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

const unsigned char kColour[3] = { 200, 100, 50 };

int fail(const std::string& what)
{
    std::printf("consumer: %s\n", what.c_str());
    return 1;
}

// A 2 x 2 uncompressed 24-bit TGA picture of one colour.
bool writePicture(const std::string& path)
{
    unsigned char tga[18 + 12] = { 0, 0, 2 };
    tga[12] = 2;
    tga[14] = 2;
    tga[16] = 24;
    for (int i = 0; i < 4; i++) {
        tga[18 + 3 * i] = kColour[2];
        tga[19 + 3 * i] = kColour[1];
        tga[20 + 3 * i] = kColour[0];
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(tga, sizeof tga, 1, file) == 1;
    return std::fclose(file) == 0 && written;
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
    char folder[] = "/tmp/demokit-consumer-XXXXXX";
    if (!mkdtemp(folder))
        return fail("no temporary folder");
    const std::string dir = folder;
    const bool packed = writePicture(dir + "/stone.tga")
        && std::system(("cd '" + dir + "' && zip -q stones.zip stone.tga && rm stone.tga").c_str()) == 0;
    const bool added = packed && addZipSource((dir + "/stones.zip").c_str());
    std::unique_ptr<Texture> image(added ? loadImage("stone.tga") : nullptr);
    std::system(("rm -rf '" + dir + "'").c_str());
    if (!added)
        return fail("could not make and add the ZIP archive");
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
    std::unique_ptr<Mesh> torus(makeTorus(0.5f, 1.2f, 24, 12));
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
