/*
 * Reads GL state and makes textures in the current context.
 */
#include "tests/support/GlQueries.h"

GLint glInteger(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLuint newTexture(GLenum target)
{
    GLuint name = 0;
    glGenTextures(1, &name);
    // The first bind creates the object.
    glBindTexture(target, name);
    glBindTexture(target, 0);
    return name;
}
