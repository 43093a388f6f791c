#pragma once

// Small GL helpers shared by the GL tests.

#include <GL/gl.h>

GLint glInteger(GLenum name);

// A new texture object of the target, without an image.
GLuint newTexture(GLenum target);
