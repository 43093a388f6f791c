/*
 * Reports the current driver's identity strings, then one group of lines for each optional feature
 * found, all through reportMessage() at info level. Strings and limits are read through two small
 * helpers that give a usable value when GL gives none.
 */
#include "glext/DriverInfo.h"

#include "glext/EntryPoints.h"
#include "glext/Extensions.h"
#include "system/Message.h"

#include <cstdio>

namespace {

// glGetString() returns null on an error, and null must not reach a %s format.
const char* glText(GLenum which)
{
    const char* text = reinterpret_cast<const char*>(glGetString(which));
    return text ? text : "";
}

// A failed query leaves its output untouched, so the result is then 0.
int glInteger(GLenum which)
{
    GLint value = 0;
    glGetIntegerv(which, &value);
    return value;
}

} // namespace

void printDriverInfo()
{
    const char* vendor = glText(GL_VENDOR);
    const char* renderer = glText(GL_RENDERER);
    const char* version = glText(GL_VERSION);
    const MessageLevel info = MessageLevel::info;
    reportMessage(info, "glext", "Graphics card and driver information:");
    reportMessage(info, "glext", "Vendor:   %s", vendor);
    reportMessage(info, "glext", "Renderer: %s", renderer);
    reportMessage(info, "glext", "Version:  %s", version);

    // Limits are asked inside the extension tests, since their enums are valid only where the
    // extension exists.
    if (isExtensionSupported("GL_ARB_multitexture")) {
        reportMessage(info, "glext", "ARB_multitexture supported.");
        reportMessage(info, "glext", "Max texture units %d.", glInteger(GL_MAX_TEXTURE_UNITS_ARB));
    }
    if (isExtensionSupported("GL_NV_register_combiners")) {
        reportMessage(info, "glext", "NV_register_combiners supported.");
        reportMessage(info, "glext", "Max general combiners %d.", glInteger(GL_MAX_GENERAL_COMBINERS_NV));
    }
    if (isExtensionSupported("GL_ARB_vertex_buffer_object"))
        reportMessage(info, "glext", "VBO supported.");
    if (isExtensionSupported("GL_NV_occlusion_query"))
        reportMessage(info, "glext", "NV_occlusion_query extension supported.");
    if (isExtensionSupported("GL_SGIS_generate_mipmap"))
        reportMessage(info, "glext", "GL_SGIS_generate_mipmap extension supported.");
    if (isExtensionSupported("GL_ARB_vertex_program"))
        reportMessage(info, "glext", "GL_ARB_vertex_program extension supported.");
}
