// Uniforms, samplers and attributes of a linked program, read back from the
// driver or seen in the pixels it draws.

#include "glsl/ShaderProgram.h"
#include "tests/glsl/ShaderTestSupport.h"
#include "tests/support/GlWindow.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Checks what the setters and getters of ShaderProgram do once a program is linked. The
// ShaderUniforms fixture links and binds a fresh program for each test, once through the interface
// the context offers and once through the ARB one. Values set by name or location are read back
// through the program or through driverValues(), while countCalls() on the entry point that
// slotOf() picks tells whether a call reached GL. The sampler test stands outside the fixture,
// with shaders of its own, and judges by the pixels drawn. Fixture tests must leave no GL error
// pending, since TearDown() checks the flag.
const std::string kVertex = "attribute vec4 weight;\n"
                            "varying vec4 w;\n"
                            "void main() { w = weight; gl_Position = gl_Vertex; }\n";
// Every uniform takes part in the colour, so none is optimised away.
const std::string kFragment = "uniform vec4 u4;\n"
                              "uniform vec3 u3;\n"
                              "uniform vec2 u2;\n"
                              "uniform float uf;\n"
                              "uniform int ui;\n"
                              "uniform mat4 um4;\n"
                              "uniform mat3 um3;\n"
                              "uniform sampler2D map;\n"
                              "varying vec4 w;\n"
                              "void main() {\n"
                              "    gl_FragColor = u4 + vec4(u3, uf) + vec4(u2, float(ui), 0.0) + um4 * w\n"
                              "        + vec4(um3 * w.xyz, 0.0) + texture2D(map, w.xy);\n"
                              "}\n";

// Compares to within a few units in the last place. The checks are non-fatal, so one bad component
// doesn't hide the others.
void expectVector(const vec4& v, float x, float y, float z, float w)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.w, w);
}

// Which interface the fixture's program is made through: the OpenGL 2.0 one
// the context offers, or the ARB shader objects, which a program takes where
// the 2.0 entry points are missing (they are hidden here while it builds).
enum class Interface { whatTheContextHas, arb };

// Each test gets its own program, already linked and in use when the body starts, so values set by
// one test can't reach the next. The parameter decides the interface the program is made through,
// and every TEST_P here runs once for each.
class ShaderUniforms : public testing::TestWithParam<Interface> {
protected:
    void SetUp() override
    {
        if (GetParam() == Interface::arb)
            REQUIRE_COMPATIBILITY_PROFILE();
        auto vertex = memorySource(kVertex);
        auto fragment = memorySource(kFragment);
        {
            // Hidden only within this block: the driver's entry point is back before the test body
            // runs, also when the assertion below leaves SetUp early. The program keeps the
            // interface it was built with.
            const HiddenEntryPoint hideProgram(glCreateProgram, GetParam() == Interface::arb);
            ASSERT_TRUE(program.loadShaders(vertex.get(), fragment.get())) << program.getLog();
        }
        // Guards the parameter itself. If hiding the entry point had no effect, the ARB run would
        // quietly repeat the 2.0 run and still pass.
        ASSERT_EQ(program.usesCoreInterface(), GetParam() != Interface::arb);
        program.bind();
        // GL reports the program in use, so this has to follow bind().
        handle = currentProgram();
    }
    void TearDown() override
    {
        program.unbind();
        // Catches an error raised anywhere in the test body. Reading the flag also clears it, so
        // the next test doesn't inherit the error.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }

    // The uniform as the driver holds it, up to sixteen floats.
    std::vector<float> driverValues(const char* name, int count)
    {
        // GL writes as many floats as the uniform's type has and is given no buffer size, so there
        // is room for the largest, a mat4. For um3 it fills nine, and the resize to count drops
        // the seven zeros left over.
        std::vector<float> values(16, 0.0f);
        glGetUniformfvARB(handle, program.locForUniformName(name), values.data());
        values.resize(count);
        return values;
    }

    ShaderProgram program;
    // The driver's name for program, taken in SetUp once it is bound; driverValues() needs it to
    // ask GL directly.
    GLhandleARB handle = 0;
};

// Runs call with the entry point slot counting instead of calling the driver;
// gives the call's result and the number of calls that reached slot.
template <typename Slot>
std::pair<bool, int> countCalls(Slot& slot, const std::function<bool()>& call)
{
    // The counter starts from 0 and gives the entry point back when this function returns. Its
    // count is a static shared by all entry points of one signature, such as glUniform3fv and
    // glUniform4fv, so two counters of that kind must not be alive together.
    CallCounter counter(slot);
    bool result = call();
    return { result, counter.count() };
}

// The entry point of the interface the program was made through: the OpenGL
// 2.0 one, or the ARB one of the same meaning.
template <typename Slot>
Slot& slotOf(const ShaderProgram& program, Slot& core, Slot& arb)
{
    // Returned by reference, because countCalls() has to overwrite the entry point variable
    // itself; a copy would leave the driver's function in place and count nothing.
    return program.usesCoreInterface() ? core : arb;
}

} // namespace

TEST_P(ShaderUniforms, VectorsAndScalarsRoundTrip)
{
    // One uniform with both ways to set it and the four floats expected after each. The two values
    // differ, so a location setter that did nothing would leave the first value behind and fail:
    // u4 would still read 1, 2, 3, 4 instead of -1, -2, -3, -4.
    struct Case {
        const char* name;
        std::function<bool(ShaderProgram&, const char*)> setByName;
        std::function<bool(ShaderProgram&, GLint)> setByLocation;
        vec4 byName;
        vec4 byLocation;
    };
    const Case cases[] = {
        { "u4", [](ShaderProgram& p, const char* n) { return p.setUniformVector(n, vec4(1, 2, 3, 4)); },
          [](ShaderProgram& p, GLint l) { return p.setUniformVector(l, vec4(-1, -2, -3, -4)); }, vec4(1, 2, 3, 4),
          vec4(-1, -2, -3, -4) },
        // Components the uniform lacks read as 0.
        { "u3", [](ShaderProgram& p, const char* n) { return p.setUniformVector(n, vec3(5, 6, 7)); },
          [](ShaderProgram& p, GLint l) { return p.setUniformVector(l, vec3(-5, -6, -7)); }, vec4(5, 6, 7, 0),
          vec4(-5, -6, -7, 0) },
        { "u2", [](ShaderProgram& p, const char* n) { return p.setUniformVector(n, vec2(8, 9)); },
          [](ShaderProgram& p, GLint l) { return p.setUniformVector(l, vec2(-8, -9)); }, vec4(8, 9, 0, 0),
          vec4(-8, -9, 0, 0) },
        { "uf", [](ShaderProgram& p, const char* n) { return p.setUniformFloat(n, 10.5f); },
          [](ShaderProgram& p, GLint l) { return p.setUniformFloat(l, -0.25f); }, vec4(10.5f, 0, 0, 0),
          vec4(-0.25f, 0, 0, 0) },
        { "ui", [](ShaderProgram& p, const char* n) { return p.setUniformInt(n, 7); },
          [](ShaderProgram& p, GLint l) { return p.setUniformInt(l, -3); }, vec4(7, 0, 0, 0), vec4(-3, 0, 0, 0) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.setByName(program, c.name));
        const vec4& a = c.byName;
        // The getter gives floats whatever the uniform's type, so the int ui set to 7 is expected
        // as 7, 0, 0, 0.
        expectVector(program.getUniformVector(c.name), a.x, a.y, a.z, a.w);
        EXPECT_TRUE(c.setByLocation(program, program.locForUniformName(c.name)));
        const vec4& b = c.byLocation;
        expectVector(program.getUniformVector(c.name), b.x, b.y, b.z, b.w);
    }
    // An unknown name gives zeros, which can't be told from a uniform that holds zeros.
    expectVector(program.getUniformVector("absent"), 0, 0, 0, 0);
}

TEST_P(ShaderUniforms, MatricesRoundTripInStorageOrder)
{
    mat4 m4;
    float raw[16];
    for (int k = 0; k < 16; k++) {
        // Every element is different, so a swap of rows and columns shows. k = 6 puts 7 in
        // m[1][2], and the driver must hold 7 at index 6; a transposed upload would already fail
        // at index 1, with 5 in place of 2.
        m4.m[k / 4][k % 4] = static_cast<float>(k + 1);
        // Zero or negative, unlike the 1 to 16 in m4, so the second upload to um4 can't pass on
        // what the first one left.
        raw[k] = static_cast<float>(-k);
    }
    mat3 m3;
    // Steps of ten: k = 5 puts 50 in m[1][2]. Transposed, index 1 would hold 30 instead of 10.
    for (int k = 0; k < 9; k++)
        m3.m[k / 3][k % 3] = static_cast<float>(10 * k);

    EXPECT_TRUE(program.setUniformMatrix("um4", m4));
    std::vector<float> values = driverValues("um4", 16);
    for (int k = 0; k < 16; k++)
        EXPECT_FLOAT_EQ(values[k], m4.m[k / 4][k % 4]) << "element " << k;
    // A matrix read as a vector gives its first four floats.
    expectVector(program.getUniformVector("um4"), 1, 2, 3, 4);

    EXPECT_TRUE(program.setUniformMatrix("um4", raw));
    values = driverValues("um4", 16);
    for (int k = 0; k < 16; k++)
        EXPECT_FLOAT_EQ(values[k], raw[k]) << "element " << k;

    EXPECT_TRUE(program.setUniformMatrix("um3", m3));
    values = driverValues("um3", 9);
    for (int k = 0; k < 9; k++)
        EXPECT_FLOAT_EQ(values[k], m3.m[k / 3][k % 3]) << "element " << k;
}

TEST_P(ShaderUniforms, AbsentNameMakesNoCall)
{
    // A kind of setter, a name the program does have, and a call that reports the setter's result
    // with the number of GL calls it made.
    struct Case {
        const char* label;
        const char* present;
        std::function<std::pair<bool, int>(ShaderProgram&, const char*)> call;
    };
    const mat4 m4 = mat4();
    const mat3 m3 = mat3::identity();
    const float raw[16] = {};
    const Case cases[] = {
        { "vec4", "u4",
          [](ShaderProgram& p, const char* n) {
              return countCalls(slotOf(p, glUniform4fv, glUniform4fvARB), [&] { return p.setUniformVector(n, vec4(1, 2, 3, 4)); });
          } },
        { "vec3", "u3",
          [](ShaderProgram& p, const char* n) {
              return countCalls(slotOf(p, glUniform3fv, glUniform3fvARB), [&] { return p.setUniformVector(n, vec3(1, 2, 3)); });
          } },
        { "vec2", "u2",
          [](ShaderProgram& p, const char* n) {
              return countCalls(slotOf(p, glUniform2fv, glUniform2fvARB), [&] { return p.setUniformVector(n, vec2(1, 2)); });
          } },
        { "float", "uf",
          [](ShaderProgram& p, const char* n) {
              return countCalls(slotOf(p, glUniform1f, glUniform1fARB), [&] { return p.setUniformFloat(n, 1.0f); });
          } },
        { "int", "ui",
          [](ShaderProgram& p, const char* n) {
              return countCalls(slotOf(p, glUniform1i, glUniform1iARB), [&] { return p.setUniformInt(n, 1); });
          } },
        { "mat4", "um4",
          [&](ShaderProgram& p, const char* n) {
              return countCalls(slotOf(p, glUniformMatrix4fv, glUniformMatrix4fvARB), [&] { return p.setUniformMatrix(n, m4); });
          } },
        { "float[16]", "um4",
          [&](ShaderProgram& p, const char* n) {
              return countCalls(slotOf(p, glUniformMatrix4fv, glUniformMatrix4fvARB), [&] { return p.setUniformMatrix(n, raw); });
          } },
        { "mat3", "um3",
          [&](ShaderProgram& p, const char* n) {
              return countCalls(slotOf(p, glUniformMatrix3fv, glUniformMatrix3fvARB), [&] { return p.setUniformMatrix(n, m3); });
          } },
        { "sampler", "map",
          [](ShaderProgram& p, const char* n) {
              // A sampler is set through the same entry point as an int uniform, since its value
              // is just the number of a texture unit.
              return countCalls(slotOf(p, glUniform1i, glUniform1iARB), [&] { return p.setTexture(n, 0); });
          } },
        { "attribute", "weight",
          [](ShaderProgram& p, const char* n) {
              return countCalls(slotOf(p, glVertexAttrib4fv, glVertexAttrib4fvARB), [&] { return p.setAttribute(n, vec4(1, 2, 3, 4)); });
          } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.call(program, "absent"), std::make_pair(false, 0));
        // Gives the zero above its meaning: with a name that exists the same setter makes exactly
        // one call, so the counter is on the entry point the setter really uses.
        EXPECT_EQ(c.call(program, c.present), std::make_pair(true, 1));
    }
}

TEST_P(ShaderUniforms, LocationFormsTestOnlyTheSampler)
{
    // The sampler form turns -1 down before it reaches GL. The two uniform forms below pass it on
    // and return true, so their true means that the call was made, not that a uniform was set.
    EXPECT_EQ(countCalls(slotOf(program, glUniform1i, glUniform1iARB), [&] { return program.setTexture(-1, 0); }), std::make_pair(false, 0));
    EXPECT_EQ(countCalls(slotOf(program, glUniform1i, glUniform1iARB), [&] { return program.setUniformInt(-1, 0); }), std::make_pair(true, 1));
    EXPECT_EQ(countCalls(slotOf(program, glUniform4fv, glUniform4fvARB), [&] { return program.setUniformVector(-1, vec4(1, 2, 3, 4)); }),
              std::make_pair(true, 1));
    // GL itself ignores location -1 without an error.
    EXPECT_TRUE(program.setUniformInt(-1, 0));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(ShaderSampler, SamplerReadsTheUnitItIsSetTo)
{
    // The language both context kinds compile; the quad's corners arrive in
    // attribute 0 (tests/support/GlDraw.h).
    const std::string vertex = "#version 330\nlayout(location = 0) in vec4 position;\n"
                               "void main() { gl_Position = position; }\n";
    const std::string fragment = "#version 330\nuniform sampler2D map;\nout vec4 fragColor;\n"
                                 "void main() { fragColor = texture(map, vec2(0.5)); }\n";
    ShaderProgram program;
    // The temporary sources last until the end of the full expression, which covers the whole of
    // loadShaders.
    ASSERT_TRUE(program.loadShaders(memorySource(vertex).get(), memorySource(fragment).get())) << program.getLog();

    // A red texture on unit 0 and a green one on unit 1.
    const unsigned char colours[2][4] = { { 255, 0, 0, 255 }, { 0, 255, 0, 255 } };
    GLuint textures[2];
    glGenTextures(2, textures);
    for (int unit = 0; unit < 2; unit++) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glBindTexture(GL_TEXTURE_2D, textures[unit]);
        // The default minifying filter uses mipmaps; nearest takes them out of the sampling and
        // returns the texel's colour unmixed.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, colours[unit]);
    }
    // The active unit only steers texture calls such as glBindTexture. What the shader samples
    // depends on its uniform, so this reset doesn't influence the draws.
    glActiveTextureARB(GL_TEXTURE0_ARB);

    auto drawAndRead = [] {
        glClearColor(0, 0, 0, 1);
        // Cleared to black before each draw, so a quad that fails to appear can't pass on the
        // pixel of the draw before it.
        glClear(GL_COLOR_BUFFER_BIT);
        return drawQuadAndReadCentre();
    };

    // Unit 1 goes first because a sampler is 0 after linking: starting with 0 would pass even if
    // setTexture did nothing. Going back to 0 then shows that the value can be changed again.
    for (int unit : { 1, 0 }) {
        SCOPED_TRACE(unit);
        program.bind();
        EXPECT_TRUE(program.setTexture("map", unit));
        // For unit 1 the pixel must be 0, 255, 0, 255, the bytes uploaded to that unit.
        EXPECT_EQ(drawAndRead(), std::vector<int>(colours[unit], colours[unit] + 4));
        program.unbind();
    }

    if (!isCoreProfileContext()) {
        // Unbound, the fixed-function pipeline draws the current colour again.
        glColor4ub(0, 0, 255, 255);
        // Blue is neither texture's colour nor the clear colour, so it can only come from the
        // current colour.
        EXPECT_EQ(drawAndRead(), (std::vector<int>{ 0, 0, 255, 255 }));
        // White is GL's initial current colour, put back for whatever draws next in this context.
        glColor4ub(255, 255, 255, 255);
    }

    // Counting down leaves unit 0 active when the loop ends.
    for (int unit : { 1, 0 }) {
        glActiveTextureARB(GL_TEXTURE0_ARB + unit);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glDeleteTextures(2, textures);
    // This test is outside the fixture, so it checks the error flag itself.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(ShaderUniforms, AttributeBindingTakesEffectAtTheNextLink)
{
    GLint before = program.indexForAttrName("weight");
    ASSERT_GE(before, 0);
    // Index 0 has no current value in the compatibility profile; keep clear of it.
    GLint wanted = before + 2;
    // The index must stay below the driver's limit, or GL would refuse the binding and the checks
    // below would fail for the wrong reason.
    ASSERT_LT(wanted, ShaderProgram::maxVertexAttribs());

    EXPECT_TRUE(program.bindAttributeTo(wanted, "weight"));
    // The binding was accepted, yet the linked program keeps its old index; it is the second
    // loadShaders on the same object that moves the attribute.
    EXPECT_EQ(program.indexForAttrName("weight"), before);
    ASSERT_TRUE(program.loadShaders(memorySource(kVertex).get(), memorySource(kFragment).get()))
        << program.getLog();
    EXPECT_EQ(program.indexForAttrName("weight"), wanted);
    EXPECT_EQ(program.indexForAttrName("absent"), -1);

    EXPECT_TRUE(program.setAttribute("weight", vec4(1, 2, 3, 4)));
    expectVector(program.getAttribute("weight"), 1, 2, 3, 4);
    // The same value read by index, which shows that the name form wrote to the newly linked
    // index. The next pair goes the other way, setting by index and reading by name.
    expectVector(program.getAttribute(wanted), 1, 2, 3, 4);
    EXPECT_TRUE(program.setAttribute(wanted, vec4(-1, 0.5f, 8, 16)));
    expectVector(program.getAttribute("weight"), -1, 0.5f, 8, 16);

    EXPECT_FALSE(program.setAttribute("absent", vec4(1, 1, 1, 1)));
    // Zeros rather than the -1, 0.5, 8, 16 set last, so an unknown name doesn't fall back on
    // another attribute.
    expectVector(program.getAttribute("absent"), 0, 0, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(Interfaces, ShaderUniforms,
                         testing::Values(Interface::whatTheContextHas, Interface::arb),
                         [](const testing::TestParamInfo<Interface>& info) {
                             // These become the suffixes of the test names, in place of plain 0
                             // and 1. GoogleTest accepts only letters, digits and underscores
                             // here, and each suffix must be unique.
                             return info.param == Interface::arb ? "Arb" : "ContextInterface";
                         });
