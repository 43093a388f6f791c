#include "mesh/Material.h"

#include "glext/EntryPoints.h"

TextureMap::TextureMap()
    : unit(0), texture(0), target(GL_TEXTURE_2D), mipmap(true), offset(0, 0), scale(1, 1)
{
}

TextureMap::~TextureMap()
{
    if (texture != 0)
        glDeleteTextures(1, &texture);
}

bool TextureMap::setTextureMatrix()
{
    if (texture == 0 || unit == -1)
        return false;
    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(scale.x, scale.y, 1);
    glTranslatef(offset.x, offset.y, 0);
    return true;
}

bool TextureMap::bind()
{
    if (texture == 0 || unit == -1)
        return false;
    glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    glEnable(target);
    glBindTexture(target, texture);
    return setTextureMatrix();
}

Material::Material() : color(1, 1, 1, 1)
{
}

void Material::apply()
{
    glColor4fv(color);
    for (TextureMap& map : maps)
        map.bind();
}
