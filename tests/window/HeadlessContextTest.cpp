// Headless contexts on the real driver, without a window or a display: what
// each kind of context reports, the framebuffer it draws into, several
// contexts in one process, the debug output and the refusals.

#include "window/HeadlessContext.h"

#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "glext/Platform.h"
#include "system/Message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace demokit::internal;

namespace {

// The value starts at 0 and GL leaves it alone when it refuses a query, so a refused name gives 0.
// Only names with a single value fit: one with four, such as GL_VIEWPORT, would write past the
// variable.
GLint integer(GLenum name)
{
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

// Clears the current framebuffer to the colour and reads back two corners.
std::vector<int> clearAndReadCorners(int width, int height, float r, float g, float b)
{
    glClearColor(r, g, b, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    unsigned char first[4] = {};
    unsigned char last[4] = {};
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, first);
    // The far corner belongs to the framebuffer only if that is at least width x height, so this
    // read checks the size as well as the colour. At 1 x 1 both reads take the same pixel.
    glReadPixels(width - 1, height - 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, last);
    return { first[0], first[1], first[2], first[3], last[0], last[1], last[2], last[3] };
}

// Collects what reaches the message sink while it lives.
class MessageLog {
public:
    // The handler holds this object's address, so a log has to stay where it was built until its
    // destructor runs.
    MessageLog()
    {
        setMessageHandler([this](MessageLevel level, const char* source, const char* text) {
            // Source and text become strings of the entry's own, so they can be checked after the
            // call that sent them has returned.
            entries.push_back({ level, source, text });
        });
    }
    // Hands over nullptr rather than an earlier handler, so two logs must not overlap: the end of
    // one would cut off the other. Without this the sink would keep a pointer to a dead object.
    ~MessageLog() { setMessageHandler(nullptr); }

    struct Entry {
        MessageLevel level;
        std::string source;
        std::string text;
    };
    std::vector<Entry> entries;
};

} // namespace

TEST(HeadlessContext, EachKindDrawsIntoAFramebufferOfItsSize)
{
    ContextOptions core;
    core.profile = ContextProfile::core;
    ContextOptions core33 = core;
    core33.majorVersion = 3;
    core33.minorVersion = 3;
    ContextOptions compat21;
    compat21.majorVersion = 2;
    compat21.minorVersion = 1;
    const struct {
        const char* name;
        ContextOptions options;
        bool core;
        // Major version times ten plus minor, so 3.3 is 33. It is a lower bound, as a driver may
        // give a newer context than the one asked for.
        int leastVersion;
    } cases[] = {
        { "default", ContextOptions(), false, 20 },
        { "compatibility 2.1", compat21, false, 21 },
        { "core", core, true, 32 },
        { "core 3.3", core33, true, 33 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HeadlessContext* context = openHeadlessContext(64, 48, c.options);
        ASSERT_NE(context, nullptr);
        EXPECT_TRUE(hasCurrentGLContext());
        EXPECT_EQ(isCoreProfileContext(), c.core);
        EXPECT_GE(getGLVersion(), c.leastVersion);
        EXPECT_EQ(std::string(describeContext()).find(c.core ? "core" : "compatibility") != std::string::npos, true)
            << describeContext();

        // The context draws into a framebuffer object of its own; name 0 would be the default
        // framebuffer, which is why the next check excludes it.
        EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(context->framebuffer));
        EXPECT_NE(context->framebuffer, 0u);
        EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        GLint viewport[4] = {};
        glGetIntegerv(GL_VIEWPORT, viewport);
        // The viewport holds x, y, width and height, so entries 2 and 3 are the size.
        EXPECT_EQ(viewport[2], 64);
        EXPECT_EQ(viewport[3], 48);
        GLint depthBits = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &depthBits);
        EXPECT_GE(depthBits, 24);
        // Two RGBA pixels in a row, one per corner. The green of 0.5 is 127.5 of 255 and is stored
        // as 128.
        EXPECT_EQ(clearAndReadCorners(64, 48, 1, 0.5f, 0), (std::vector<int>{ 255, 128, 0, 255, 255, 128, 0, 255 }));
        // GL keeps an error until it is asked for, so this one check covers all the calls above.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        closeHeadlessContext(context);
        EXPECT_FALSE(hasCurrentGLContext());
    }
}

// Goes to the platform binding directly, below openHeadlessContext(), to ask for the pbuffer. The
// handle therefore has to go back through the same binding, not through closeHeadlessContext().
TEST(HeadlessContext, PbufferPathWhereSurfacelessContextsAreMissing)
{
    const platform::Binding* binding = platform::getHeadlessBinding();
    ASSERT_NE(binding, nullptr);
    platform::ContextRequest request;
    request.pbuffer = true;
    for (bool core : { false, true }) {
        SCOPED_TRACE(core ? "core" : "compatibility");
        request.core = core;
        platform::HeadlessHandle* handle = binding->createHeadlessContext(request);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(isCoreProfileContext(), core);
        // Without a framebuffer object the pbuffer of one pixel is drawn into.
        EXPECT_EQ(clearAndReadCorners(1, 1, 0, 1, 0), (std::vector<int>{ 0, 255, 0, 255, 0, 255, 0, 255 }));
        binding->destroyHeadlessContext(handle);
        EXPECT_FALSE(hasCurrentGLContext());
    }
}

// One context is cleared to red and the other to blue, so a framebuffer or viewport shared between
// them would show once the first is current again.
TEST(HeadlessContext, ContextsKeepTheirOwnFramebuffersAndTheCurrentOneStays)
{
    HeadlessContext* first = openHeadlessContext(32, 32);
    ASSERT_NE(first, nullptr);
    glClearColor(1, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ContextOptions core;
    core.profile = ContextProfile::core;
    HeadlessContext* second = openHeadlessContext(16, 8, core);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(isCoreProfileContext());
    glClearColor(0, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);

    ASSERT_TRUE(makeHeadlessContextCurrent(first));
    EXPECT_FALSE(isCoreProfileContext());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 32);
    unsigned char pixel[4] = {};
    // Pixel (31, 31) exists only in the 32 x 32 framebuffer; the second one is 16 x 8.
    glReadPixels(31, 31, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[2], 0);

    // Closing the other context leaves this one current.
    closeHeadlessContext(second);
    EXPECT_TRUE(hasCurrentGLContext());
    EXPECT_FALSE(isCoreProfileContext());
    EXPECT_EQ(integer(GL_FRAMEBUFFER_BINDING), static_cast<GLint>(first->framebuffer));
    closeHeadlessContext(first);
    EXPECT_FALSE(hasCurrentGLContext());
    // Null is a valid argument for both calls: making it current gives false, and closing it just
    // returns.
    EXPECT_FALSE(makeHeadlessContextCurrent(nullptr));
    closeHeadlessContext(nullptr);
}

TEST(HeadlessContext, DebugContextSendsTheDriverMessagesToTheSink)
{
    // Set up before the context opens and destroyed after it is closed, so messages from the
    // opening are caught too.
    MessageLog log;
    ContextOptions options;
    options.profile = ContextProfile::core;
    options.debug = true;
    HeadlessContext* context = openHeadlessContext(8, 8, options);
    ASSERT_NE(context, nullptr);
    EXPECT_NE(integer(GL_CONTEXT_FLAGS) & GL_CONTEXT_FLAG_DEBUG_BIT, 0);
    EXPECT_TRUE(glIsEnabled(GL_DEBUG_OUTPUT));
    // Drops whatever the opening reported, so that the count below is exact.
    log.entries.clear();
    // An enumerant no GL function takes.
    glEnable(0x7FFF);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM));
    // The entry has to be there already, which relies on the driver calling back before the GL
    // call returns. The debug output does not use up the error either: glGetError() still gave it.
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].level, MessageLevel::error);
    EXPECT_EQ(log.entries[0].source, "gl");
    // A search from the right that starts at position 0 can only match there, so this tests the
    // beginning of the text.
    EXPECT_EQ(log.entries[0].text.rfind("GL error ", 0), 0u) << log.entries[0].text;

    // A marker the program inserts arrives as it was written.
    log.entries.clear();
    const char marker[] = "frame 1 begins";
    // The id 7 comes back in the text, and the length of -1 tells GL that the marker ends at its
    // null character.
    glDebugMessageInsert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 7, GL_DEBUG_SEVERITY_NOTIFICATION, -1,
                         marker);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].level, MessageLevel::info);
    EXPECT_EQ(log.entries[0].text, "GL marker 7: frame 1 begins");
    closeHeadlessContext(context);
}

TEST(HeadlessContext, RefusalsNameTheirReason)
{
    GLint largest = 0;
    {
        // The limit can only be asked with a context current. The probe is closed before the cases
        // run, as each of them expects none to be current afterwards.
        HeadlessContext* probe = openHeadlessContext(1, 1);
        ASSERT_NE(probe, nullptr);
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
        closeHeadlessContext(probe);
    }
    ContextOptions tooNew;
    tooNew.majorVersion = 9;
    const struct {
        const char* name;
        int width, height;
        ContextOptions options;
        // A part of the last message. For the version only the start is compared, not the reason
        // that follows it.
        const char* words;
    } cases[] = {
        { "no width", 0, 10, ContextOptions(), "no framebuffer of 0 x 10" },
        { "negative height", 10, -1, ContextOptions(), "no framebuffer of 10 x -1" },
        { "beyond the renderbuffer limit", largest + 1, 1, ContextOptions(), "is larger than the driver's" },
        { "a version no driver has", 8, 8, tooNew, "Headless context: " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MessageLog log;
        EXPECT_EQ(openHeadlessContext(c.width, c.height, c.options), nullptr);
        ASSERT_FALSE(log.entries.empty());
        EXPECT_EQ(log.entries.back().level, MessageLevel::error);
        EXPECT_NE(log.entries.back().text.find(c.words), std::string::npos) << log.entries.back().text;
        // A refusal after the context was made, as for a size beyond the limit, must not leave
        // that context current.
        EXPECT_FALSE(hasCurrentGLContext());
    }
}

TEST(ParseContextProfile, TakesTheTwoNamesOnly)
{
    const struct {
        const char* text;
        bool ok;
        ContextProfile profile;
    } cases[] = {
        { "core", true, ContextProfile::core },
        { "compat", true, ContextProfile::compatibility },
        { "compatibility", true, ContextProfile::compatibility },
        { "Core", false, ContextProfile::core },
        { "", false, ContextProfile::core },
        { nullptr, false, ContextProfile::core },
    };
    for (const auto& c : cases) {
        // Starts as core, so the compatibility rows show that the call writes its result, and the
        // refused rows that it does not put compatibility there.
        ContextProfile profile = ContextProfile::core;
        EXPECT_EQ(parseContextProfile(c.text, profile), c.ok) << (c.text ? c.text : "null");
        EXPECT_EQ(profile, c.profile);
    }
}
