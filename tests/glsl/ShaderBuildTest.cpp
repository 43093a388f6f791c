// Building programs with Mesa's GLSL compiler: the build log against the
// driver's own info logs, stages left out for unreadable files, compile
// errors, long info logs, rebuilding, and the destructor at process exit.

#include "glsl/ShaderProgram.h"
#include "tests/glsl/ShaderTestSupport.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"
#include "tests/support/GlWindow.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The unknown extensions make the compiler write a warning into each info
// log, so the order of the driver's logs within the build log shows.
const std::string kVertex = "#extension GL_demokit_vertex_note : warn\n"
                            "void main() { gl_Position = gl_Vertex; }\n";
const std::string kFragment = "#extension GL_demokit_fragment_note : warn\n"
                              "void main() { gl_FragColor = vec4(1.0, 0.5, 0.25, 1.0); }\n";
const std::string kBrokenVertex = "void main() { gl_Position = undeclaredPosition; }\n";
const std::string kBrokenFragment = "void main() { gl_FragColor = vec3(1.0); }\n";

// Builds from memory; an empty text stands for a stage left out.
bool buildFromText(ShaderProgram& program, const std::string& vertex, const std::string& fragment)
{
    auto vertexSource = vertex.empty() ? nullptr : memorySource(vertex);
    auto fragmentSource = fragment.empty() ? nullptr : memorySource(fragment);
    return program.loadShaders(vertexSource.get(), fragmentSource.get());
}

} // namespace

TEST(ShaderBuild, BothFilesGiveTheStepsWithTheDriverLogsInOrder)
{
    TempDir dir;
    std::string vertexFile = dir.write("ok.vsh", kVertex);
    std::string fragmentFile = dir.write("ok.fsh", kFragment);

    ShaderProgram program;
    ASSERT_TRUE(program.loadShaders(vertexFile.c_str(), fragmentFile.c_str())) << program.getLog();

    program.bind();
    GLhandleARB handle = currentProgram();
    ASSERT_NE(handle, 0u);
    std::string vertexLog = infoLogOf(attachedShader(handle, GL_VERTEX_SHADER_ARB));
    std::string fragmentLog = infoLogOf(attachedShader(handle, GL_FRAGMENT_SHADER_ARB));
    EXPECT_NE(vertexLog.find("GL_demokit_vertex_note"), std::string::npos) << vertexLog;
    EXPECT_NE(fragmentLog.find("GL_demokit_fragment_note"), std::string::npos) << fragmentLog;
    EXPECT_EQ(program.getLog(), "Loading vertex shader\n" + vertexLog + "Loading fragment shader\n" + fragmentLog
                                    + "Linking programs\n" + infoLogOf(handle));

    program.unbind();
    EXPECT_EQ(currentProgram(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(ShaderBuild, UnreadableFileLeavesItsStageOut)
{
    enum Kind { Valid, Missing, Empty, Directory };
    struct Case {
        const char* label;
        Kind vertex;
        Kind fragment;
    };
    const Case cases[] = {
        { "missing vertex file", Missing, Valid },
        { "missing fragment file", Valid, Missing },
        { "empty vertex file", Empty, Valid },
        { "empty fragment file", Valid, Empty },
        { "directory as vertex file", Directory, Valid },
        { "both missing", Missing, Missing },
    };

    TempDir dir;
    dir.write("stage.vsh", kVertex);
    dir.write("stage.fsh", kFragment);
    dir.write("empty.vsh", "");
    dir.write("empty.fsh", "");
    dir.write("folder.vsh/inside", "x");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto fileFor = [&](Kind kind, const char* extension) {
            switch (kind) {
            case Valid: return dir.file(std::string("stage.") + extension);
            case Missing: return dir.file(std::string("absent.") + extension);
            case Empty: return dir.file(std::string("empty.") + extension);
            case Directory: return dir.file(std::string("folder.") + extension);
            }
            return std::string();
        };
        auto noteFor = [](Kind kind, const std::string& file, const char* stage) {
            if (kind == Missing)
                return "Cannot open \"" + file + "\"";
            if (kind == Valid)
                return std::string();
            return std::string("Error loading ") + stage + " shader";
        };
        std::string vertexFile = fileFor(c.vertex, "vsh");
        std::string fragmentFile = fileFor(c.fragment, "fsh");

        // What the remaining stage gives on its own.
        ShaderProgram alone;
        bool aloneResult
            = buildFromText(alone, c.vertex == Valid ? kVertex : "", c.fragment == Valid ? kFragment : "");

        ShaderProgram program;
        EXPECT_EQ(program.loadShaders(vertexFile.c_str(), fragmentFile.c_str()), aloneResult);
        EXPECT_EQ(program.getLog(),
                  noteFor(c.vertex, vertexFile, "vertex") + noteFor(c.fragment, fragmentFile, "fragment")
                      + alone.getLog());
    }
}

TEST(ShaderBuild, CompileErrorStopsBeforeLinking)
{
    struct Case {
        const char* label;
        std::string vertex;
        std::string fragment;
        std::string expectedLog;
    };
    const Case cases[] = {
        { "broken vertex shader", kBrokenVertex, kFragment,
          "Loading vertex shader\n" + compileLog(GL_VERTEX_SHADER_ARB, kBrokenVertex) },
        { "broken fragment shader", kVertex, kBrokenFragment,
          "Loading vertex shader\n" + compileLog(GL_VERTEX_SHADER_ARB, kVertex) + "Loading fragment shader\n"
              + compileLog(GL_FRAGMENT_SHADER_ARB, kBrokenFragment) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ShaderProgram program;
        EXPECT_FALSE(buildFromText(program, c.vertex, c.fragment));
        EXPECT_NE(c.expectedLog.find("error"), std::string::npos) << c.expectedLog;
        EXPECT_EQ(program.getLog(), c.expectedLog);
        EXPECT_EQ(program.getLog().find("Linking programs\n"), std::string::npos);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
}

TEST(ShaderBuild, EmptySourceInMemoryReachesTheCompiler)
{
    // A FileData without bytes has no first byte to point at; the compiler
    // still gets an (empty) text and answers with its own message.
    auto empty = memorySource("");
    ShaderProgram program;
    EXPECT_FALSE(program.loadShaders(empty.get(), nullptr));
    std::string compilerLog = compileLog(GL_VERTEX_SHADER_ARB, "");
    EXPECT_FALSE(compilerLog.empty());
    EXPECT_EQ(program.getLog(), "Loading vertex shader\n" + compilerLog);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(ShaderBuild, LongInfoLogArrivesWhole)
{
    // Info-log lengths as GL counts them, terminating zero included: the
    // largest that fits the fixed buffer, the smallest that does not, and one
    // well past it.
    const GLint lengths[] = { 2047, 2048, 2049, 6000 };
    for (GLint target : lengths) {
        SCOPED_TRACE(target);
        // Every undeclared name costs a couple of error lines; the name of the
        // last one is stretched until the log has exactly the length wanted.
        auto sourceWith = [&](int pad) {
            std::string text = "void main() {\n";
            for (int i = 0; i < target / 150; i++)
                text += "    undeclared" + std::to_string(i) + " = 1.0;\n";
            text += "    stretched" + std::string(pad, 'x') + " = 1.0;\n}\n";
            return text;
        };
        int pad = 1;
        std::string source, log;
        for (int attempt = 0; attempt < 4; attempt++) {
            source = sourceWith(pad);
            log = compileLog(GL_VERTEX_SHADER_ARB, source);
            GLint length = static_cast<GLint>(log.size()) + 1;
            if (length == target)
                break;
            pad += target - length;
            ASSERT_GT(pad, 0);
        }
        ASSERT_EQ(static_cast<GLint>(log.size()) + 1, target);

        ShaderProgram program;
        EXPECT_FALSE(buildFromText(program, source, ""));
        EXPECT_EQ(program.getLog(), "Loading vertex shader\n" + log);
    }
}

TEST(ShaderBuild, PendingGlErrorFailsAtOnceAndStaysOutOfTheLog)
{
    ShaderProgram program;
    raiseGlError();
    EXPECT_FALSE(buildFromText(program, kVertex, kFragment));
    EXPECT_EQ(program.getLog(), "");
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // The program object made before the check is used by the next build.
    EXPECT_TRUE(buildFromText(program, kVertex, kFragment)) << program.getLog();
    EXPECT_EQ(program.getLog().find("Loading vertex shader\n"), 0u);
}

TEST(ShaderBuild, RebuildReusesTheProgramWithOnlyTheNewShaders)
{
    ShaderProgram program;
    ASSERT_TRUE(buildFromText(program, kVertex, kFragment)) << program.getLog();
    std::string firstLog = program.getLog();
    program.bind();
    GLhandleARB handle = currentProgram();

    // Two main functions per stage would not link.
    const std::string otherFragment = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
    ASSERT_TRUE(buildFromText(program, kVertex, otherFragment)) << program.getLog();
    program.bind();
    EXPECT_EQ(currentProgram(), handle);
    GLhandleARB shaders[4];
    GLsizei count = 0;
    glGetAttachedObjectsARB(handle, 4, &count, shaders);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(program.getLog().substr(0, firstLog.size()), firstLog);
    EXPECT_EQ(program.getLog().substr(firstLog.size()).find("Loading vertex shader\n"), 0u);
    program.unbind();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(ShaderBuild, ClearDeletesTheObjectsAndTheNextBuildStartsAfresh)
{
    ShaderProgram program;
    ASSERT_TRUE(buildFromText(program, kVertex, kFragment));
    program.bind();
    GLhandleARB handle = currentProgram();
    GLhandleARB vertex = attachedShader(handle, GL_VERTEX_SHADER_ARB);
    program.unbind();

    program.clear();
    for (GLhandleARB deleted : { handle, vertex }) {
        GLint type = 0;
        glGetObjectParameterivARB(deleted, GL_OBJECT_TYPE_ARB, &type);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE)) << "object " << deleted << " still exists";
    }

    EXPECT_TRUE(buildFromText(program, kVertex, kFragment));
    program.bind();
    EXPECT_NE(currentProgram(), 0u);
    program.unbind();
}

TEST(ShaderBuild, ProgramWideObjectSurvivesTheExitProcessing)
{
    // The probe it starts opens a GLUT window on the display.
    if (testConfiguration() == TestConfiguration::headless)
        GTEST_SKIP() << "the probe needs a display";
    // Entry points never resolved, resolved but glDeleteObjectARB missing, and
    // the context released before the exit: no call through a null pointer
    // and none into a context that is not there.
    for (const char* mode : { "unresolved", "null-entry", "no-context" }) {
        SCOPED_TRACE(mode);
        ProcessResult result = runProcess({ DEMOKIT_SHADER_PROBE, mode });
        EXPECT_EQ(result.signal, 0) << result.err;
        EXPECT_EQ(result.exitStatus, 0) << result.err;
        EXPECT_EQ(result.out, "");
    }
}
