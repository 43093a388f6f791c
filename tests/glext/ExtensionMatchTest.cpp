/*
 * Checks what the extension code does when no GL context is current: finding a name in an
 * extension list, leaving the entry points unresolved, and refusing GL calls with a message. The
 * matching test works on plain strings. The other two read the process-wide entry-point table, so
 * they need a process in which nothing has filled it yet.
 */
#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "system/Message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(ExtensionMatch, Table)
{
    struct Case { const char* name; const char* list; bool found; };
    // A hit counts only if a separator or the end of the list follows it. In the fifth case the
    // hit at offset 0 is followed by '_', so the search must go on to the one at offset 21.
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

TEST(ExtensionLoading, WithoutAContextNothingIsResolvedAndALaterCallTriesAgain)
{
    ASSERT_FALSE(glentry::loaded);
    loadExtensions();
    // The table is left for a call made once a context exists (the GL
    // tests see that call fill it).
    EXPECT_FALSE(glentry::loaded);
    EXPECT_EQ(glActiveTextureARB, nullptr);
    EXPECT_EQ(glTexImage3DEXT, nullptr);
    EXPECT_EQ(glFramebufferTextureFaceEXT, nullptr);
}

TEST(PrepareGLCall, WithoutAContextEachCallerIsRefusedAndNamedOnce)
{
    struct Message {
        MessageLevel level;
        // Copies, so the comparison after the loop does not depend on how long the handler's
        // pointers stay valid.
        std::string source, text;
        bool operator==(const Message& b) const { return level == b.level && source == b.source && text == b.text; }
    };
    std::vector<Message> messages;
    setMessageHandler([&](MessageLevel level, const char* source, const char* text) {
        messages.push_back({ level, source, text });
    });
    // The last call repeats "mesh" after "texture", so remembering just the latest caller would
    // give three messages instead of two.
    const char* const calls[][2] = {
        { "mesh", "Mesh::render" },
        { "mesh", "Mesh::render" }, // a frame loop without a context says so once
        { "texture", "Texture::upload" },
        { "mesh", "Mesh::render" },
    };
    for (const auto& call : calls)
        EXPECT_FALSE(prepareGLCall(call[0], call[1])) << call[1];
    // The handler refers to the local vector and must be gone before the vector is. The loop uses
    // EXPECT, not ASSERT, so a failure there still reaches this line.
    setMessageHandler(nullptr);

    const std::string missing = ": no current GL context; open a window or a headless context first";
    EXPECT_TRUE(messages == (std::vector<Message>{ { MessageLevel::error, "mesh", "Mesh::render" + missing },
                                                  { MessageLevel::error, "texture", "Texture::upload" + missing } }))
        << messages.size() << " messages";
    // The silent fourth call leaves the last message as it was.
    EXPECT_EQ(lastMessage(), "Texture::upload" + missing);
    EXPECT_FALSE(glentry::loaded);
}
