/*
 * Checks the matching of names against literal lists, which needs no GL, and then what loading
 * does without a context. The loaded flag and the pointers are global, so the loading case needs a
 * process in which loadExtensions() has not yet run.
 */
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"

#include <gtest/gtest.h>

TEST(ExtensionMatch, Table)
{
    struct Case { const char* name; const char* list; bool found; };
    // A match has to be followed by white space or the end of the list. What stands before it is
    // not looked at, which is why "texture_array" is found inside a longer name.
    const Case cases[] = {
        { "GL_EXT_texture_array", "GL_ARB_a GL_EXT_texture_array GL_ARB_b", true },
        { "GL_EXT_texture_array", "GL_ARB_a GL_EXT_texture_array", true },       // last, no trailing space
        { "GL_EXT_texture_array", "GL_EXT_texture_array", true },
        { "GL_EXT_texture", "GL_EXT_texture_array GL_ARB_b", false },             // prefix of a longer name
        { "GL_EXT_texture", "GL_EXT_texture_array GL_EXT_texture GL_ARB_b", true }, // search goes on past it
        { "GL_EXT_texture", "GL_EXT_texture_array GL_EXT_texture_3D", false },
        { "texture_array", "GL_EXT_texture_array GL_ARB_b", true },                // a tail matches
        { "GL_ARB_b", "GL_ARB_a\tGL_ARB_b\tGL_ARB_c", true },
        { "GL_ARB_b", "GL_ARB_a\nGL_ARB_b\nGL_ARB_c", true },
        { "GL_ARB_b", "GL_ARB_b\r\n", true },
        { "GL_ARB_b", "GL_ARB_b\v", true },
        { "GL_ARB_b", "GL_ARB_b\f", true },
        { "GL_ARB_b", "GL_ARB_b,GL_ARB_c", false },                              // a comma is no separator
        { "GL_ARB_c", "", false },
        { "GL_ARB_c", "GL_ARB_a GL_ARB_b", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(isExtensionInString(c.name, c.list), c.found) << c.name << " in \"" << c.list << "\"";
}

TEST(ExtensionLoading, WithoutAContextNothingIsResolvedAndTheFlagIsSet)
{
    ASSERT_FALSE(glentry::loaded);
    loadExtensions();
    EXPECT_TRUE(glentry::loaded);
    // The flag records that loading was tried, not that it worked, so callers still have to test
    // each pointer.
    EXPECT_EQ(glActiveTextureARB, nullptr);
    EXPECT_EQ(glTexImage3DEXT, nullptr);
    EXPECT_EQ(glFramebufferTextureFaceEXT, nullptr);
}
