// What the GL test main promises: a case starts from GL's initial state even
// after a case that changed it. The first case below leaves its changes in
// place on purpose; run as one process (as test.sh does), the second fails
// unless every case gets a context of its own.

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "tests/support/GlQueries.h"
#include "tests/support/GlWindow.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

namespace {

GLuint anyTexture = 0;

} // namespace

// State of both context kinds, then the fixed-function pipeline's.
TEST(GlTestMain, ACaseChangesState)
{
    glEnable(GL_CULL_FACE);
    glActiveTextureARB(GL_TEXTURE2_ARB);
    glGenTextures(1, &anyTexture);
    glBindTexture(GL_TEXTURE_2D, anyTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glViewport(0, 0, 10, 20);
    if (!isCoreProfileContext()) {
        glEnable(GL_TEXTURE_2D);
        glMatrixMode(GL_PROJECTION);
        glTranslatef(1, 2, 3);
    }
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST(GlTestMain, TheNextCaseStartsFromTheInitialState)
{
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
    EXPECT_FALSE(glIsEnabled(GL_CULL_FACE));
    // Alone, the case sees name 0, which is no texture object either.
    EXPECT_FALSE(glIsTexture(anyTexture));
    EXPECT_EQ(glInteger(GL_UNPACK_ALIGNMENT), 4);
    if (!isCoreProfileContext()) {
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);
        glMatrixMode(GL_PROJECTION);
        GLfloat projection[16];
        glGetFloatv(GL_PROJECTION_MATRIX, projection);
        EXPECT_EQ(projection[12], 0);
        glMatrixMode(GL_MODELVIEW);
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 500);
    EXPECT_EQ(viewport[3], 500);
}
