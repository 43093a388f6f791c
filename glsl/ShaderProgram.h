#pragma once

// One GLSL program object with its vertex and fragment shader objects and
// the text log of everything that happened while building it. The program
// is made through the OpenGL 2.0 interface (glCreateProgram, ...) where the
// context has it, as every core profile does, else through the ARB
// shader-object interface; the object keeps to the one it was made with.
// Failures are results (false, or text in the log for the caller to print);
// nothing here throws. Every call that reaches GL looks the entry points up
// itself; without a current context it gives its failure result (false,
// -1, a zero vector) and the first such call of each kind says so through
// the message sink.

#include "math/Matrix.h"
#include "math/Vector.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <string>

class FileData;

class ShaderProgram {
public:
    // Makes no GL call, so a program-wide object may exist before any context.
    ShaderProgram();
    // Safe at process exit: see clear().
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    // Reads both files through openFile and builds from them. A file that
    // cannot be opened or is empty is logged and its stage left out; the
    // result is then that of the remaining stage. True when the program linked.
    bool loadShaders(const char* vertexFileName, const char* fragmentFileName);
    // Builds from sources in memory; a null source leaves its stage out. The
    // FileData objects stay the caller's.
    bool loadShaders(const FileData* vertexSource, const FileData* fragmentSource);
    // Compiles one shader object from the whole of source; true when it compiled.
    bool loadShader(GLhandleARB shader, const FileData* source);
    // True when GL reports no error; otherwise keeps the error's text aside
    // (never in the log).
    bool checkGlError();
    // Appends the info log of a shader or program object to the log.
    void loadLog(GLhandleARB object);

    void bind();
    // Back to the fixed-function pipeline.
    void unbind();
    // Deletes the program and both shaders and forgets them.
    void clear();
    std::string getLog() const;
    // True when the program was made through the OpenGL 2.0 interface, false
    // for the ARB shader objects (and before the first build).
    bool usesCoreInterface() const { return core; }

    // The by-name setters look the location up and return false without any
    // further GL call when it is negative; the by-location forms call GL
    // without a test (except setTexture). They act on the current program.
    bool setUniformVector(const char* name, const vec4& v);
    bool setUniformVector(GLint loc, const vec4& v);
    bool setUniformVector(const char* name, const vec3& v);
    bool setUniformVector(GLint loc, const vec3& v);
    bool setUniformVector(const char* name, const vec2& v);
    bool setUniformVector(GLint loc, const vec2& v);
    bool setUniformFloat(const char* name, float f);
    bool setUniformFloat(GLint loc, float f);
    bool setUniformInt(const char* name, int i);
    bool setUniformInt(GLint loc, int i);
    bool setUniformMatrix(const char* name, const mat4& m);
    // m points to sixteen floats.
    bool setUniformMatrix(const char* name, const float* m);
    bool setUniformMatrix(const char* name, const mat3& m);
    // Points the sampler name at a texture unit; false only for location -1.
    bool setTexture(const char* name, int unit);
    // False for a negative location, without a GL call.
    bool setTexture(GLint loc, int unit);

    // Takes effect at the next link.
    bool bindAttributeTo(GLint index, const char* name);
    bool setAttribute(const char* name, const vec4& v);
    bool setAttribute(GLint index, const vec4& v);

    // -1 when the name is not in the linked program.
    GLint locForUniformName(const char* name);
    GLint indexForAttrName(const char* name);
    // The uniform's first four floats; (0, 0, 0, 0) for an unknown name.
    // Components the uniform does not have read as 0, and a matrix gives its
    // first four elements.
    vec4 getUniformVector(const char* name);
    // The attribute's current value; (0, 0, 0, 0) for an unknown name.
    vec4 getAttribute(const char* name);
    vec4 getAttribute(GLint index);

    // Class-wide queries; they need a current context but no program.
    // Without one they answer false, "1.051" and 0, with one message each.
    static bool isSupported();
    // The driver's shading-language version, or "1.051" when the query leaves
    // a GL error (or one was already pending).
    static std::string version();
    static int maxVertexUniformComponents();
    static int maxVertexAttribs();
    static int maxFragmentTextureUnits();
    static int maxVertexTextureUnits();
    static int maxCombinedTextureUnits();
    static int maxVaryingFloats();
    static int maxFragmentUniformComponents();
    static int maxTextureCoords();

private:
    bool loadStage(GLenum type, GLhandleARB& shader, const char* message, const FileData* source);
    void releaseShaders();

    GLhandleARB program;
    GLhandleARB vertexShader;
    GLhandleARB fragmentShader;
    bool ok;
    bool core; // made through the OpenGL 2.0 interface
    std::string glError;
    std::string log;
};
