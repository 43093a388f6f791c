#include "tests/glsl/ShaderTestSupport.h"

#include "tests/support/GlDraw.h"
#include "tests/support/GlWindow.h"
#include "tests/support/Process.h"

#include <cstdlib>
#include <cstring>

namespace {

// Mesa skips compiling a shader that its disk cache has seen linked before,
// and its info log then stays empty. The tests compare build logs with the
// compiler's messages, so the cache is off before the first context exists.
// (Under Wine the driver reads the Unix environment that the process started
// with, so the Windows test run sets the variable before it starts.)
const bool shaderCacheOff = (setEnvironment("MESA_SHADER_CACHE_DISABLE", "true"), true);

} // namespace

std::unique_ptr<FileData> memorySource(const std::string& text)
{
    unsigned char* bytes = static_cast<unsigned char*>(std::malloc(text.size() + 1));
    std::memcpy(bytes, text.data(), text.size());
    return std::make_unique<FileData>(bytes, static_cast<int>(text.size()));
}

std::string infoLogOf(GLhandleARB object)
{
    GLint length = 0;
    glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    if (length < 1)
        return "";
    std::string text(length, '\0');
    GLsizei written = 0;
    glGetInfoLogARB(object, length, &written, &text[0]);
    text.resize(written);
    return text;
}

std::string compileLog(GLenum type, const std::string& text)
{
    GLhandleARB shader = glCreateShaderObjectARB(type);
    const GLcharARB* source = text.c_str();
    glShaderSourceARB(shader, 1, &source, nullptr);
    glCompileShaderARB(shader);
    std::string log = infoLogOf(shader);
    glDeleteObjectARB(shader);
    return log;
}

GLhandleARB currentProgram()
{
    return glGetHandleARB(GL_PROGRAM_OBJECT_ARB);
}

GLhandleARB attachedShader(GLhandleARB program, GLenum type)
{
    GLhandleARB shaders[8];
    GLsizei count = 0;
    glGetAttachedObjectsARB(program, 8, &count, shaders);
    for (GLsizei i = 0; i < count; i++) {
        GLint subtype = 0;
        glGetObjectParameterivARB(shaders[i], GL_OBJECT_SUBTYPE_ARB, &subtype);
        if (static_cast<GLenum>(subtype) == type)
            return shaders[i];
    }
    return 0;
}

void raiseGlError()
{
    // GL_TEXTURE_ENV names a texture environment, not a capability.
    glEnable(GL_TEXTURE_ENV);
}

std::vector<int> drawQuadAndReadCentre()
{
    drawRectangle();
    return readPixel(testWindowWidth() / 2, testWindowHeight() / 2);
}
