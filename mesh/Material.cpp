#include "mesh/Material.h"

#include "files/Path.h"
#include "glext/ContextInfo.h"
#include "glext/EntryPoints.h"
#include "mesh/Mesh.h"
#include "texture/TextureCreation.h"

TextureMap::TextureMap()
    : unit(0), texture(0), target(GL_TEXTURE_2D), mipmap(true), offset(0, 0), scale(1, 1), sharedTexture(false)
{
}

TextureMap::~TextureMap()
{
    if (texture != 0 && !sharedTexture)
        glDeleteTextures(1, &texture);
}

bool TextureMap::setTextureMatrix()
{
    if (texture == 0 || unit == -1 || isCoreProfileContext())
        return false;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(scale.x, scale.y, 1);
    glTranslatef(offset.x, offset.y, 0);
    return true;
}

bool TextureMap::bind()
{
    if (texture == 0 || unit == -1 || !prepareGLCall("mesh", "TextureMap::bind"))
        return false;
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    // A core profile has neither texture enables nor texture matrices: the
    // program samples the unit and places the coordinates itself.
    if (isCoreProfileContext()) {
        glBindTexture(target, texture);
        return true;
    }
    glEnable(target);
    glBindTexture(target, texture);
    return setTextureMatrix();
}

bool TextureMap::load()
{
    if (!prepareGLCall("mesh", "TextureMap::load"))
        return false;
    // The map owns its texture, so a reload must not leave the old one
    // behind.
    if (texture != 0 && !sharedTexture)
        glDeleteTextures(1, &texture);
    texture = 0;
    sharedTexture = false;
    if (name.empty())
        return true;
    switch (target) {
    case GL_TEXTURE_1D: texture = createTexture1D(mipmap, name.c_str()); break;
    case GL_TEXTURE_2D: texture = createTexture2D(mipmap, name.c_str()); break;
    case GL_TEXTURE_3D: texture = load3DTexture(mipmap, name.c_str()); break;
    default: break;
    }
    return texture != 0;
}

Material::Material() : color(1, 1, 1, 1)
{
}

void Material::apply()
{
    if (!prepareGLCall("mesh", "Material::apply"))
        return;
    if (isCoreProfileContext()) {
        // The current value of the program's colour attribute stands in for
        // the current colour a core profile lacks.
        GLint program = 0;
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        const GLint location =
            program ? glGetAttribLocation(static_cast<GLuint>(program), vertexAttributeNames[componentColor]) : -1;
        if (location >= 0)
            glVertexAttrib4fv(static_cast<GLuint>(location), color);
    } else {
        glColor4fv(color);
    }
    for (TextureMap& map : maps)
        map.bind();
}

void Material::load()
{
    if (!prepareGLCall("mesh", "Material::load"))
        return;
    for (TextureMap& map : maps)
        map.load();
}

void Material::resolvePaths(const std::string& directory)
{
    for (TextureMap& map : maps)
        if (!map.name.empty())
            map.name = buildFileName(directory, map.name);
}
