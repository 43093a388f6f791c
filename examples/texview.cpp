// demokit-texview FILE [ARCHIVE...]: shows any image the framework reads.
//
// A 2D image fills the window at its own aspect; a DDS cube map shows its
// six faces unfolded in a cross (+Y above, -X, +Z, +X, -Z across, -Y below),
// each face sampled from the cube map by direction; a DDS volume shows one
// slice, stepped with the arrow keys. Compressed data goes to GL compressed.
// 'n' switches a 2D image to the normal map made from it as a height map.
// The ZIP and RAR archives named after the file are searched for it. Escape
// or q quits.
//
// Exit status: 0 on quit, 1 when the file or an archive cannot be found or
// the file cannot be decoded, 2 for a wrong command line.

#include "files/FileSystem.h"
#include "files/RarFileSystem.h"
#include "files/ZipFileSystem.h"
#include "glext/EntryPoints.h"
#include "texture/DdsLoader.h"
#include "texture/NormalMap.h"
#include "texture/Texture.h"
#include "texture/TextureCreation.h"
#include "texture/TextureLoader.h"

#include <GL/glut.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

const char* const kTitle = "demokit-texview";
const int kWindowSize = 512;
// Slopes of the height map are steepened this much for its normal map, so
// that gentle gradients still show.
const float kNormalMapScale = 4.0f;

enum class Kind { Flat, Cube, Volume };

struct View {
    std::string name;
    Kind kind = Kind::Flat;
    int width = 0;
    int height = 0;
    int depth = 1;
    bool topRowFirst = false;    // DDS keeps the file's row order
    bool mipmap = false;
    GLuint texture = 0;
    GLuint normalMap = 0;
    bool showNormalMap = false;
    int slice = 0;
};

View view;

std::string lowerExtension(const std::string& name)
{
    const size_t dot = name.rfind('.');
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext;
}

std::string formatName(GLenum format)
{
    switch (format) {
    case GL_ALPHA: return "GL_ALPHA";
    case GL_LUMINANCE: return "GL_LUMINANCE";
    case GL_RGB: return "GL_RGB";
    case GL_RGBA: return "GL_RGBA";
    case GL_COMPRESSED_RGB_S3TC_DXT1_EXT: return "GL_COMPRESSED_RGB_S3TC_DXT1_EXT";
    case GL_COMPRESSED_RGBA_S3TC_DXT1_EXT: return "GL_COMPRESSED_RGBA_S3TC_DXT1_EXT";
    case GL_COMPRESSED_RGBA_S3TC_DXT3_EXT: return "GL_COMPRESSED_RGBA_S3TC_DXT3_EXT";
    case GL_COMPRESSED_RGBA_S3TC_DXT5_EXT: return "GL_COMPRESSED_RGBA_S3TC_DXT5_EXT";
    case GL_COMPRESSED_RED_RGTC1: return "GL_COMPRESSED_RED_RGTC1";
    case GL_COMPRESSED_SIGNED_RED_RGTC1: return "GL_COMPRESSED_SIGNED_RED_RGTC1";
    case GL_COMPRESSED_RG_RGTC2: return "GL_COMPRESSED_RG_RGTC2";
    case GL_COMPRESSED_SIGNED_RG_RGTC2: return "GL_COMPRESSED_SIGNED_RG_RGTC2";
    default: {
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%04X", static_cast<unsigned>(format));
        return hex;
    }
    }
}

void printImage(const char* what, const Texture& image)
{
    std::printf("%s: %s%d x %d, %d components, %s%s, %d level%s\n", view.name.c_str(), what, image.getWidth(),
                image.getHeight(), image.getNumComponents(), formatName(image.getFormat()).c_str(),
                image.isSrgb() ? " (sRGB)" : "", image.getLevels(), image.getLevels() == 1 ? "" : "s");
}

bool addArchive(const std::string& path)
{
    const std::string ext = lowerExtension(path);
    if (ext == "zip")
        return addZipSource(path.c_str());
    if (ext == "rar")
        return addRarSource(path.c_str());
    return false;
}

// Decodes the file before any window opens, so that a file that is not an
// image ends the program without one. Keeps what the GL textures need; the
// texture creation decodes the file again.
bool decode()
{
    if (lowerExtension(view.name) == "dds") {
        std::unique_ptr<FileData> file(openFile(view.name.c_str()));
        Texture* faces[6] = {};
        if (DdsLoader::loadCubeMap(file.get(), faces)) {
            Texture* const* first = std::find_if(faces, faces + 6, [](Texture* f) { return f != nullptr; });
            if (first != faces + 6)
                printImage("cube map, faces ", **first);
            for (Texture* face : faces)
                delete face;
            view.kind = Kind::Cube;
            return first != faces + 6;
        }
        file->seekAbs(0);
        int components = 0;
        if (unsigned char* voxels = DdsLoader::loadVolume(file.get(), view.width, view.height, view.depth,
                                                           components)) {
            std::free(voxels);
            view.kind = Kind::Volume;
            view.topRowFirst = true;
            std::printf("%s: volume %d x %d x %d, %d components, %s, 1 level\n", view.name.c_str(), view.width,
                        view.height, view.depth, components, formatName(Texture::formatFor(components)).c_str());
            return true;
        }
        view.topRowFirst = true;
    }
    std::unique_ptr<Texture> image(loadImage(view.name.c_str()));
    if (!image)
        return false;
    view.width = image->getWidth();
    view.height = image->getHeight();
    // Compressed files bring their own mipmap levels. Plain images get them
    // only to be shrunk into the window: GLU scales the base level to powers
    // of two, which would blur an image shown at its size or larger.
    view.mipmap = image->isGpuReady() ? image->getLevels() > 1
                                        : view.width > kWindowSize || view.height > kWindowSize;
    printImage("", *image);
    return true;
}

void printSlice()
{
    std::printf("slice %d of %d\n", view.slice + 1, view.depth);
    std::fflush(stdout);
}

// Pixels are shown as they are: the nearest texel when magnified.
void createTextures()
{
    const char* name = view.name.c_str();
    GLenum target = GL_TEXTURE_2D;
    switch (view.kind) {
    case Kind::Flat:
        view.texture = createTexture2D(view.mipmap, name);
        break;
    case Kind::Cube:
        target = GL_TEXTURE_CUBE_MAP_ARB;
        view.texture = createCubeMapFromDds(false, name);
        break;
    case Kind::Volume:
        target = GL_TEXTURE_3D;
        view.texture = load3DTexture(false, name);
        // Slices are shown one at a time, never blended with their neighbours.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        printSlice();
        break;
    }
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glDisable(target);
    glBindTexture(target, 0);
}

// The largest rectangle of width w and height h times a scale that fits the
// window, centred; window coordinates with y down.
void fitRectangle(double w, double h, double& x0, double& y0, double& x1, double& y1)
{
    const double windowW = glutGet(GLUT_WINDOW_WIDTH), windowH = glutGet(GLUT_WINDOW_HEIGHT);
    const double scale = std::min(windowW / w, windowH / h);
    x0 = (windowW - w * scale) / 2;
    y0 = (windowH - h * scale) / 2;
    x1 = x0 + w * scale;
    y1 = y0 + h * scale;
}

// The cube-map direction of point (u, v) of a face, u from the left and v
// from the top of the face's image (its first row).
void faceDirection(int face, double u, double v, float out[3])
{
    const float sc = static_cast<float>(2 * u - 1), tc = static_cast<float>(2 * v - 1);
    const float directions[6][3] = {
        { 1, -tc, -sc }, { -1, -tc, sc }, { sc, 1, tc }, { sc, -1, -tc }, { sc, -tc, 1 }, { -sc, -tc, -1 },
    };
    std::copy(directions[face], directions[face] + 3, out);
}

void drawFlat(GLuint texture)
{
    double x0, y0, x1, y1;
    fitRectangle(view.width, view.height, x0, y0, x1, y1);
    // Texture row 0 is the image's bottom row unless the file keeps the top first.
    const float top = view.topRowFirst ? 0.0f : 1.0f, bottom = 1.0f - top;
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBegin(GL_QUADS);
    glTexCoord2f(0, top);
    glVertex2d(x0, y0);
    glTexCoord2f(1, top);
    glVertex2d(x1, y0);
    glTexCoord2f(1, bottom);
    glVertex2d(x1, y1);
    glTexCoord2f(0, bottom);
    glVertex2d(x0, y1);
    glEnd();
    glDisable(GL_TEXTURE_2D);
}

void drawCross()
{
    // Cells of the cross (column, row from the top), by face +X, -X, +Y, -Y, +Z, -Z.
    const int cells[6][2] = { { 2, 1 }, { 0, 1 }, { 1, 0 }, { 1, 2 }, { 1, 1 }, { 3, 1 } };
    double x0, y0, x1, y1;
    fitRectangle(4, 3, x0, y0, x1, y1);
    const double cell = (x1 - x0) / 4;
    glEnable(GL_TEXTURE_CUBE_MAP_ARB);
    glBindTexture(GL_TEXTURE_CUBE_MAP_ARB, view.texture);
    glBegin(GL_QUADS);
    for (int face = 0; face < 6; face++) {
        const double left = x0 + cells[face][0] * cell, topY = y0 + cells[face][1] * cell;
        const double corners[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
        for (const auto& c : corners) {
            float direction[3];
            faceDirection(face, c[0], c[1], direction);
            glTexCoord3fv(direction);
            glVertex2d(left + c[0] * cell, topY + c[1] * cell);
        }
    }
    glEnd();
    glDisable(GL_TEXTURE_CUBE_MAP_ARB);
}

void drawSlice()
{
    double x0, y0, x1, y1;
    fitRectangle(view.width, view.height, x0, y0, x1, y1);
    const float r = (view.slice + 0.5f) / view.depth;
    glEnable(GL_TEXTURE_3D);
    glBindTexture(GL_TEXTURE_3D, view.texture);
    glBegin(GL_QUADS);
    glTexCoord3f(0, 0, r);
    glVertex2d(x0, y0);
    glTexCoord3f(1, 0, r);
    glVertex2d(x1, y0);
    glTexCoord3f(1, 1, r);
    glVertex2d(x1, y1);
    glTexCoord3f(0, 1, r);
    glVertex2d(x0, y1);
    glEnd();
    glDisable(GL_TEXTURE_3D);
}

void display()
{
    glClear(GL_COLOR_BUFFER_BIT);
    switch (view.kind) {
    case Kind::Flat: drawFlat(view.showNormalMap ? view.normalMap : view.texture); break;
    case Kind::Cube: drawCross(); break;
    case Kind::Volume: drawSlice(); break;
    }
    glutSwapBuffers();
}

void reshape(int width, int height)
{
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, width, height, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void toggleNormalMap()
{
    if (view.kind != Kind::Flat) {
        std::fprintf(stderr, "%s: normal maps are made from 2D images only\n", kTitle);
        return;
    }
    if (view.normalMap == 0) {
        view.normalMap = createNormalMapFromHeightMap(false, view.name.c_str(), kNormalMapScale);
        if (view.normalMap == 0) {
            std::fprintf(stderr, "%s: no normal map can be made from \"%s\"\n", kTitle, view.name.c_str());
            return;
        }
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    view.showNormalMap = !view.showNormalMap;
    glutPostRedisplay();
}

void key(unsigned char key, int, int)
{
    if (key == 27 || key == 'q' || key == 'Q')
        std::exit(0);
    if (key == 'n' || key == 'N')
        toggleNormalMap();
}

void special(int key, int, int)
{
    if (view.kind != Kind::Volume)
        return;
    const int step = key == GLUT_KEY_UP || key == GLUT_KEY_RIGHT ? 1 : key == GLUT_KEY_DOWN || key == GLUT_KEY_LEFT ? -1 : 0;
    const int slice = std::clamp(view.slice + step, 0, view.depth - 1);
    if (slice != view.slice) {
        view.slice = slice;
        printSlice();
        glutPostRedisplay();
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The file is looked at before GLUT starts, so that a wrong name is
    // reported as such also where no display can be opened.
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE [ARCHIVE...]\n", kTitle);
        return 2;
    }
    view.name = argv[1];
    for (int i = 2; i < argc; i++)
        if (!addArchive(argv[i])) {
            std::fprintf(stderr, "%s: cannot open \"%s\" as a ZIP or RAR archive\n", kTitle, argv[i]);
            return 1;
        }
    std::unique_ptr<FileData> file(openFile(view.name.c_str()));
    if (!file || !file->isOk()) {
        std::fprintf(stderr, "%s: cannot find \"%s\"\n", kTitle, view.name.c_str());
        return 1;
    }
    file.reset();
    if (!decode()) {
        std::fprintf(stderr, "%s: cannot decode \"%s\"\n", kTitle, view.name.c_str());
        return 1;
    }
    std::fflush(stdout);

    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE);
    glutInitWindowSize(kWindowSize, kWindowSize);
    glutCreateWindow(kTitle);
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(key);
    glutSpecialFunc(special);

    loadExtensions();
    glClearColor(0, 0, 0, 1);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    createTextures();

    glutMainLoop();
    return 0;
}
