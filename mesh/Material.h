#pragma once

// A colour and eight texture maps that Mesh::render applies before it draws.
// The fields are public data: the owner of a mesh fills them in directly.
// A default material is white with no textures. The calls that reach GL
// (bind, load, apply) do nothing without a current context and say so once
// through the message sink.

#include "math/Vector.h"

#include <GL/gl.h>

#include <string>

class TextureMap {
public:
    std::string name;  // image file name; empty: the slot holds no texture
    int unit;          // texture unit (0 = GL_TEXTURE0_ARB); -1: never bound
    GLuint texture;    // owned texture object; 0: none
    GLenum target;     // GL_TEXTURE_1D, GL_TEXTURE_2D or GL_TEXTURE_3D
    bool mipmap;       // handed to the texture creation when the map is loaded
    vec2 offset;
    vec2 scale;
    // The texture belongs to someone else (a model's image, which many
    // maps use): neither load nor the destructor deletes it.
    bool sharedTexture;

    TextureMap();
    ~TextureMap();

    // The map owns its texture object, so it is never copied.
    TextureMap(const TextureMap&) = delete;
    TextureMap& operator=(const TextureMap&) = delete;

    // Loads scale x (p + offset) into the texture matrix and leaves the
    // matrix mode at GL_TEXTURE. False, with nothing done, when the map has no
    // texture or no unit, or on a core profile, which has no texture matrix.
    bool setTextureMatrix();
    // Binds the texture to its unit with the map's texture matrix; the unit
    // stays active and the target enabled. False as setTextureMatrix. On a
    // core profile only the binding (true when there is a texture and a
    // unit).
    bool bind();

    // Creates the texture from name by target (1D, 2D, or a DDS volume for
    // 3D), deleting the one the map held before unless it was shared. An empty name counts as
    // loaded, with no texture. False when no texture came of it.
    bool load();
};

const int numMaterialMaps = 8;

class Material {
public:
    std::string name;
    vec4 color;
    TextureMap maps[numMaterialMaps];

    Material();

    // Sets the current colour and binds every map that has a texture. On a
    // core profile the colour becomes the current value of the current
    // program's "color" attribute, if it has one.
    void apply();

    // Loads every map, whatever the others' results.
    void load();
    // Puts directory in front of every map name that is not empty, joined
    // as buildFileName joins them.
    void resolvePaths(const std::string& directory);
};
