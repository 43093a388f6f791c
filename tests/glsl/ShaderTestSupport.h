#pragma once

// Helpers for the ShaderProgram tests: sources in memory, the driver's own
// view of shader objects, and counting the calls that go through an entry
// point.

#include "files/FileData.h"
#include "glext/EntryPoints.h"

#include <memory>
#include <string>
#include <vector>

// A FileData holding text, as an archive source would hand it over.
std::unique_ptr<FileData> memorySource(const std::string& text);

// The info log of a shader or program object, read with a buffer of its size.
std::string infoLogOf(GLhandleARB object);

// Compiles text as a shader of the given type outside any ShaderProgram and
// gives the compiler's info log; the object is deleted again.
std::string compileLog(GLenum type, const std::string& text);

// The program object in use, as GL reports it.
GLhandleARB currentProgram();

// The shader object of the given type attached to program, or 0.
GLhandleARB attachedShader(GLhandleARB program, GLenum type);

// Replaces an entry point with a function that only counts its calls, for the
// lifetime of the object, and puts the driver's back afterwards.
template <typename R, typename... Args>
class CallCounter {
public:
    using Function = R (*)(Args...);

    // Spelled out rather than Function& so that the template arguments are
    // deduced from the entry point: CallCounter counter(glUniform1iARB);
    explicit CallCounter(R (*&slot)(Args...)) : slot(slot), saved(slot)
    {
        calls = 0;
        slot = &counted;
    }
    ~CallCounter() { slot = saved; }
    CallCounter(const CallCounter&) = delete;
    CallCounter& operator=(const CallCounter&) = delete;

    int count() const { return calls; }

private:
    static R counted(Args...)
    {
        ++calls;
        return R();
    }

    static inline int calls = 0;
    Function& slot;
    Function saved;
};

// Sets an entry point to null for the lifetime of the object, when hide is
// true, and puts the driver's back afterwards.
template <typename Function>
class HiddenEntryPoint {
public:
    HiddenEntryPoint(Function& slot, bool hide) : slot(slot), saved(slot)
    {
        if (hide)
            slot = nullptr;
    }
    ~HiddenEntryPoint() { slot = saved; }
    HiddenEntryPoint(const HiddenEntryPoint&) = delete;
    HiddenEntryPoint& operator=(const HiddenEntryPoint&) = delete;

private:
    Function& slot;
    Function saved;
};

// Leaves GL_INVALID_ENUM pending in the GL error flag.
void raiseGlError();

// Draws one quad over the whole window with whatever program and state are in
// use (tests/support/GlDraw.h: the corner in attribute 0, which is also
// gl_Vertex on a compatibility context) and reads back the centre pixel as
// R, G, B, A.
std::vector<int> drawQuadAndReadCentre();
