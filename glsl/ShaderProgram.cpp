/*
 * Compiles a vertex and a fragment source, links them into one GL program and passes values to and
 * from its uniforms and attributes. The interface flag is chosen when loadShaders creates the
 * program, and the GL calls that follow branch on it, because handles of one interface belong with
 * that interface's functions. Build text gathers in one log, while GL error texts go to a separate
 * string. A caller builds first, then binds, then sets uniforms: locations are looked up in this
 * object's program, but values land in whichever program is current.
 */
#include "glsl/ShaderProgram.h"

#include "files/FileSystem.h"
#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"

#include <GL/glu.h>

#include <cstdlib>

namespace {

// Info logs up to this size (terminating zero included) need no allocation.
const GLint kStackLogSize = 2048;

// The file's content, or null after logging why there is none. A stage
// without a source is left out of the build rather than failing it.
FileData* openSource(const char* fileName, const char* errorText, std::string& log)
{
    // On success the caller owns the returned object and must delete it.
    FileData* data = openFile(fileName);
    if (!data) {
        log += "Cannot open \"";
        log += fileName;
        log += "\"";
        return nullptr;
    }
    // An opened file that failed to read or has nothing in it is deleted here, since the caller
    // gets null and could not free it.
    if (!data->isOk() || data->isEof()) {
        log += errorText;
        delete data;
        return nullptr;
    }
    return data;
}

// The OpenGL 2.0 interface where the context has it (a core profile has
// nothing else); the ARB shader objects of old drivers otherwise. The
// sources' #version plays no part.
bool coreInterfaceAvailable()
{
    // 20 stands for OpenGL 2.0. The version alone is not enough: the two entry points must also
    // have been resolved, or the first create call would go through a null pointer.
    return getGLVersion() >= 20 && glCreateProgram && glCreateShader;
}

// The class-wide queries need a context as every other call does: without
// one they answer 0 and say so once, instead of reading a null entry point
// or a driver that is not there.
int getLimit(GLenum limit, const char* caller)
{
    if (!prepareGLCall("glsl", caller))
        return 0;
    // GL leaves the variable untouched when it rejects the enumerant, so an unknown limit answers
    // 0.
    GLint value = 0;
    glGetIntegerv(limit, &value);
    return value;
}

} // namespace

// Handle 0 doubles as "not made yet": loadShaders creates a program only when it finds 0, and
// loadShader and loadLog then ask the context for the interface instead of trusting the flag.
ShaderProgram::ShaderProgram() : program(0), vertexShader(0), fragmentShader(0), ok(false), core(false) {}

ShaderProgram::~ShaderProgram()
{
    clear();
}

bool ShaderProgram::loadShaders(const char* vertexFileName, const char* fragmentFileName)
{
    // Cleared before anything can fail, so an early return does not leave the result of a previous
    // build standing.
    ok = false;
    if (!prepareGLCall("glsl", "ShaderProgram::loadShaders"))
        return false;
    // Both files are opened before anything is compiled, so messages about unopened files come
    // ahead of the compile messages in the log.
    FileData* vertexSource = openSource(vertexFileName, "Error loading vertex shader", log);
    FileData* fragmentSource = openSource(fragmentFileName, "Error loading fragment shader", log);
    // Either pointer may be null here, which leaves that stage out. GL copies the source text when
    // it is handed over, so both objects can be deleted as soon as the build returns.
    bool linked = loadShaders(vertexSource, fragmentSource);
    delete vertexSource;
    delete fragmentSource;
    return linked;
}

bool ShaderProgram::loadShaders(const FileData* vertexSource, const FileData* fragmentSource)
{
    ok = false;
    if (!prepareGLCall("glsl", "ShaderProgram::loadShaders"))
        return false;
    // A rebuild keeps the same program object, so attribute bindings made between two builds still
    // apply. The interface is chosen at this one place; after clear() the handle is 0 and the
    // choice is made afresh.
    if (!program) {
        core = coreInterfaceAvailable();
        program = core ? glCreateProgram() : glCreateProgramObjectARB();
    }
    // GL errors stay pending until read, so one left by earlier calls outside this class also ends
    // the build here.
    if (!checkGlError())
        return false;
    // A rebuild of the same object must not link against the shaders of the
    // previous build as well (two main functions per stage never link).
    if (vertexShader || fragmentShader)
        releaseShaders();

    // A failed stage returns before linking. Its handle is already in the member, so the next
    // build or clear() deletes it.
    if (vertexSource && !loadStage(GL_VERTEX_SHADER_ARB, vertexShader, "Loading vertex shader\n", vertexSource))
        return false;
    if (fragmentSource
        && !loadStage(GL_FRAGMENT_SHADER_ARB, fragmentShader, "Loading fragment shader\n", fragmentSource))
        return false;

    log += "Linking programs\n";
    if (core)
        glLinkProgram(program);
    else
        glLinkProgramARB(program);
    // This catches misuse of the call. Shaders that do not fit together raise no GL error and show
    // up only in the link status read below.
    if (!checkGlError())
        return false;
    GLint linked = 0;
    if (core)
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
    else
        glGetObjectParameterivARB(program, GL_OBJECT_LINK_STATUS_ARB, &linked);
    // Read whether or not the link succeeded, since drivers may put warnings in the log of a good
    // link.
    loadLog(program);
    ok = linked != 0;
    return ok;
}

// The reference is to the vertexShader or fragmentShader member, filled before compiling so that a
// shader that fails is still released later. Only a compiled shader is attached. The ARB stage
// enumerants have the same values as the 2.0 ones, so one argument serves both create calls.
bool ShaderProgram::loadStage(GLenum type, GLhandleARB& shader, const char* message, const FileData* source)
{
    shader = core ? glCreateShader(type) : glCreateShaderObjectARB(type);
    log += message;
    if (!loadShader(shader, source))
        return false;
    if (core)
        glAttachShader(program, shader);
    else
        glAttachObjectARB(program, shader);
    return true;
}

void ShaderProgram::releaseShaders()
{
    // Two slots are enough, as a build attaches at most one shader per stage. GL is asked what is
    // attached because a shader that failed to compile never was, and detaching it would raise an
    // error. The count starts at 0, so a failed query detaches nothing.
    GLhandleARB attached[2];
    GLsizei count = 0;
    if (core) {
        // Detaching comes before deleting: a shader that is still attached is only marked for
        // deletion and would take part in the next link.
        glGetAttachedShaders(program, 2, &count, attached);
        for (GLsizei i = 0; i < count && i < 2; i++)
            glDetachShader(program, attached[i]);
        // 0 names no shader and is ignored.
        glDeleteShader(vertexShader);
        glDeleteShader(fragmentShader);
    } else {
        glGetAttachedObjectsARB(program, 2, &count, attached);
        for (GLsizei i = 0; i < count && i < 2; i++)
            glDetachObjectARB(program, attached[i]);
        glDeleteObjectARB(vertexShader);
        glDeleteObjectARB(fragmentShader);
    }
    vertexShader = 0;
    fragmentShader = 0;
}

// The source must not be null; loadStage's callers test for that. The shader may be one the caller
// made before any program exists.
bool ShaderProgram::loadShader(GLhandleARB shader, const FileData* source)
{
    if (!prepareGLCall("glsl", "ShaderProgram::loadShader"))
        return false;
    // An empty or unread FileData has no first byte (and may carry the length
    // -1, which GL would take as "zero-terminated"): hand GL an empty text.
    const GLcharARB* text = reinterpret_cast<const GLcharARB*>(source->getPtr(0));
    // The explicit length means the file's bytes need no terminating zero.
    GLint length = source->getLength();
    if (!text) {
        text = "";
        length = 0;
    }
    // Without a program the flag says nothing yet, so the choice is the one loadShaders would make
    // in this context.
    const bool coreShader = program ? core : coreInterfaceAvailable();
    if (coreShader) {
        glShaderSource(shader, 1, &text, &length);
        glCompileShader(shader);
    } else {
        glShaderSourceARB(shader, 1, &text, &length);
        glCompileShaderARB(shader);
    }
    // A syntax error in the source is not a GL error; it gets past this test and is reported by
    // the compile status.
    if (!checkGlError())
        return false;
    GLint compiled = 0;
    if (coreShader)
        glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    else
        glGetObjectParameterivARB(shader, GL_OBJECT_COMPILE_STATUS_ARB, &compiled);
    // Fetched before returning the status, so that a failed compile leaves its reasons in the log.
    loadLog(shader);
    return compiled != 0;
}

bool ShaderProgram::checkGlError()
{
    // Reading the error also clears it, so a second call straight afterwards normally reports
    // success. The stored text is not cleared by success and keeps describing the last failure.
    GLenum error = glGetError();
    if (error == GL_NO_ERROR)
        return true;
    // GLU returns null for a code it does not know, and a string must not be assigned from null.
    const GLubyte* text = gluErrorString(error);
    glError = text ? reinterpret_cast<const char*>(text) : "unknown GL error";
    return false;
}

void ShaderProgram::loadLog(GLhandleARB object)
{
    if (!prepareGLCall("glsl", "ShaderProgram::loadLog"))
        return;
    const bool coreObject = program ? core : coreInterfaceAvailable();
    // The 2.0 interface keeps shaders and programs apart.
    const bool isProgram = coreObject && glIsProgram(object);
    // The reported length counts the terminating zero, and 0 means there is no log. It starts at 0
    // so that a query that writes nothing reads as no log.
    GLint length = 0;
    if (!coreObject)
        glGetObjectParameterivARB(object, GL_OBJECT_INFO_LOG_LENGTH_ARB, &length);
    else if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    if (!checkGlError() || length < 1)
        return;

    GLcharARB stackBuffer[kStackLogSize];
    GLcharARB* buffer = stackBuffer;
    // A length of 2048 still fits the stack buffer; 2049 is the first to be allocated.
    if (length > kStackLogSize) {
        buffer = static_cast<GLcharARB*>(std::malloc(length));
        if (!buffer) {
            log = "ERROR: Could not allocate log buffer";
            return;
        }
    }
    // Starts at 0, so nothing is appended if the driver fails to write a count.
    GLsizei written = 0;
    if (!coreObject)
        glGetInfoLogARB(object, length, &written, buffer);
    else if (isProgram)
        glGetProgramInfoLog(object, length, &written, buffer);
    else
        glGetShaderInfoLog(object, length, &written, buffer);
    // The count the driver reports, kept inside the buffer, rather than a
    // search for its terminating zero.
    if (written > length - 1)
        written = length - 1;
    if (written > 0)
        log.append(buffer, written);
    // Only a buffer that came from malloc may be freed.
    if (buffer != stackBuffer)
        std::free(buffer);
}

void ShaderProgram::bind()
{
    if (!prepareGLCall("glsl", "ShaderProgram::bind"))
        return;
    // Makes this program the target of the uniform setters until another program is made current.
    if (core)
        glUseProgram(program);
    else
        glUseProgramObjectARB(program);
}

void ShaderProgram::unbind()
{
    if (!prepareGLCall("glsl", "ShaderProgram::unbind"))
        return;
    // Releases whichever program is current, not just this one.
    if (core)
        glUseProgram(0);
    else
        glUseProgramObjectARB(0);
}

void ShaderProgram::clear()
{
    // A program-wide object is cleared by the exit processing, possibly after
    // the context is gone or before the entry points were ever resolved; the
    // GL objects then die with their context and only the handles are reset.
    if (core && glDeleteProgram && hasCurrentGLContext()) {
        // The program goes first. If it is still current, GL postpones its deletion until it is
        // not, and the attached shaders live on with it until then.
        glDeleteProgram(program);
        glDeleteShader(vertexShader);
        glDeleteShader(fragmentShader);
    } else if (!core && glDeleteObjectARB && hasCurrentGLContext()) {
        glDeleteObjectARB(program);
        glDeleteObjectARB(vertexShader);
        glDeleteObjectARB(fragmentShader);
    }
    // The log and the interface flag are kept; the flag is chosen again by the next build because
    // the program handle is now 0.
    program = 0;
    vertexShader = 0;
    fragmentShader = 0;
    ok = false;
}

std::string ShaderProgram::getLog() const
{
    // Neither loadShaders nor clear() empties the log, so after a second build it holds the text
    // of both.
    return log;
}

bool ShaderProgram::setUniformVector(const char* name, const vec4& v)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setUniformVector"))
        return false;
    // The location is negative also for a uniform that is declared but unused, because the
    // compiler may drop it; false therefore need not mean a misspelt name.
    GLint loc = locForUniformName(name);
    if (loc < 0)
        return false;
    return setUniformVector(loc, v);
}

// True means that the call was issued, not that GL accepted it: no error is read here, and GL
// silently ignores location -1.
bool ShaderProgram::setUniformVector(GLint loc, const vec4& v)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setUniformVector"))
        return false;
    // The 1 counts array elements, not components: one vec4.
    if (core)
        glUniform4fv(loc, 1, v);
    else
        glUniform4fvARB(loc, 1, v);
    return true;
}

bool ShaderProgram::setUniformVector(const char* name, const vec3& v)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setUniformVector"))
        return false;
    GLint loc = locForUniformName(name);
    if (loc < 0)
        return false;
    return setUniformVector(loc, v);
}

// The size must match the declaration. Sent to a vec4 uniform, these three floats raise a GL error
// and leave the value unchanged, while the result is still true.
bool ShaderProgram::setUniformVector(GLint loc, const vec3& v)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setUniformVector"))
        return false;
    if (core)
        glUniform3fv(loc, 1, v);
    else
        glUniform3fvARB(loc, 1, v);
    return true;
}

bool ShaderProgram::setUniformVector(const char* name, const vec2& v)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setUniformVector"))
        return false;
    GLint loc = locForUniformName(name);
    if (loc < 0)
        return false;
    return setUniformVector(loc, v);
}

// For a vec2 uniform, under the same rules as the larger vectors.
bool ShaderProgram::setUniformVector(GLint loc, const vec2& v)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setUniformVector"))
        return false;
    if (core)
        glUniform2fv(loc, 1, v);
    else
        glUniform2fvARB(loc, 1, v);
    return true;
}

bool ShaderProgram::setUniformFloat(const char* name, float f)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setUniformFloat"))
        return false;
    GLint loc = locForUniformName(name);
    if (loc < 0)
        return false;
    return setUniformFloat(loc, f);
}

bool ShaderProgram::setUniformFloat(GLint loc, float f)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setUniformFloat"))
        return false;
    // For float uniforms; GL refuses this call for an int or a sampler.
    if (core)
        glUniform1f(loc, f);
    else
        glUniform1fARB(loc, f);
    return true;
}

bool ShaderProgram::setUniformInt(const char* name, int i)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setUniformInt"))
        return false;
    GLint loc = locForUniformName(name);
    if (loc < 0)
        return false;
    return setUniformInt(loc, i);
}

bool ShaderProgram::setUniformInt(GLint loc, int i)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setUniformInt"))
        return false;
    // For int uniforms; a float uniform refuses it, so a whole number meant for a float must go
    // through setUniformFloat.
    if (core)
        glUniform1i(loc, i);
    else
        glUniform1iARB(loc, i);
    return true;
}

bool ShaderProgram::setUniformMatrix(const char* name, const mat4& m)
{
    // The cast selects the pointer overload. Without it the call would match this same method
    // again and recurse without end.
    return setUniformMatrix(name, static_cast<const float*>(m));
}

bool ShaderProgram::setUniformMatrix(const char* name, const float* m)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setUniformMatrix"))
        return false;
    GLint loc = locForUniformName(name);
    if (loc < 0)
        return false;
    // GL_FALSE means that the floats are read column by column: m[0] to m[3] form the first
    // column, and m[12] to m[15] the last.
    if (core)
        glUniformMatrix4fv(loc, 1, GL_FALSE, m);
    else
        glUniformMatrix4fvARB(loc, 1, GL_FALSE, m);
    return true;
}

bool ShaderProgram::setUniformMatrix(const char* name, const mat3& m)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setUniformMatrix"))
        return false;
    GLint loc = locForUniformName(name);
    if (loc < 0)
        return false;
    // Nine floats, again by columns: the second column starts at the fourth float.
    if (core)
        glUniformMatrix3fv(loc, 1, GL_FALSE, m);
    else
        glUniformMatrix3fvARB(loc, 1, GL_FALSE, m);
    return true;
}

bool ShaderProgram::setTexture(const char* name, int unit)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setTexture"))
        return false;
    GLint loc = locForUniformName(name);
    if (loc == -1)
        return false;
    // The value is the unit's plain number, not its enumerant: 2 for GL_TEXTURE2. Samplers accept
    // only the integer call.
    if (core)
        glUniform1i(loc, unit);
    else
        glUniform1iARB(loc, unit);
    return true;
}

bool ShaderProgram::setTexture(GLint loc, int unit)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setTexture"))
        return false;
    // Unlike setUniformInt, this reports a missing sampler instead of passing -1 on for GL to
    // ignore.
    if (loc < 0)
        return false;
    if (core)
        glUniform1i(loc, unit);
    else
        glUniform1iARB(loc, unit);
    return true;
}

// The program must exist, and the first loadShaders makes it: build, bind the names, then build
// again so that the new link picks them up. clear() loses the bindings along with the program.
bool ShaderProgram::bindAttributeTo(GLint index, const char* name)
{
    if (!prepareGLCall("glsl", "ShaderProgram::bindAttributeTo"))
        return false;
    if (core)
        glBindAttribLocation(program, static_cast<GLuint>(index), name);
    else
        glBindAttribLocationARB(program, index, name);
    return true;
}

bool ShaderProgram::setAttribute(const char* name, const vec4& v)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setAttribute"))
        return false;
    GLint index = indexForAttrName(name);
    if (index < 0)
        return false;
    return setAttribute(index, v);
}

bool ShaderProgram::setAttribute(GLint index, const vec4& v)
{
    if (!prepareGLCall("glsl", "ShaderProgram::setAttribute"))
        return false;
    // This sets the context's current value for the index, not state of the program. It is what
    // vertices receive while no array is enabled for that index, and it outlasts a change of
    // program.
    if (core)
        glVertexAttrib4fv(static_cast<GLuint>(index), v);
    else
        glVertexAttrib4fvARB(index, v);
    return true;
}

GLint ShaderProgram::locForUniformName(const char* name)
{
    if (!prepareGLCall("glsl", "ShaderProgram::locForUniformName"))
        return -1;
    // Needs a linked program; before that GL raises an error and returns -1. The by-name setters
    // ask the driver on every call, so frequent callers can keep the location, but must look it up
    // again after a rebuild, which may move it.
    return core ? glGetUniformLocation(program, name) : glGetUniformLocationARB(program, name);
}

GLint ShaderProgram::indexForAttrName(const char* name)
{
    if (!prepareGLCall("glsl", "ShaderProgram::indexForAttrName"))
        return -1;
    // Built-in attributes, whose names begin with gl_, have no index and give -1 as well.
    return core ? glGetAttribLocation(program, name) : glGetAttribLocationARB(program, name);
}

vec4 ShaderProgram::getUniformVector(const char* name)
{
    if (!prepareGLCall("glsl", "ShaderProgram::getUniformVector"))
        return vec4(0, 0, 0, 0);
    GLint loc = locForUniformName(name);
    if (loc < 0)
        return vec4(0, 0, 0, 0);
    // GL writes as many floats as the uniform has, up to the sixteen of a
    // mat4; what a smaller uniform leaves unwritten reads as 0.
    GLfloat values[16] = {};
    // Reads from this object's own program, bound or not, whereas the setters write to the current
    // one.
    if (core)
        glGetUniformfv(program, loc, values);
    else
        glGetUniformfvARB(program, loc, values);
    // A vec2 uniform holding (3, 4) comes back as (3, 4, 0, 0).
    return vec4(values[0], values[1], values[2], values[3]);
}

vec4 ShaderProgram::getAttribute(const char* name)
{
    if (!prepareGLCall("glsl", "ShaderProgram::getAttribute"))
        return vec4(0, 0, 0, 0);
    GLint index = indexForAttrName(name);
    if (index < 0)
        return vec4(0, 0, 0, 0);
    return getAttribute(index);
}

vec4 ShaderProgram::getAttribute(GLint index)
{
    if (!prepareGLCall("glsl", "ShaderProgram::getAttribute"))
        return vec4(0, 0, 0, 0);
    // Zeroed first, so a query that GL refuses yields the zero vector.
    GLfloat values[4] = {};
    if (core)
        glGetVertexAttribfv(static_cast<GLuint>(index), GL_CURRENT_VERTEX_ATTRIB, values);
    else
        glGetVertexAttribfvARB(index, GL_CURRENT_VERTEX_ATTRIB_ARB, values);
    return vec4(values[0], values[1], values[2], values[3]);
}

bool ShaderProgram::isSupported()
{
    if (!prepareGLCall("glsl", "ShaderProgram::isSupported"))
        return false;
    // OpenGL 2.0 made GLSL core; a core profile names no ARB extension for
    // it at all.
    if (coreInterfaceAvailable())
        return true;
    // All four are needed: the language, the object calls and one extension for each of the two
    // stages.
    return isExtensionSupported("GL_ARB_shading_language_100") && isExtensionSupported("GL_ARB_shader_objects")
        && isExtensionSupported("GL_ARB_vertex_shader") && isExtensionSupported("GL_ARB_fragment_shader");
}

std::string ShaderProgram::version()
{
    if (!prepareGLCall("glsl", "ShaderProgram::version"))
        return "1.051";
    // The enumerant has the same value in OpenGL 2.0, so one query serves both interfaces.
    const GLubyte* text = glGetString(GL_SHADING_LANGUAGE_VERSION_ARB);
    // Old drivers reject the enumerant; a null text (no context) is no
    // better an answer.
    if (glGetError() != GL_NO_ERROR || !text)
        return "1.051";
    // The text belongs to the driver; the returned string is a copy.
    return reinterpret_cast<const char*>(text);
}

int ShaderProgram::maxVertexUniformComponents()
{
    // Counted in single floats: a vec4 takes 4 and a mat4 takes 16, so a limit of 1024 holds 256
    // vec4s.
    return getLimit(GL_MAX_VERTEX_UNIFORM_COMPONENTS, "ShaderProgram::maxVertexUniformComponents");
}

int ShaderProgram::maxVertexAttribs()
{
    // Counted in four-component slots; a mat4 attribute takes four of them.
    return getLimit(GL_MAX_VERTEX_ATTRIBS, "ShaderProgram::maxVertexAttribs");
}

int ShaderProgram::maxFragmentTextureUnits()
{
    return getLimit(GL_MAX_TEXTURE_IMAGE_UNITS, "ShaderProgram::maxFragmentTextureUnits");
}

int ShaderProgram::maxVertexTextureUnits()
{
    // May be 0 with a working context too, on hardware whose vertex stage cannot sample textures.
    return getLimit(GL_MAX_VERTEX_TEXTURE_IMAGE_UNITS, "ShaderProgram::maxVertexTextureUnits");
}

int ShaderProgram::maxCombinedTextureUnits()
{
    // A unit sampled by both stages counts twice against this limit.
    return getLimit(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, "ShaderProgram::maxCombinedTextureUnits");
}

int ShaderProgram::maxVaryingFloats()
{
    // The same enumerant, GL_MAX_VARYING_COMPONENTS, on a core profile.
    return getLimit(GL_MAX_VARYING_FLOATS, "ShaderProgram::maxVaryingFloats");
}

int ShaderProgram::maxFragmentUniformComponents()
{
    // Counted in single floats, like the vertex limit, but a separate budget.
    return getLimit(GL_MAX_FRAGMENT_UNIFORM_COMPONENTS, "ShaderProgram::maxFragmentUniformComponents");
}

int ShaderProgram::maxTextureCoords()
{
    // A core profile has no texture-coordinate sets, and asking would leave
    // an error behind.
    if (!prepareGLCall("glsl", "ShaderProgram::maxTextureCoords") || isCoreProfileContext())
        return 0;
    // Counts coordinate sets, which are separate from image units and may be fewer than
    // maxFragmentTextureUnits() reports.
    return getLimit(GL_MAX_TEXTURE_COORDS, "ShaderProgram::maxTextureCoords");
}
