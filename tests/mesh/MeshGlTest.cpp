// Mesh against the real driver: buffers, drawing through the bindings, the
// client state it leaves, and the buffer deletions it makes.

#include "Feedback.h"
#include "TestMeshes.h"

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "math/Matrix.h"
#include "mesh/ShapeGenerators.h"
#include "tests/support/GlDraw.h"
#include "tests/support/GlWindow.h"

#include <GL/glu.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// The demo's camera: the viewing transform lives in the projection matrix.
void setDemoView()
{
    // The same 500 x 500 is built into readBackBuffer, litAt and countLit; change them together.
    glViewport(0, 0, 500, 500);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(60, 1, 1, 60);
    gluLookAt(7, 5, 7, 0, 0, 0, 0, 0, 1);
    // The modelview matrix ends as the identity and as the current matrix, so vertices reach the
    // camera in the coordinates the mesh stores.
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

// What a core profile draws a mesh with: the program's position attribute
// carried by a uniform matrix, in one colour.
const char* const kMatrixVertex = "#version 330\n"
                                  "uniform mat4 viewProjection;\n"
                                  "in vec4 position;\n"
                                  "void main() { gl_Position = viewProjection * position; }\n";
const char* const kRedFragment = "#version 330\nout vec4 fragColor;\n"
                                 "void main() { fragColor = vec4(1.0, 0.0, 0.0, 1.0); }\n";

// The demo's camera as a matrix of the math library, which its own tests
// hold against GLU's.
mat4 demoViewProjection()
{
    // The angle is converted to radians here, 60 degrees being about 1.047, while gluPerspective
    // takes degrees. The view stands on the right and so acts on a point first, as it does when
    // gluLookAt follows gluPerspective.
    return mat4::perspective(60 * 3.14159265f / 180, 1, 1, 60) * mat4::lookAt(vec3(7, 5, 7), vec3(0, 0, 0), vec3(0, 0, 1));
}

// On a core profile the program a mesh needs, in use while the object lives
// (with the demo's camera); on a compatibility context nothing.
class CoreProgram {
public:
    CoreProgram()
    {
        if (!isCoreProfileContext())
            return;
        // The order is fixed: the program has to exist before it is put in use, and
        // glUniformMatrix4fv writes to the program in use.
        program = std::make_unique<TestProgram>(kMatrixVertex, kRedFragment);
        use = std::make_unique<UsingProgram>(*program);
        glUniformMatrix4fv(program->uniform("viewProjection"), 1, GL_FALSE, demoViewProjection());
    }

private:
    // Members are destroyed in reverse order, so the use ends before the program it refers to goes
    // away. Both stay null on a compatibility context.
    std::unique_ptr<TestProgram> program;
    std::unique_ptr<UsingProgram> use;
};

// Pairs of component and target: pos to target 0, n to target 1, then tex, t and b to targets 10,
// 11 and 12, which are texture units 0, 1 and 2. A failed ASSERT leaves only this helper; the
// calling test goes on.
void addDemoBindings(Mesh& mesh)
{
    ASSERT_TRUE(mesh.addArrayBinding(0, 0));
    ASSERT_TRUE(mesh.addArrayBinding(1, 1));
    ASSERT_TRUE(mesh.addArrayBinding(3, 10));
    ASSERT_TRUE(mesh.addArrayBinding(4, 11));
    ASSERT_TRUE(mesh.addArrayBinding(5, 12));
}

// Primitives GL generated while draw ran.
GLuint countPrimitives(const std::function<void()>& draw)
{
    GLuint query = 0;
    glGenQueriesARB(1, &query);
    // This query counts primitives before clipping and the depth test, so triangles that end up
    // hidden or off screen are included.
    glBeginQueryARB(GL_PRIMITIVES_GENERATED, query);
    draw();
    glEndQueryARB(GL_PRIMITIVES_GENERATED);
    GLuint primitives = 0;
    // Asking for the result waits until the GPU has finished the counted draws, so no polling is
    // needed.
    glGetQueryObjectuivARB(query, GL_QUERY_RESULT_ARB, &primitives);
    glDeleteQueriesARB(1, &query);
    return primitives;
}

std::vector<unsigned char> readBackBuffer()
{
    std::vector<unsigned char> pixels(500 * 500 * 3);
    glFinish();
    readFromDrawnBuffer();
    // With an alignment of 1 the rows are packed without padding, 1500 bytes each, which is the
    // layout litAt indexes. The first row is the bottom of the window.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, 500, 500, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

bool litAt(const std::vector<unsigned char>& pixels, int x, int y)
{
    // Points outside the window count as unlit, which lets litNear probe around a pixel on the
    // border without reading past the vector.
    if (x < 0 || y < 0 || x >= 500 || y >= 500)
        return false;
    // For x = 2, y = 1 the pixel starts at byte (500 + 2) * 3 = 1506.
    const unsigned char* p = &pixels[(static_cast<size_t>(y) * 500 + x) * 3];
    return p[0] != 0 || p[1] != 0 || p[2] != 0;
}

bool litNear(const std::vector<unsigned char>& pixels, int x, int y)
{
    // The 3 x 3 block absorbs the difference of a pixel between a projected point, cut to whole
    // numbers, and what the rasteriser filled.
    for (int dy = -1; dy <= 1; dy++)
        for (int dx = -1; dx <= 1; dx++)
            if (litAt(pixels, x + dx, y + dy))
                return true;
    return false;
}

size_t countLit(const std::vector<unsigned char>& pixels)
{
    size_t lit = 0;
    for (int y = 0; y < 500; y++)
        for (int x = 0; x < 500; x++)
            lit += litAt(pixels, x, y);
    return lit;
}

GLint bufferParameter(GLenum target, GLuint buffer, GLenum name)
{
    // The target is left with no buffer bound, whatever was bound before, so don't call this while
    // relying on a binding.
    glBindBufferARB(target, buffer);
    GLint value = 0;
    glGetBufferParameterivARB(target, name, &value);
    glBindBufferARB(target, 0);
    return value;
}

// Counts glDeleteBuffersARB calls while it lives, passing them on.
class DeleteBuffersCounter {
public:
    // The entry point is a variable, so it can be swapped. Its old value must be saved in the
    // initialiser, before the body overwrites it; otherwise count() would end up calling itself.
    DeleteBuffersCounter() : real(glDeleteBuffersARB)
    {
        instance = this;
        glDeleteBuffersARB = count;
    }
    ~DeleteBuffersCounter()
    {
        // The driver's function goes back before instance is cleared, so count() is never
        // reachable with a null instance.
        glDeleteBuffersARB = real;
        instance = nullptr;
    }

    int calls = 0;
    std::vector<GLuint> names;

private:
    // The GL signature has no room for an object pointer, so the static count() finds its counter
    // here. That allows one live counter at a time.
    static DeleteBuffersCounter* instance;
    PFNGLDELETEBUFFERSARBPROC real;

    static void APIENTRY count(GLsizei n, const GLuint* buffers)
    {
        instance->calls++;
        // The names are copied because the array belongs to the caller and need not outlive the
        // call.
        instance->names.insert(instance->names.end(), buffers, buffers + n);
        instance->real(n, buffers);
    }
};

DeleteBuffersCounter* DeleteBuffersCounter::instance = nullptr;

} // namespace

// On a compatibility context through the bindings' arrays and the demo's
// matrices; on a core profile through the program's position attribute, the
// same camera as a uniform.
TEST(MeshGl, TorusDrawsWhereItProjectsInOneDraw)
{
    const bool core = isCoreProfileContext();
    // A grid of 30 x 30 quads: 1800 triangles on 31 x 31 = 961 vertices, the numbers the tests
    // below rely on.
    std::unique_ptr<Mesh> torus(makeTorus(1, 3, 30, 30));
    ASSERT_NE(torus, nullptr);
    addDemoBindings(*torus);
    torus->createBuffers();

    // It has to stay alive across the render call, since its destructor ends the use of the
    // program.
    const CoreProgram program;
    if (core)
        glViewport(0, 0, 500, 500);
    else
        setDemoView();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (!core)
        glColor4f(1, 0, 0, 1);
    // Every triangle from one draw of 3 x numFaces indices.
    EXPECT_EQ(countPrimitives([&] { torus->render(); }), 1800u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    const std::vector<unsigned char> pixels = readBackBuffer();
    GLdouble model[16], projection[16];
    GLint viewport[4] = { 0, 0, 500, 500 };
    if (!core) {
        glGetDoublev(GL_MODELVIEW_MATRIX, model);
        glGetDoublev(GL_PROJECTION_MATRIX, projection);
        glGetIntegerv(GL_VIEWPORT, viewport);
    }
    const mat4 camera = demoViewProjection();
    // Every seventh face is enough, 258 of the 1800; 7 shares no factor with 30, so the samples
    // wander over the whole grid.
    for (int32_t f = 0; f < torus->numFaces; f += 7) {
        // The average of the three corners lies inside the face, away from its edges. A face on
        // the far side passes too, because nearer parts of the closed surface light the same
        // pixel.
        vec3 c(0, 0, 0);
        for (int k = 0; k < 3; k++) {
            const vec4& p = torus->vertices[torus->faces[f].index[k]].pos;
            c += vec3(p.x, p.y, p.z) * (1.0f / 3);
        }
        GLdouble wx, wy, wz;
        if (core) {
            const vec3 ndc = camera.transformPoint(c);
            // From the range -1 to 1 to window pixels: -1 gives 0, 0 gives 250 and 1 gives 500.
            wx = (ndc.x + 1) * 250;
            wy = (ndc.y + 1) * 250;
        } else {
            ASSERT_TRUE(gluProject(c.x, c.y, c.z, model, projection, viewport, &wx, &wy, &wz));
        }
        EXPECT_TRUE(litNear(pixels, static_cast<int>(wx), static_cast<int>(wy))) << "face " << f;
    }
    // The hole: the line of sight through the origin misses the tube.
    EXPECT_FALSE(litAt(pixels, 250, 250));
    EXPECT_FALSE(litAt(pixels, 2, 2));
    // At least 8 percent of the 250000 pixels, which a picture of mere points or thin lines would
    // not reach.
    EXPECT_GT(countLit(pixels), 20000u);

    if (!core) {
        // The default material made the current colour white.
        GLfloat color[4];
        // Red was set before the draw, so green and blue at 1 can only come from the material.
        glGetFloatv(GL_CURRENT_COLOR, color);
        EXPECT_EQ(color[0], 1);
        EXPECT_EQ(color[1], 1);
        EXPECT_EQ(color[2], 1);
    }
}

TEST(MeshGl, RenderLeavesClientStateAsFound)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    std::unique_ptr<Mesh> torus(makeTorus(1, 3, 30, 30));
    ASSERT_NE(torus, nullptr);
    addDemoBindings(*torus);
    torus->createBuffers();
    setDemoView();

    // State of the caller's own: a client array on unit 3 (read by the draw,
    // so large enough), a vertex pointer that is set but not enabled.
    std::vector<GLfloat> own(2 * 961, 0.5f);
    glClientActiveTextureARB(GL_TEXTURE3_ARB);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, 0, own.data());
    // Size 2 and stride 8 are neither GL's defaults nor the layout of the mesh's vertices, so the
    // checks below can tell a restored pointer from a reset or forgotten one.
    glVertexPointer(2, GL_FLOAT, 8, own.data());

    torus->render();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    GLint value = 0;
    // Unit 3 is checked before the loop below, which itself changes the active client unit.
    glGetIntegerv(GL_CLIENT_ACTIVE_TEXTURE_ARB, &value);
    EXPECT_EQ(value, GL_TEXTURE3_ARB);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    GLvoid* pointer = nullptr;
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, own.data());
    // These are the three units the demo bindings feed, so render() had to enable their arrays and
    // must have disabled them again.
    for (GLenum unit : { GL_TEXTURE0_ARB, GL_TEXTURE1_ARB, GL_TEXTURE2_ARB }) {
        glClientActiveTextureARB(unit);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY)) << "unit " << unit - GL_TEXTURE0_ARB;
    }
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_NORMAL_ARRAY));
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    EXPECT_EQ(pointer, own.data());
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &value);
    EXPECT_EQ(value, 2);
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &value);
    EXPECT_EQ(value, 8);
    // A buffer left bound would make GL read the caller's next client pointers as offsets into
    // that buffer.
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING_ARB, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING_ARB, &value);
    EXPECT_EQ(value, 0);
}

TEST(MeshGl, BuffersHoldTheVerticesAndTheFaceIndices)
{
    std::unique_ptr<Mesh> torus(makeTorus(1, 3, 30, 30));
    ASSERT_NE(torus, nullptr);
    torus->createBuffers();
    ASSERT_NE(torus->vertexBuffer, 0u);
    ASSERT_NE(torus->indexBuffer, 0u);
    // A vertex is 19 floats, 76 bytes: four each for pos and color, three each for n, t and b, and
    // two for tex. A new field in Vertex changes this number here and in the read-back below.
    EXPECT_EQ(bufferParameter(GL_ARRAY_BUFFER_ARB, torus->vertexBuffer, GL_BUFFER_SIZE_ARB), 961 * 76);
    EXPECT_EQ(bufferParameter(GL_ARRAY_BUFFER_ARB, torus->vertexBuffer, GL_BUFFER_USAGE_ARB), GL_STREAM_DRAW_ARB);
    // Three 32-bit indices make the 12 bytes of a face.
    EXPECT_EQ(bufferParameter(GL_ELEMENT_ARRAY_BUFFER_ARB, torus->indexBuffer, GL_BUFFER_SIZE_ARB), 1800 * 12);
    EXPECT_EQ(bufferParameter(GL_ELEMENT_ARRAY_BUFFER_ARB, torus->indexBuffer, GL_BUFFER_USAGE_ARB),
              GL_STATIC_DRAW_ARB);

    std::vector<GLuint> indices(1800 * 3);
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, torus->indexBuffer);
    glGetBufferSubDataARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0, 1800 * 12, indices.data());
    glBindBufferARB(GL_ELEMENT_ARRAY_BUFFER_ARB, 0);
    for (int32_t f = 0; f < 1800; f++)
        for (int k = 0; k < 3; k++)
            ASSERT_EQ(indices[f * 3 + k], static_cast<GLuint>(torus->faces[f].index[k])) << "face " << f;

    // A second upload reuses both buffer objects and sends the arrays as
    // they are now.
    const GLuint vertexBuffer = torus->vertexBuffer;
    const GLuint indexBuffer = torus->indexBuffer;
    // The last vertex is the one changed, so an upload that stopped short would be caught.
    torus->vertices[960].pos.x = 42;
    torus->createBuffers();
    EXPECT_EQ(torus->vertexBuffer, vertexBuffer);
    EXPECT_EQ(torus->indexBuffer, indexBuffer);
    Vertex last;
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, vertexBuffer);
    // Byte 960 * 76 = 72960 is where the last of the 961 vertices starts.
    glGetBufferSubDataARB(GL_ARRAY_BUFFER_ARB, 960 * 76, 76, &last);
    glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    EXPECT_EQ(last.pos.x, 42);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(MeshGl, AMeshWithoutFacesDrawsNothing)
{
    std::unique_ptr<Mesh> mesh(meshOf({ makeVertex(vec3(0, 0, 0)), makeVertex(vec3(1, 0, 0)),
                                        makeVertex(vec3(0, 1, 0)) },
                                      {}));
    ASSERT_TRUE(mesh->addArrayBinding(0, 0));
    mesh->createBuffers();
    // With no faces the index buffer still exists as an object, only with a size of 0, and
    // creating it raises no GL error.
    EXPECT_EQ(bufferParameter(GL_ELEMENT_ARRAY_BUFFER_ARB, mesh->indexBuffer, GL_BUFFER_SIZE_ARB), 0);
    const CoreProgram program;
    if (!isCoreProfileContext())
        setFeedbackView();
    // The window is cleared first, so a single lit pixel afterwards would have to come from the
    // mesh.
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_EQ(countPrimitives([&] { mesh->render(); }), 0u);
    EXPECT_EQ(countLit(readBackBuffer()), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(MeshGl, RenderBeforeCreateBuffersDoesNothing)
{
    const bool core = isCoreProfileContext();
    std::unique_ptr<Mesh> torus(makeTorus(1, 3, 30, 30));
    ASSERT_NE(torus, nullptr);
    addDemoBindings(*torus);
    const CoreProgram program;
    if (!core) {
        setDemoView();
        // Red has no green in it while the default material is white, so the green component tells
        // whether render() applied the material.
        glColor4f(1, 0, 0, 1);
    }
    EXPECT_EQ(countPrimitives([&] { torus->render(); }), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    if (!core) {
        GLfloat color[4];
        glGetFloatv(GL_CURRENT_COLOR, color);
        EXPECT_EQ(color[1], 0) << "the material is applied only when drawing";
    }
}

TEST(MeshGl, DestroyingDeletesOnlyBuffersThatExist)
{
    DeleteBuffersCounter counter;
    // A mesh that was never uploaded must not call the delete function at all, not even with names
    // of 0, which GL would ignore.
    delete makeTorus(1, 3, 30, 30);
    EXPECT_EQ(counter.calls, 0);

    Mesh* torus = makeTorus(1, 3, 30, 30);
    ASSERT_NE(torus, nullptr);
    torus->createBuffers();
    // The names are read while the mesh still exists; the raw pointer lets the test choose the
    // moment of destruction.
    const GLuint vertexBuffer = torus->vertexBuffer;
    const GLuint indexBuffer = torus->indexBuffer;
    delete torus;
    EXPECT_EQ(counter.calls, 2);
    // The mesh deletes its buffers in two calls, the vertex buffer first. The counter passes them
    // on, so the names are gone in the driver as well.
    EXPECT_EQ(counter.names, (std::vector<GLuint>{ vertexBuffer, indexBuffer }));
    EXPECT_FALSE(glIsBufferARB(vertexBuffer));
    EXPECT_FALSE(glIsBufferARB(indexBuffer));
}

TEST(MeshGl, BindingsSendTheirComponentsFromTheirOffsets)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    // One triangle whose every field differs; vertex 1 has w = 2.
    std::vector<Vertex> vertices;
    // Most values depend on the vertex number, so a wrong offset or stride brings in a value that
    // does not match.
    for (int i = 0; i < 3; i++) {
        const float f = static_cast<float>(i);
        Vertex v = makeVertex(vec3(f, 1 + f, 0.5f), vec2(0.1f + f, 0.2f + f));
        v.n = vec3(0.3f, 0.4f, f);
        v.t = vec3(1 + f, 2, 3);
        v.b = vec3(-1, -2, -f);
        v.color = vec4(0.25f * f, 0.5f, 0.75f, 1);
        vertices.push_back(v);
    }
    // Divided by w this is (1, 2, 0.5), the place vertex 1 had before. If only three floats were
    // sent, it would land at (2, 4, 1) instead.
    vertices[1].pos = vec4(2, 4, 1, 2);
    vertices[1].color = vec4(0.2f, 0.4f, 0.6f, 0.5f);

    // Tells which part of a feedback vertex a case is compared with.
    enum Seen { texCoord, color, position };
    struct Case {
        const char* what;
        int32_t component, target;
        Seen seen;
        std::function<vec4(const Vertex&)> expected;
    };
    // GL fills in what an array does not supply: two floats become (x, y, 0, 1) and three become
    // (x, y, z, 1). That is why color and pos arrive at a texture unit with 1 as their last
    // component, whatever their own fourth float holds.
    const Case cases[] = {
        { "pos, all four floats", 0, 0, position,
          [](const Vertex& v) { return vec4(v.pos.x / v.pos.w, v.pos.y / v.pos.w, v.pos.z / v.pos.w, 1); } },
        { "tex: two floats", 3, 10, texCoord, [](const Vertex& v) { return vec4(v.tex.x, v.tex.y, 0, 1); } },
        { "t: three floats", 4, 10, texCoord, [](const Vertex& v) { return vec4(v.t, 1); } },
        { "b", 5, 10, texCoord, [](const Vertex& v) { return vec4(v.b, 1); } },
        { "n", 1, 10, texCoord, [](const Vertex& v) { return vec4(v.n, 1); } },
        { "color to a unit: three floats", 2, 10, texCoord,
          [](const Vertex& v) { return vec4(v.color.x, v.color.y, v.color.z, 1); } },
        { "pos to a unit: x, y, z", 0, 10, texCoord,
          [](const Vertex& v) { return vec4(v.pos.x, v.pos.y, v.pos.z, 1); } },
        { "color", 2, 2, color, [](const Vertex& v) { return v.color; } },
        { "color as a position", 2, 0, position,
          [](const Vertex& v) { return vec4(v.color.x / v.color.w, v.color.y / v.color.w, v.color.z / v.color.w, 1); } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<Mesh> mesh(meshOf(vertices, { plainFace(0, 1, 2) }));
        // Without an array on target 0 no vertices would be drawn, so cases for other targets bind
        // pos as well. Cases for target 0 supply the position themselves.
        if (c.target != 0) {
            ASSERT_TRUE(mesh->addArrayBinding(0, 0));
        }
        ASSERT_TRUE(mesh->addArrayBinding(c.component, c.target));
        mesh->createBuffers();
        setFeedbackView();
        const std::vector<FeedbackVertex> seen = feedbackVertices(captureFeedback([&] { mesh->render(); }));
        ASSERT_EQ(seen.size(), 3u);
        for (int i = 0; i < 3; i++) {
            const vec4 e = c.expected(mesh->vertices[i]);
            float got[4];
            const FeedbackVertex& v = seen[i];
            switch (c.seen) {
            case texCoord:
                std::copy(v.tex, v.tex + 4, got);
                break;
            case color:
                std::copy(v.color, v.color + 4, got);
                break;
            case position: {
                // Feedback reports positions after the view transform, so they are taken back to
                // object space here. The division by w has already happened, which is why the
                // fourth value is a plain 1 on both sides.
                const vec3 p = objectPosition(v);
                got[0] = p.x;
                got[1] = p.y;
                got[2] = p.z;
                got[3] = 1;
                break;
            }
            }
            for (int k = 0; k < 4; k++)
                EXPECT_NEAR(got[k], e[k], 1e-4f) << "vertex " << i << " component " << k;
        }
    }
}

namespace {

// A vertex program that passes the texture coordinate of one unit on as the
// unit-0 coordinate, which is the one feedback reports.
GLhandleARB passUnitOn(int unit)
{
    // For unit 3 the last statement reads gl_TexCoord[0] = gl_MultiTexCoord3. ftransform() keeps
    // the position the fixed pipeline would give, and with no fragment shader attached the rest of
    // that pipeline stays in charge.
    const std::string source = "void main() { gl_Position = ftransform(); gl_TexCoord[0] = gl_MultiTexCoord" +
                               std::to_string(unit) + "; }";
    const GLcharARB* text = source.c_str();
    GLhandleARB shader = glCreateShaderObjectARB(GL_VERTEX_SHADER_ARB);
    glShaderSourceARB(shader, 1, &text, nullptr);
    glCompileShaderARB(shader);
    GLhandleARB program = glCreateProgramObjectARB();
    glAttachObjectARB(program, shader);
    glLinkProgramARB(program);
    // The shader is only marked for deletion while it is attached; it goes when the caller deletes
    // the program.
    glDeleteObjectARB(shader);
    GLint linked = 0;
    glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    // An ASSERT cannot be used in a function that returns a value, so a failed link is recorded
    // and the test carries on.
    EXPECT_TRUE(linked);
    return program;
}

} // namespace

TEST(MeshGl, TexCoordTargetsFeedTheirOwnUnits)
{
    REQUIRE_COMPATIBILITY_PROFILE();
    std::vector<Vertex> vertices = { makeVertex(vec3(0, 0, 0)), makeVertex(vec3(1, 0, 0)),
                                     makeVertex(vec3(0, 1, 0)) };
    for (int i = 0; i < 3; i++)
        vertices[i].t = vec3(1, 2, static_cast<float>(i));
    // Targets 10 to 17 stand for texture units 0 to 7.
    for (int unit = 0; unit < 8; unit++) {
        SCOPED_TRACE(testing::Message() << "target " << 10 + unit);
        std::unique_ptr<Mesh> mesh(meshOf(vertices, { plainFace(0, 1, 2) }));
        ASSERT_TRUE(mesh->addArrayBinding(0, 0));
        ASSERT_TRUE(mesh->addArrayBinding(4, 10 + unit));
        mesh->createBuffers();
        setFeedbackView();
        const GLhandleARB program = passUnitOn(unit);
        // The program must be in use during the render, since feedback would otherwise show unit 0
        // whatever the target.
        glUseProgramObjectARB(program);
        const std::vector<FeedbackVertex> seen = feedbackVertices(captureFeedback([&] { mesh->render(); }));
        glUseProgramObjectARB(0);
        glDeleteObjectARB(program);
        ASSERT_EQ(seen.size(), 3u);
        for (int i = 0; i < 3; i++) {
            // A unit that got no array would deliver its current coordinate, the same for all
            // three vertices, so the third component, equal to the vertex number, shows that the
            // array was really read.
            EXPECT_EQ(seen[i].tex[0], 1) << "vertex " << i;
            EXPECT_EQ(seen[i].tex[1], 2) << "vertex " << i;
            EXPECT_EQ(seen[i].tex[2], i) << "vertex " << i;
        }
    }
}
