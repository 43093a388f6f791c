#pragma once

// Programs that call the framework as one that never calls loadExtensions()
// does: every GL call of the framework must then look the entry points up
// itself, or, without a context, refuse with one line naming the missing
// step. Each test folder's probe lists its entries; runSetupProbe runs one.
//
//   PROBE window ENTRY [ARG...]   opens a double-buffered GLUT window of
//                                 setupWindowSize pixels, current and
//                                 cleared to black, first
//   PROBE none ENTRY [ARG...]     opens no window: no context is current
//
// The entry's result goes to standard output on one line and the status is
// 0 (2 for an unknown entry or command line). The framework's messages go
// to standard error through the default message sink. The probes' own GL
// calls are OpenGL 1.1 only, so that nothing but the framework could fill
// the entry-point table.

#include "tests/support/Process.h"

#include <GL/gl.h>
// Windows' gl.h stops at GL 1.1.
#include <GL/glext.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

struct SetupEntry {
    const char* name;
    // current: whether the probe opened its window; args: the arguments
    // after the entry's name (files the test made).
    std::string (*run)(bool current, const std::vector<std::string>& args);
};

int runSetupProbe(int argc, char** argv, const std::vector<SetupEntry>& entries);

const int setupWindowSize = 64;

// Texels or pixels as runs of equal values in hexadecimal, "ff0000x16
// 00ff00x4", components bytes each.
std::string describeBytes(const unsigned char* bytes, size_t count, int components);

// The w x h pixels from (x, y) of the buffer the window draws to, as RGB.
std::string readPixels(int x, int y, int w, int h);

// A level of the texture bound to target (or one cube-map face), every
// layer or slice in order, in format (components bytes per texel).
std::string readTexImage(GLenum target, int level, GLenum format, int components);

// A quad over the whole window with texture coordinates 0 to 1, drawn with
// identity matrices and the current colour, program and textures.
void drawWindowQuad();

// Test side: runs the probe's entry with or without its window.
ProcessResult runSetupEntry(const std::string& probe, bool current, const std::string& entry,
                            const std::vector<std::string>& args = {});

// One row of a folder's table of entries.
struct SetupCase {
    const char* entry;
    const char* withWindow; // what the entry prints with the window: what the driver holds
    const char* without;    // what it prints without a context: the call's failure result
    const char* caller;     // the call the refusal names
};

// Runs the entry and checks its output: with the window the result alone;
// without a context the failure result and one line on standard error,
// "CALLER: no current GL context; open a window or a headless context first".
void expectSetupEntry(const std::string& probe, const SetupCase& c, bool current,
                      const std::vector<std::string>& args = {});

// Names the case by its entry in the test's output.
void PrintTo(const SetupCase& c, std::ostream* out);

// The entry's name with everything but letters and digits left out, for
// the name of a parameterised case.
std::string setupCaseName(const SetupCase& c);
