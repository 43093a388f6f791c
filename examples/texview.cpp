// demokit-texview [--headless] [--screenshot FILE] [--size WxH]
//                 [--gl core|compat] FILE [ARCHIVE...]: shows any image the
//                 framework reads.
//
// --headless draws the image once into a headless context, with no display
// at all, and --screenshot writes that picture as a PNG file (a thumbnailer);
// in a window --screenshot writes the first frame and quits. --size sets the
// window's or picture's size (512 x 512 by default). --gl picks a core
// profile or the compatibility context (the default): the viewer draws
// through a shader and a vertex array either way.
//
// A 2D image fills the window at its own aspect; a DDS cube map shows its
// six faces unfolded in a cross (+Y above, -X, +Z, +X, -Z across, -Y below),
// each face sampled from the cube map by direction; a DDS volume shows one
// slice, stepped with the arrow keys. Compressed data goes to GL compressed.
// GPU-ready images in the formats the 8-bit path does not show (BPTC, ETC2,
// EAC, ASTC, half, float, packed and 16-bit pixels; KTX, KTX2 and Radiance
// HDR files; arrays, cube-map arrays) go to GL as stored: an array shows one
// layer at a time (the arrow keys step through the layers as through a
// volume's slices), values clamped to the window's range, half and float
// values first times an exposure that '+' and '-' double and halve. A
// one-channel 8-bit image (which GL keeps as alpha) shows as grey. What such an image is gets printed: size, format,
// layers, faces and levels. Integer formats are not shown.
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
#include "glext/Extensions.h"
#include "glsl/ShaderProgram.h"
#include "image/DdsLoader.h"
#include "texture/NormalMap.h"
#include "image/Texture.h"
#include "texture/TextureCreation.h"
#include "image/TextureLoader.h"
#include "image/ImageWriters.h"
#include "window/GlutWindow.h"
#include "window/HeadlessContext.h"
#include "window/ViewerOptions.h"

#include <GL/glut.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
    // An sRGB image, shown as the bytes it stores like a linear one:
    // sampling skips the decoding where the driver allows (reencode false),
    // else the framebuffer encodes what sampling decoded (reencode true).
    bool srgb = false;
    bool reencode = false;
    bool mipmap = false;
    GLuint texture = 0;
    GLuint normalMap = 0;
    bool showNormalMap = false;
    int slice = 0;
    // A GPU-ready image drawn by the shader: kept from decoding to the
    // upload, then the texture's target, its layers (the slices an array
    // steps through) and the exposure.
    std::unique_ptr<Texture> gpuImage;
    GLenum target = GL_TEXTURE_2D;
    int layers = 1;
    bool floatValues = false;
    bool oneChannel = false;
    float exposure = 1;
    // The one drawing path: a program for the target and the quads of the
    // view in a vertex array, which a core profile needs and a
    // compatibility context takes as well.
    ShaderProgram program;
    GLuint vertexArray = 0;
    GLuint vertexBuffer = 0;
};

View view;
ViewerOptions options;
HeadlessContext* headless = nullptr;

int windowWidth()
{
    return headless ? headless->width : glutGet(GLUT_WINDOW_WIDTH);
}

int windowHeight()
{
    return headless ? headless->height : glutGet(GLUT_WINDOW_HEIGHT);
}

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
    case GL_COMPRESSED_RGBA_BPTC_UNORM: return "GL_COMPRESSED_RGBA_BPTC_UNORM";
    case GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT: return "GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT";
    case GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT: return "GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT";
    case GL_COMPRESSED_RGB8_ETC2: return "GL_COMPRESSED_RGB8_ETC2";
    case GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2: return "GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2";
    case GL_COMPRESSED_RGBA8_ETC2_EAC: return "GL_COMPRESSED_RGBA8_ETC2_EAC";
    case GL_COMPRESSED_R11_EAC: return "GL_COMPRESSED_R11_EAC";
    case GL_COMPRESSED_SIGNED_R11_EAC: return "GL_COMPRESSED_SIGNED_R11_EAC";
    case GL_COMPRESSED_RG11_EAC: return "GL_COMPRESSED_RG11_EAC";
    case GL_COMPRESSED_SIGNED_RG11_EAC: return "GL_COMPRESSED_SIGNED_RG11_EAC";
    case GL_RGBA8: return "GL_RGBA8";
    case GL_RGB8: return "GL_RGB8";
    case GL_RG8: return "GL_RG8";
    case GL_R8: return "GL_R8";
    case GL_RGBA16: return "GL_RGBA16";
    case GL_RGBA16F: return "GL_RGBA16F";
    case GL_RGB16F: return "GL_RGB16F";
    case GL_RG16F: return "GL_RG16F";
    case GL_R16F: return "GL_R16F";
    case GL_RGBA32F: return "GL_RGBA32F";
    case GL_RGB32F: return "GL_RGB32F";
    case GL_R32F: return "GL_R32F";
    case GL_R11F_G11F_B10F: return "GL_R11F_G11F_B10F";
    case GL_RGB9_E5: return "GL_RGB9_E5";
    case GL_RGB10_A2: return "GL_RGB10_A2";
    case GL_RGB565: return "GL_RGB565";
    case GL_RGB5_A1: return "GL_RGB5_A1";
    case GL_RGBA4: return "GL_RGBA4";
    default: {
        if (format >= GL_COMPRESSED_RGBA_ASTC_4x4_KHR && format <= GL_COMPRESSED_RGBA_ASTC_12x12_KHR) {
            const GpuFormat blocks = describeCompressedFormat(format);
            return "GL_COMPRESSED_RGBA_ASTC_" + std::to_string(blocks.blockWidth) + "x"
                 + std::to_string(blocks.blockHeight) + "_KHR";
        }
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

// Formats whose values pass 1, for which the exposure matters.
bool isFloatFormat(const GpuFormat& format)
{
    return format.type == GL_HALF_FLOAT || format.type == GL_FLOAT
        || format.type == GL_UNSIGNED_INT_10F_11F_11F_REV || format.type == GL_UNSIGNED_INT_5_9_9_9_REV
        || format.internalFormat == GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT
        || format.internalFormat == GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT;
}

// The images the 8-bit path shows as well as ever: one 2D S3TC or RGTC
// picture.
bool isLegacy2D(const CompressedTexture& image)
{
    const GLenum format = image.getGpuFormat().internalFormat;
    const bool legacyFormat = (format >= GL_COMPRESSED_RGB_S3TC_DXT1_EXT && format <= GL_COMPRESSED_RGBA_S3TC_DXT5_EXT)
                           || (format >= GL_COMPRESSED_RED_RGTC1 && format <= GL_COMPRESSED_SIGNED_RG_RGTC2);
    return legacyFormat && image.getLayers() == 1 && image.getFaces() == 1 && image.getDepth() == 1;
}

void printGpuImage(const CompressedTexture& image)
{
    std::string size = std::to_string(image.getWidth()) + " x " + std::to_string(image.getHeight());
    if (image.getDepth() > 1)
        size += " x " + std::to_string(image.getDepth());
    const auto count = [](int n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
    std::printf("%s: %s, %s%s, %s, %s, %s\n", view.name.c_str(), size.c_str(),
                formatName(image.getGpuFormat().internalFormat).c_str(), image.isSrgb() ? " (sRGB)" : "",
                count(image.getLayers(), "layer").c_str(), count(image.getFaces(), "face").c_str(),
                count(image.getLevels(), "level").c_str());
}

// The target the image's shape fits, and the kind of view that shows it.
void placeGpuImage(const CompressedTexture& image)
{
    view.layers = image.getLayers();
    view.topRowFirst = true;
    view.width = image.getWidth();
    view.height = image.getHeight();
    view.depth = image.getDepth();
    if (image.getFaces() == 6) {
        view.kind = Kind::Cube;
        view.target = image.getLayers() > 1 ? GL_TEXTURE_CUBE_MAP_ARRAY : GL_TEXTURE_CUBE_MAP;
    } else if (image.getDepth() > 1) {
        view.kind = Kind::Volume;
        view.target = GL_TEXTURE_3D;
    } else {
        view.kind = Kind::Flat;
        view.target = image.getLayers() > 1 ? GL_TEXTURE_2D_ARRAY : GL_TEXTURE_2D;
    }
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
            if (first != faces + 6) {
                printImage("cube map, faces ", **first);
                view.srgb = (*first)->isSrgb();
            }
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
    if (image->isGpuReady() && !isLegacy2D(static_cast<const CompressedTexture&>(*image))) {
        const auto& gpu = static_cast<const CompressedTexture&>(*image);
        printGpuImage(gpu);
        placeGpuImage(gpu);
        view.srgb = gpu.isSrgb();
        view.gpuImage = std::move(image);
        return true;
    }
    view.width = image->getWidth();
    view.height = image->getHeight();
    // Compressed files bring their own mipmap levels. Plain images get them
    // only to be shrunk into the window: GLU scales the base level to powers
    // of two, which would blur an image shown at its size or larger.
    view.mipmap = image->isGpuReady() ? image->getLevels() > 1
                                        : view.width > kWindowSize || view.height > kWindowSize;
    view.oneChannel = !image->isGpuReady() && image->getNumComponents() == 1;
    printImage("", *image);
    view.srgb = image->isSrgb();
    return true;
}

// Slices of a volume, or layers of an array.
int sliceCount()
{
    return view.layers > 1 ? view.layers : view.depth;
}

void printSlice()
{
    std::printf("%s %d of %d\n", view.layers > 1 ? "layer" : "slice", view.slice + 1, sliceCount());
    std::fflush(stdout);
}

// Corners come in window coordinates (y down) and go out as clip
// coordinates; the texture coordinate is 2D, a cube-map direction or a
// volume's (s, t, r).
const char* const kVertexShader = R"(#version 150
uniform vec2 windowSize;
in vec2 corner;
in vec3 coordinate;
out vec3 coord;
void main()
{
    coord = coordinate;
    gl_Position = vec4(corner.x / windowSize.x * 2.0 - 1.0, 1.0 - corner.y / windowSize.y * 2.0, 0.0, 1.0);
}
)";

// Each target's sampler and look-up; the layer is a number for the arrays.
// One channel kept as alpha shows as grey.
std::string fragmentShader(GLenum target)
{
    std::string sampler = "sampler2D", lookup = "coord.xy", extension;
    switch (target) {
    case GL_TEXTURE_2D_ARRAY: sampler = "sampler2DArray"; lookup = "vec3(coord.xy, layer)"; break;
    case GL_TEXTURE_3D: sampler = "sampler3D"; lookup = "coord"; break;
    case GL_TEXTURE_CUBE_MAP: sampler = "samplerCube"; lookup = "coord"; break;
    case GL_TEXTURE_CUBE_MAP_ARRAY:
        extension = "#extension GL_ARB_texture_cube_map_array : enable\n";
        sampler = "samplerCubeArray";
        lookup = "vec4(coord, layer)";
        break;
    default: break;
    }
    return "#version 150\n" + extension + "uniform " + sampler + " image;\nuniform float layer;\n"
         + "uniform float exposure;\nuniform bool oneChannel;\nin vec3 coord;\nout vec4 fragColor;\n"
         + "void main()\n{\n    vec4 texel = texture(image, " + lookup + ");\n"
         + "    vec3 value = oneChannel ? vec3(texel.a) : texel.rgb;\n"
         + "    fragColor = vec4(clamp(value * exposure, 0.0, 1.0), 1.0);\n}\n";
}

// A FileData of the text, as the shader program takes its sources.
std::unique_ptr<FileData> sourceFile(const std::string& text)
{
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(text.size()));
    std::memcpy(bytes, text.data(), text.size());
    return std::make_unique<FileData>(bytes, static_cast<int>(text.size()));
}

// For the texture bound to target: see View::reencode.
void showStoredBytes(GLenum target)
{
    if (!view.srgb)
        return;
    view.reencode = !isExtensionSupported("GL_EXT_texture_sRGB_decode");
    if (!view.reencode)
        glTexParameteri(target, GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
}

// The GPU-ready image goes to GL as stored, with all its levels; a format
// whose extension the driver lacks ends the program with its name.
void createGpuTexture()
{
    const GpuFormat format = static_cast<const CompressedTexture&>(*view.gpuImage).getGpuFormat();
    view.floatValues = isFloatFormat(format);
    if (format.extension && !isExtensionSupported(format.extension)) {
        std::fprintf(stderr, "%s: the driver lacks %s for \"%s\"\n", kTitle, format.extension, view.name.c_str());
        std::exit(1);
    }
    glGenTextures(1, &view.texture);
    glBindTexture(view.target, view.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    view.gpuImage->upload(view.target, true);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    view.gpuImage.reset();
    glTexParameteri(view.target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    // Slices are shown one at a time, never blended with their neighbours.
    if (view.kind == Kind::Volume)
        glTexParameteri(view.target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    showStoredBytes(view.target);
    glBindTexture(view.target, 0);
    if (sliceCount() > 1)
        printSlice();
}

// The program for the view's target and an empty vertex array for the quads.
void createDrawing()
{
    const std::unique_ptr<FileData> vertex = sourceFile(kVertexShader);
    const std::unique_ptr<FileData> fragment = sourceFile(fragmentShader(view.target));
    if (!view.program.loadShaders(vertex.get(), fragment.get())) {
        std::fprintf(stderr, "%s: the viewer's shader does not build:\n%s\n", kTitle, view.program.getLog().c_str());
        std::exit(1);
    }
    glGenVertexArrays(1, &view.vertexArray);
    glGenBuffers(1, &view.vertexBuffer);
    glBindVertexArray(view.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, view.vertexBuffer);
    const GLint corner = view.program.indexForAttrName("corner");
    const GLint coordinate = view.program.indexForAttrName("coordinate");
    const GLsizei stride = 5 * sizeof(GLfloat);
    glEnableVertexAttribArray(static_cast<GLuint>(corner));
    glVertexAttribPointer(static_cast<GLuint>(corner), 2, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(static_cast<GLuint>(coordinate));
    glVertexAttribPointer(static_cast<GLuint>(coordinate), 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<const void*>(2 * sizeof(GLfloat)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Pixels are shown as they are: the nearest texel when magnified.
void createTextures()
{
    if (view.gpuImage) {
        createGpuTexture();
        return;
    }
    const char* name = view.name.c_str();
    GLenum target = GL_TEXTURE_2D;
    switch (view.kind) {
    case Kind::Flat:
        view.texture = createTexture2D(view.mipmap, name);
        break;
    case Kind::Cube:
        target = view.target = GL_TEXTURE_CUBE_MAP_ARB;
        view.texture = createCubeMapFromDds(false, name);
        break;
    case Kind::Volume:
        target = view.target = GL_TEXTURE_3D;
        view.texture = load3DTexture(false, name);
        // Slices are shown one at a time, never blended with their neighbours.
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        printSlice();
        break;
    }
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    showStoredBytes(target);
    glBindTexture(target, 0);
}

// The largest rectangle of width w and height h times a scale that fits the
// window, centred; window coordinates with y down.
void fitRectangle(double w, double h, double& x0, double& y0, double& x1, double& y1)
{
    const double windowW = windowWidth(), windowH = windowHeight();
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

// Quads of corners in window coordinates and texture coordinates, two
// triangles each, for the vertex array.
struct Quads {
    std::vector<GLfloat> vertices;

    // Corners top left, top right, bottom right, bottom left.
    void add(const double corners[4][2], const float coordinates[4][3])
    {
        for (int i : { 0, 1, 2, 0, 2, 3 }) {
            vertices.insert(vertices.end(), { static_cast<GLfloat>(corners[i][0]), static_cast<GLfloat>(corners[i][1]) });
            vertices.insert(vertices.end(), coordinates[i], coordinates[i] + 3);
        }
    }
};

void addRectangle(Quads& quads, double x0, double y0, double x1, double y1, const float coordinates[4][3])
{
    const double corners[4][2] = { { x0, y0 }, { x1, y0 }, { x1, y1 }, { x0, y1 } };
    quads.add(corners, coordinates);
}

Quads flatQuads()
{
    double x0, y0, x1, y1;
    fitRectangle(view.width, view.height, x0, y0, x1, y1);
    // Texture row 0 is the image's bottom row unless the file keeps the top first.
    const float top = view.topRowFirst ? 0.0f : 1.0f, bottom = 1.0f - top;
    const float coordinates[4][3] = { { 0, top, 0 }, { 1, top, 0 }, { 1, bottom, 0 }, { 0, bottom, 0 } };
    Quads quads;
    addRectangle(quads, x0, y0, x1, y1, coordinates);
    return quads;
}

Quads crossQuads()
{
    // Cells of the cross (column, row from the top), by face +X, -X, +Y, -Y, +Z, -Z.
    const int cells[6][2] = { { 2, 1 }, { 0, 1 }, { 1, 0 }, { 1, 2 }, { 1, 1 }, { 3, 1 } };
    double x0, y0, x1, y1;
    fitRectangle(4, 3, x0, y0, x1, y1);
    const double cell = (x1 - x0) / 4;
    Quads quads;
    for (int face = 0; face < 6; face++) {
        const double left = x0 + cells[face][0] * cell, topY = y0 + cells[face][1] * cell;
        const double unit[4][2] = { { 0, 0 }, { 1, 0 }, { 1, 1 }, { 0, 1 } };
        float directions[4][3];
        for (int i = 0; i < 4; i++)
            faceDirection(face, unit[i][0], unit[i][1], directions[i]);
        addRectangle(quads, left, topY, left + cell, topY + cell, directions);
    }
    return quads;
}

Quads sliceQuads()
{
    double x0, y0, x1, y1;
    fitRectangle(view.width, view.height, x0, y0, x1, y1);
    const float r = (view.slice + 0.5f) / sliceCount();
    const float coordinates[4][3] = { { 0, 0, r }, { 1, 0, r }, { 1, 1, r }, { 0, 1, r } };
    Quads quads;
    addRectangle(quads, x0, y0, x1, y1, coordinates);
    return quads;
}

void draw()
{
    Quads quads;
    switch (view.kind) {
    case Kind::Flat: quads = flatQuads(); break;
    case Kind::Cube: quads = crossQuads(); break;
    case Kind::Volume: quads = sliceQuads(); break;
    }
    const GLuint texture = view.showNormalMap ? view.normalMap : view.texture;
    const GLenum target = view.showNormalMap ? GL_TEXTURE_2D : view.target;
    view.program.bind();
    view.program.setTexture("image", 0);
    view.program.setUniformFloat("layer", static_cast<float>(view.slice));
    view.program.setUniformFloat("exposure", view.exposure);
    view.program.setUniformInt("oneChannel", view.oneChannel && !view.showNormalMap);
    view.program.setUniformVector("windowSize", vec2(static_cast<float>(windowWidth()), static_cast<float>(windowHeight())));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(target, texture);
    glBindVertexArray(view.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, view.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(quads.vertices.size() * sizeof(GLfloat)),
                 quads.vertices.data(), GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(quads.vertices.size() / 5));
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindVertexArray(0);
    glBindTexture(target, 0);
    view.program.unbind();
}

// The frame just drawn, read before any swap from the buffer it was drawn
// into (a headless context has only its framebuffer object).
bool saveFramePng(const char* fileName)
{
    const int width = windowWidth();
    const int height = windowHeight();
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    glFinish();
    if (!headless)
        glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return savePng(width, height, 3, pixels.data(), fileName);
}

void display()
{
    glClear(GL_COLOR_BUFFER_BIT);
    if (view.reencode && !view.showNormalMap)
        glEnable(GL_FRAMEBUFFER_SRGB);
    draw();
    glDisable(GL_FRAMEBUFFER_SRGB);
    if (!options.screenshot.empty()) {
        const bool saved = saveFramePng(options.screenshot.c_str());
        if (!saved)
            std::fprintf(stderr, "%s: cannot write \"%s\"\n", kTitle, options.screenshot.c_str());
        std::exit(saved ? 0 : 1);
    }
    glutSwapBuffers();
}

void reshape(int width, int height)
{
    glViewport(0, 0, width, height);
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
    exitOnQuitKey(key);
    if (key == 'n' || key == 'N')
        toggleNormalMap();
    if (view.floatValues && (key == '+' || key == '=' || key == '-')) {
        view.exposure = key == '-' ? view.exposure / 2 : view.exposure * 2;
        std::printf("exposure %g\n", view.exposure);
        std::fflush(stdout);
        glutPostRedisplay();
    }
}

void special(int key, int, int)
{
    if (sliceCount() < 2)
        return;
    const int step = key == GLUT_KEY_UP || key == GLUT_KEY_RIGHT ? 1 : key == GLUT_KEY_DOWN || key == GLUT_KEY_LEFT ? -1 : 0;
    const int slice = std::clamp(view.slice + step, 0, sliceCount() - 1);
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
    std::string error;
    if (!parseViewerOptions(argc, argv, options, error) || options.arguments.empty() || options.camera >= 0
        || options.hasTime) {
        if (options.camera >= 0)
            error = "--camera is for models (demokit-meshview)";
        if (options.hasTime)
            error = "--time is for animated models (demokit-meshview)";
        if (!error.empty())
            std::fprintf(stderr, "%s: %s\n", kTitle, error.c_str());
        std::fprintf(stderr,
                     "usage: %s [--headless] [--screenshot FILE] [--size WxH] [--gl core|compat] FILE [ARCHIVE...]\n",
                     kTitle);
        return 2;
    }
    view.name = options.arguments[0];
    for (size_t i = 1; i < options.arguments.size(); i++)
        if (!addArchive(options.arguments[i])) {
            std::fprintf(stderr, "%s: cannot open \"%s\" as a ZIP or RAR archive\n", kTitle,
                         options.arguments[i].c_str());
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

    const int width = options.width > 0 ? options.width : kWindowSize;
    const int height = options.height > 0 ? options.height : kWindowSize;
    if (options.headless) {
        headless = openHeadlessContext(width, height, options.context);
        if (!headless)
            return 1;
        glClearColor(0, 0, 0, 1);
        createTextures();
        createDrawing();
        reshape(width, height);
        display();
        return 0;
    }
    openGlutWindow(&argc, argv, GLUT_RGBA | GLUT_DOUBLE, width, height, kTitle, options.context);
    glutDisplayFunc(display);
    glutReshapeFunc(reshape);
    glutKeyboardFunc(key);
    glutSpecialFunc(special);

    loadExtensions();
    glClearColor(0, 0, 0, 1);
    createTextures();
    createDrawing();

    glutMainLoop();
    return 0;
}
