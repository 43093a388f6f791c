/*
 * Builds the meshes, models and pictures that rendering tests draw, then reads the result back as
 * bytes and works out which bytes to expect. A mesh is wrapped in a Model through indices:
 * materials, meshes and nodes are appended to its vectors, and each add function returns the place
 * of what it appended. A test clears with clearView, draws with a view such as squareView's, and
 * reads with pixelAt or the functions built on it, all on the current GL context. Pictures run top
 * row first while pixels are read bottom row first, so pictureCell turns the rows over.
 */
#include "tests/render/RenderFixtures.h"

#include "glext/EntryPoints.h"
#include "tests/mesh/TestMeshes.h"
#include "tests/image/DdsFile.h"
#include "image/TextureLoader.h"

#include <algorithm>
#include <cmath>

namespace {

const double kPi = 3.14159265358979;

Vertex vertexAt(const vec3& p, const vec3& n, const vec3& t, const vec3& b, const vec2& uv)
{
    Vertex v = makeVertex(p, uv);
    v.n = n;
    v.t = t;
    v.b = b;
    return v;
}

// Takes ownership of the raw pointer, which must not be null since the name is written through it.
std::unique_ptr<Mesh> named(Mesh* mesh, const char* name)
{
    mesh->name = name;
    return std::unique_ptr<Mesh>(mesh);
}

} // namespace

std::unique_ptr<Mesh> makeSquare()
{
    const vec3 n(0, 0, 1), t(1, 0, 0), b(0, 1, 0);
    // Both triangles run counterclockwise seen from +z, which agrees with the normal; reversing
    // the order would turn the square away from its front.
    return named(meshOf({ vertexAt(vec3(-1, -1, 0), n, t, b, vec2(0, 0)), vertexAt(vec3(1, -1, 0), n, t, b, vec2(1, 0)),
                          vertexAt(vec3(1, 1, 0), n, t, b, vec2(1, 1)), vertexAt(vec3(-1, 1, 0), n, t, b, vec2(0, 1)) },
                        { plainFace(0, 1, 2), plainFace(0, 2, 3) }),
                 "square");
}

// Lays out (slices + 1) by (stacks + 1) vertices. The column at u = 1 repeats the positions of the
// one at u = 0, so that the last slice does not run its texture backwards to 0.
std::unique_ptr<Mesh> makeSphere(int slices, int stacks)
{
    std::vector<Vertex> vertices;
    for (int j = 0; j <= stacks; j++) {
        const double polar = kPi * j / stacks; // from the bottom pole
        for (int i = 0; i <= slices; i++) {
            const double around = 2 * kPi * i / slices;
            const vec3 p(static_cast<float>(std::sin(polar) * std::sin(around)), static_cast<float>(-std::cos(polar)),
                         static_cast<float>(std::sin(polar) * std::cos(around)));
            // Taken from the angle round the axis alone, so it keeps unit length at the poles,
            // where p has no direction across the axis.
            const vec3 t(static_cast<float>(std::cos(around)), 0, static_cast<float>(-std::sin(around)));
            const vec3 b = p ^ t;
            vertices.push_back(vertexAt(p, p, t, b,
                                        vec2(static_cast<float>(i) / slices, static_cast<float>(j) / stacks)));
        }
    }
    std::vector<Face> faces;
    for (int j = 0; j < stacks; j++)
        for (int i = 0; i < slices; i++) {
            // a is the cell's lower left corner and c the one above it. With 4 slices, j = 1 and i
            // = 2 give a = 7 and c = 12, so the triangles are 7, 8, 13 and 7, 13, 12,
            // counterclockwise from outside. At each pole one triangle of every cell has no area,
            // because its two pole vertices coincide.
            const int a = j * (slices + 1) + i, c = a + slices + 1;
            faces.push_back(plainFace(a, a + 1, c + 1));
            faces.push_back(plainFace(a, c + 1, c));
        }
    return named(meshOf(vertices, faces), "sphere");
}

std::unique_ptr<Model> modelOf(std::unique_ptr<Mesh> mesh, const ModelMaterial& material)
{
    auto model = std::make_unique<Model>();
    model->fileName = "test model";
    model->materials.push_back(material);
    addNode(*model, addMesh(*model, std::move(mesh), 0), vec3(0, 0, 0));
    return model;
}

int addMesh(Model& model, std::unique_ptr<Mesh> mesh, int material)
{
    ModelMesh m;
    // The name is copied before the move below empties the pointer.
    m.name = mesh->name;
    ModelPrimitive primitive;
    primitive.mesh = std::move(mesh);
    primitive.material = material;
    m.primitives.push_back(std::move(primitive));
    model.meshes.push_back(std::move(m));
    return static_cast<int>(model.meshes.size()) - 1;
}

int addNode(Model& model, int mesh, const vec3& translation, const vec3& scale)
{
    ModelNode node;
    node.mesh = mesh;
    node.translation = translation;
    node.scale = scale;
    model.nodes.push_back(node);
    const int index = static_cast<int>(model.nodes.size()) - 1;
    model.roots.push_back(index);
    return index;
}

int addTexture(Model& model, const std::string& path, const ModelSampler& sampler)
{
    ModelImage image;
    image.name = path;
    image.pixels.reset(loadImage(path.c_str()));
    // An expectation rather than an assertion: a failed load is reported, but the texture is still
    // added with null pixels, hence the null test on the next line.
    EXPECT_NE(image.pixels, nullptr) << path;
    image.flipV = image.pixels && image.pixels->isTopRowFirst();
    model.images.push_back(std::move(image));
    model.samplers.push_back(sampler);
    ModelTexture texture;
    texture.image = static_cast<int>(model.images.size()) - 1;
    texture.sampler = static_cast<int>(model.samplers.size()) - 1;
    model.textures.push_back(texture);
    return static_cast<int>(model.textures.size()) - 1;
}

ModelSampler nearestSampler()
{
    ModelSampler sampler;
    sampler.magFilter = GL_NEAREST;
    sampler.minFilter = GL_NEAREST;
    sampler.wrapS = sampler.wrapT = GL_CLAMP_TO_EDGE;
    return sampler;
}

PictureBytes quadrantPixels(int size, int components)
{
    const unsigned char colours[4][3] = { { 255, 0, 0 }, { 0, 255, 0 }, { 0, 0, 255 }, { 255, 255, 255 } };
    PictureBytes pixels;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            // The row picks the pair and the column the colour within it: for size 4, x = 3 and y
            // = 1 give 0 + 1, green. With an odd size the right and lower parts get the extra
            // pixel.
            const unsigned char* c = colours[(y < size / 2 ? 0 : 2) + (x < size / 2 ? 0 : 1)];
            pixels.insert(pixels.end(), c, c + 3);
            if (components == 4)
                pixels.push_back(255);
        }
    return pixels;
}

PictureBytes tonePixels(int components)
{
    PictureBytes pixels;
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) {
            // Red follows x (30 to 210) and green y (20 to 230), so no two pixels are alike; blue
            // runs from 90 to 180. All fit a byte without wrapping.
            pixels.insert(pixels.end(), { static_cast<unsigned char>(30 + 60 * x), static_cast<unsigned char>(20 + 70 * y),
                                          static_cast<unsigned char>(90 + 30 * (x ^ y)) });
            if (components == 4)
                pixels.push_back(255);
        }
    return pixels;
}

std::string writeSrgbDds(const TempDir& dir, const std::string& name, const PictureBytes& rgba)
{
    DxgiFields srgb;
    srgb.format = 29; // R8G8B8A8_UNORM_SRGB
    // The masks put red in the lowest byte, matching the order of rgba, which at 32 bits a pixel
    // needs 64 bytes, as tonePixels(4) gives.
    return dir.write(name, extendedDdsFile(uncompressedFields(32, 4, 4, 0xff, 0xff00, 0xff0000, 0xff000000), srgb, rgba));
}

std::vector<Rgba> cellCentres(int cells)
{
    std::vector<Rgba> pixels;
    // Works in half cells to reach the centres with integers: 4 cells over 64 pixels are read at
    // 8, 24, 40 and 56.
    for (int y = 0; y < cells; y++)
        for (int x = 0; x < cells; x++)
            pixels.push_back(pixelAt((2 * x + 1) * kViewSize / (2 * cells), (2 * y + 1) * kViewSize / (2 * cells)));
    return pixels;
}

Rgba pictureCell(const PictureBytes& rgb, int cells, size_t cell)
{
    // Cells count from the bottom row, the picture from the top. With 4 cells a side, cell 5 is
    // column 1 of picture row 2, so its bytes start at 27.
    const size_t x = cell % static_cast<size_t>(cells), row = static_cast<size_t>(cells) - 1 - cell / static_cast<size_t>(cells);
    const unsigned char* p = &rgb[(row * static_cast<size_t>(cells) + x) * 3];
    return { p[0], p[1], p[2], 255 };
}

RenderView squareView(bool fromBehind)
{
    RenderView view;
    view.width = view.height = kViewSize;
    // At distance 3 the plane z = 0 lies midway between the near and far planes at 1 and 5. From
    // behind, +x points to the left of the view.
    view.view = mat4::lookAt(vec3(0, 0, fromBehind ? -3.0f : 3.0f), vec3(0, 0, 0), vec3(0, 1, 0));
    view.projection = mat4::orthographic(-1, 1, -1, 1, 1, 5);
    return view;
}

void clearView(const Rgba& background)
{
    glViewport(0, 0, kViewSize, kViewSize);
    glClearColor(background[0] / 255.0f, background[1] / 255.0f, background[2] / 255.0f, background[3] / 255.0f);
    glClearDepth(1);
    // glClear leaves depth alone while depth writes are off, so a draw that disabled them would
    // otherwise leave old depth behind.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
}

Rgba pixelAt(int x, int y)
{
    unsigned char p[4] = {};
    glFinish();
    glReadBuffer(GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    return { p[0], p[1], p[2], p[3] };
}

Rgba pixelAtView(double sx, double sy)
{
    // The centre, 0, gives pixel 32; the right edge, 1, gives 64, which the clamp brings back to
    // 63.
    const int x = std::min(kViewSize - 1, std::max(0, static_cast<int>((sx + 1) / 2 * kViewSize)));
    const int y = std::min(kViewSize - 1, std::max(0, static_cast<int>((sy + 1) / 2 * kViewSize)));
    return pixelAt(x, y);
}

bool framebufferEncodesSrgb()
{
    // A headless context draws into a framebuffer object.
    GLint framebuffer = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    GLint encoding = 0;
    // The default framebuffer and a framebuffer object name their colour buffers differently, and
    // the wrong kind of name is a GL error.
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, framebuffer ? GL_COLOR_ATTACHMENT0 : GL_BACK_LEFT,
                                          GL_FRAMEBUFFER_ATTACHMENT_COLOR_ENCODING, &encoding);
    // An error still pending from an earlier call also makes this false.
    return glGetError() == GL_NO_ERROR && encoding == GL_SRGB;
}

double srgbToLinear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double linearToSrgb(double linear)
{
    // Clamped first, as a framebuffer with normalized bytes would: brighter than 1 stores 255, and
    // pow never sees a negative base.
    linear = std::min(1.0, std::max(0.0, linear));
    return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

int storedByte(double linear)
{
    // Rounds to the nearest level: linear 0.5 encodes to about 0.7354, which is 187.5 levels and
    // stores as 188.
    return static_cast<int>(std::lround(linearToSrgb(linear) * 255));
}

Rgba storedColour(double r, double g, double b)
{
    return { storedByte(r), storedByte(g), storedByte(b), 255 };
}

double linearOfByte(int stored)
{
    return srgbToLinear(stored / 255.0);
}

// A difference equal to tolerance still passes. The first channel outside it ends the comparison,
// and the message gives the whole pixel.
testing::AssertionResult closeTo(const Rgba& actual, const Rgba& expected, int tolerance)
{
    for (int c = 0; c < 3; c++)
        if (std::abs(actual[static_cast<size_t>(c)] - expected[static_cast<size_t>(c)]) > tolerance)
            return testing::AssertionFailure()
                   << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", " << actual[3]
                   << ") is not within " << tolerance << " of (" << expected[0] << ", " << expected[1] << ", "
                   << expected[2] << ", ...)";
    return testing::AssertionSuccess();
}

// The values come in a fixed order, so two snapshots compare element by element and a differing
// index tells which state changed: 0 to 12 are the first list, then a texture and sampler pair for
// each of units 0 to 7, starting at 13.
std::vector<GLint> glStateSnapshot()
{
    std::vector<GLint> state;
    for (GLenum name : { GL_CURRENT_PROGRAM, GL_VERTEX_ARRAY_BINDING, GL_ARRAY_BUFFER_BINDING,
                         GL_ELEMENT_ARRAY_BUFFER_BINDING, GL_ACTIVE_TEXTURE, GL_DEPTH_FUNC, GL_DEPTH_WRITEMASK,
                         GL_CULL_FACE_MODE, GL_FRONT_FACE, GL_BLEND_SRC_RGB, GL_BLEND_DST_RGB, GL_BLEND_SRC_ALPHA,
                         GL_BLEND_DST_ALPHA }) {
        GLint value = -1;
        glGetIntegerv(name, &value);
        state.push_back(value);
    }
    // Texture and sampler bindings are queried for the active unit, so the loops have to switch
    // units; the original one is kept here and put back afterwards, so that taking a snapshot
    // changes nothing.
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    for (int unit = 0; unit < 8; unit++) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        GLint texture = -1, sampler = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
        glGetIntegerv(GL_SAMPLER_BINDING, &sampler);
        state.push_back(texture);
        state.push_back(sampler);
    }
    // The units past the maps' hold the skinning and morphing data.
    for (int unit = 8; unit < 11; unit++) {
        glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
        GLint texture = -1;
        glGetIntegerv(GL_TEXTURE_BINDING_BUFFER, &texture);
        state.push_back(texture);
    }
    glActiveTexture(static_cast<GLenum>(active));
    for (GLenum binding : { GL_TEXTURE_BUFFER_BINDING, GL_TRANSFORM_FEEDBACK_BUFFER_BINDING }) {
        GLint buffer = -1;
        glGetIntegerv(binding, &buffer);
        state.push_back(buffer);
    }
    for (GLenum capability : { GL_DEPTH_TEST, GL_CULL_FACE, GL_BLEND, GL_FRAMEBUFFER_SRGB, GL_RASTERIZER_DISCARD })
        state.push_back(glIsEnabled(capability));
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    state.insert(state.end(), viewport, viewport + 4);
    return state;
}
