// Materials and texture maps against the real driver.

#include "Feedback.h"

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "mesh/Material.h"
#include "tests/support/GlQueries.h"
#include "tests/support/GlWindow.h"

#include <gtest/gtest.h>

namespace {

// A complete 2D texture: the driver applies the texture matrix only on a
// unit whose texture can be sampled.
GLuint newCompleteTexture()
{
    // One 1 x 1 level is the whole mipmap chain, so the texture is complete even with GL's default
    // minifying filter, which wants mipmaps.
    GLuint name = newTexture(GL_TEXTURE_2D);
    const unsigned char white[4] = { 255, 255, 255, 255 };
    glBindTexture(GL_TEXTURE_2D, name);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
    // Unbinding here matters to callers: a later check of the 2D binding then shows what the map
    // bound, not a leftover of this upload.
    glBindTexture(GL_TEXTURE_2D, 0);
    return name;
}

} // namespace

TEST(MaterialGl, DefaultMaterialOnlySetsTheColour)
{
    // Unit 3 and the modelview mode are state that binding a map would change, so finding both
    // untouched at the end shows that the material's empty maps were passed over.
    glActiveTextureARB(GL_TEXTURE3_ARB);
    glMatrixMode(GL_MODELVIEW);
    // Green, blue and alpha differ from the expected 1, so the check fails unless apply() really
    // writes the colour.
    glColor4f(1, 0, 0, 0.5f);
    Material material;
    material.apply();
    GLfloat color[4];
    glGetFloatv(GL_CURRENT_COLOR, color);
    for (int k = 0; k < 4; k++)
        EXPECT_EQ(color[k], 1) << "component " << k;
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE3_ARB);
    EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

TEST(MaterialGl, TextureMatrixScalesTheOffsetCoordinates)
{
    // Feedback mode and the fixed-function texture matrix exist only in a compatibility context.
    REQUIRE_COMPATIBILITY_PROFILE();
    setFeedbackView();
    TextureMap map;
    map.texture = newCompleteTexture();
    map.scale = vec2(2, 3);
    map.offset = vec2(0.5f, 0.25f);
    ASSERT_TRUE(map.bind());
    // bind() does not put the matrix mode back: a caller that goes on to change the modelview
    // matrix must select it again first.
    EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_TEXTURE);
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE0_ARB);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(map.texture));

    const std::vector<FeedbackVertex> seen = feedbackVertices(captureFeedback([] {
        glBegin(GL_POINTS);
        glTexCoord2f(0, 0);
        glVertex3f(0, 0, 0);
        glTexCoord2f(1, 1);
        glVertex3f(1, 0, 0);
        glEnd();
    }));
    ASSERT_EQ(seen.size(), 2u);
    // The offset is added before the scale is applied: (0 + 0.5) * 2 = 1 and (0 + 0.25) * 3 =
    // 0.75, then (1 + 0.5) * 2 = 3 and (1 + 0.25) * 3 = 3.75. The other order would give 0.5 and
    // 0.25 for the first vertex.
    EXPECT_FLOAT_EQ(seen[0].tex[0], 1);
    EXPECT_FLOAT_EQ(seen[0].tex[1], 0.75f);
    EXPECT_FLOAT_EQ(seen[1].tex[0], 3);
    EXPECT_FLOAT_EQ(seen[1].tex[1], 3.75f);
}

// Both context kinds bind the maps on their units; a compatibility context
// also enables their targets, loads their texture matrices and sets the
// current colour, which a core profile lacks.
TEST(MaterialGl, ApplyBindsEveryMapWithATextureAndAUnit)
{
    const bool core = isCoreProfileContext();
    Material material;
    material.color = vec4(0.25f, 0.5f, 0.75f, 1);
    // Map 5 goes to unit 4, so code that took a map's index for its unit would fail below. Map 3
    // has a texture but the unit -1, which means it must not be bound.
    material.maps[1].texture = newTexture(GL_TEXTURE_2D);
    material.maps[1].unit = 1;
    material.maps[1].scale = vec2(4, 4);
    material.maps[3].texture = newTexture(GL_TEXTURE_2D);
    material.maps[3].unit = -1;
    material.maps[5].texture = newTexture(GL_TEXTURE_3D);
    material.maps[5].unit = 4;
    material.maps[5].target = GL_TEXTURE_3D;
    material.apply();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    if (!core) {
        GLfloat color[4];
        glGetFloatv(GL_CURRENT_COLOR, color);
        EXPECT_EQ(color[2], 0.75f);
    }
    // The last bound map's unit stays active.
    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE4_ARB);
    if (!core) {
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_3D));
    }
    // This reads the binding of the active unit, still unit 4 here, so it has to come before the
    // switch to unit 1.
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_3D), static_cast<GLint>(material.maps[5].texture));

    glActiveTextureARB(GL_TEXTURE1_ARB);
    EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(material.maps[1].texture));
    if (!core) {
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        GLfloat matrix[16];
        glGetFloatv(GL_TEXTURE_MATRIX, matrix);
        // Element 0 of the column-major matrix is the x scale.
        EXPECT_EQ(matrix[0], 4);
    }

    // Map 3 has no unit: no unit got its texture.
    for (GLenum unit : { GL_TEXTURE0_ARB, GL_TEXTURE2_ARB, GL_TEXTURE3_ARB }) {
        glActiveTextureARB(unit);
        if (!core) {
            EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "unit " << unit - GL_TEXTURE0_ARB;
        }
        EXPECT_EQ(glInteger(GL_TEXTURE_BINDING_2D), 0) << "unit " << unit - GL_TEXTURE0_ARB;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST(MaterialGl, MapWithoutTextureOrUnitIsSkipped)
{
    glActiveTextureARB(GL_TEXTURE2_ARB);
    glMatrixMode(GL_MODELVIEW);

    TextureMap noTexture;
    EXPECT_FALSE(noTexture.bind());
    // setTextureMatrix() refuses the same maps as bind() does, and must do so before it touches
    // the unit or the matrix mode.
    EXPECT_FALSE(noTexture.setTextureMatrix());

    TextureMap noUnit;
    noUnit.texture = newTexture(GL_TEXTURE_2D);
    noUnit.unit = -1;
    // A scale of 5 would show up as matrix[0] below if the matrix were loaded after all; the
    // identity has 1 there.
    noUnit.scale = vec2(5, 5);
    EXPECT_FALSE(noUnit.bind());
    EXPECT_FALSE(noUnit.setTextureMatrix());

    EXPECT_EQ(glInteger(GL_ACTIVE_TEXTURE_ARB), GL_TEXTURE2_ARB);
    EXPECT_EQ(glInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    GLfloat matrix[16];
    glGetFloatv(GL_TEXTURE_MATRIX, matrix);
    EXPECT_EQ(matrix[0], 1);
}

TEST(MaterialGl, AMapDeletesItsTexture)
{
    GLuint name = newTexture(GL_TEXTURE_2D);
    // Without this check the last one could pass for a name that never was a texture.
    ASSERT_TRUE(glIsTexture(name));
    {
        // The map lives only in this block, so its destructor has run before the name is looked up
        // again.
        TextureMap map;
        map.texture = name;
    }
    EXPECT_FALSE(glIsTexture(name));
}

// A map of a texture that belongs to someone else (one image many maps
// use) leaves it alone when it dies or loads another.
TEST(MaterialGl, AMapLeavesASharedTextureToItsOwner)
{
    GLuint name = newTexture(GL_TEXTURE_2D);
    {
        TextureMap map;
        map.texture = name;
        map.sharedTexture = true;
    }
    EXPECT_TRUE(glIsTexture(name));
    {
        TextureMap map;
        map.texture = name;
        map.sharedTexture = true;
        // Loading lets go of the held name without deleting it and clears the flag with it; if the
        // flag stayed set, a texture the map loaded for itself later would never be deleted.
        EXPECT_TRUE(map.load()) << "an empty name loads as no texture";
        EXPECT_EQ(map.texture, 0u);
        EXPECT_FALSE(map.sharedTexture);
    }
    EXPECT_TRUE(glIsTexture(name));
    // No map owns the name, so the test has to delete it.
    glDeleteTextures(1, &name);
}
