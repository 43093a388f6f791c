/*
 * Prints the driver's own description and then those extensions of a short fixed list that it
 * reports, through two helpers that turn a query GL leaves unanswered into an empty string or 0.
 */
#include "glext/DriverInfo.h"

#include "glext/EntryPoints.h"
#include "glext/Extensions.h"

#include <cstdio>

namespace {

const char* glText(GLenum which)
{
    const char* text = reinterpret_cast<const char*>(glGetString(which));
    // glGetString gives null on an error, and a null argument for %s in printf is undefined.
    return text ? text : "";
}

int glInteger(GLenum which)
{
    // glGetIntegerv leaves the variable untouched when it rejects the enum, so 0 is returned then.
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
    std::printf("Graphics card and driver information:\n");
    std::printf("Vendor:   %s\nRenderer: %s\nVersion:  %s\n", vendor, renderer, version);

    // The limit is queried only inside the check, as a driver without the extension may reject its
    // enum with a GL error.
    if (isExtensionSupported("GL_ARB_multitexture"))
        std::printf("ARB_multitexture supported.\nMax texture units %d.\n", glInteger(GL_MAX_TEXTURE_UNITS_ARB));
    if (isExtensionSupported("GL_NV_register_combiners"))
        std::printf("NV_register_combiners supported.\nMax general combiners %d.\n",
                    glInteger(GL_MAX_GENERAL_COMBINERS_NV));
    if (isExtensionSupported("GL_ARB_vertex_buffer_object"))
        std::printf("VBO supported.\n");
    if (isExtensionSupported("GL_NV_occlusion_query"))
        std::printf("NV_occlusion_query extension supported.\n");
    if (isExtensionSupported("GL_SGIS_generate_mipmap"))
        std::printf("GL_SGIS_generate_mipmap extension supported.\n");
    if (isExtensionSupported("GL_ARB_vertex_program"))
        std::printf("GL_ARB_vertex_program extension supported.\n");
}
