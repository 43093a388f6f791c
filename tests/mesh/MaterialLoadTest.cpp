/*
 * Checks how a texture map turns the file it names into a GL texture, and how a material does the
 * same for its whole array of maps. The loading tests write small images to a temporary directory,
 * set a map's name, target or mipmap flag, call load() and then look at the texture name and the
 * driver's state. A texture name of 0 stands for no texture throughout. resolvePaths() rewrites
 * the names that load() opens, so it has to run first.
 */
#include "mesh/Material.h"

#include "image/ImageWriters.h"

#include "tests/texture/TextureReadback.h"

#include <GL/glext.h>
#include <gtest/gtest.h>

namespace {

GLint bindingOf(GLenum query)
{
    // If the query fails GL leaves the variable alone, and -1 then matches no texture the tests
    // hold.
    GLint name = -1;
    glGetIntegerv(query, &name);
    return name;
}

TEST(TextureMapLoad, EachTargetGetsItsTextureFromTheFile)
{
    TempDir dir;
    const std::string picture = writeUniformPicture(dir, "picture.tga", 4, 2, {9, 8, 7});
    // Eight voxels of three one-byte channels, 24 bytes.
    const Bytes voxels(2 * 2 * 2 * 3, 33);
    const std::string volume = dir.file("volume.dds");
    ASSERT_TRUE(saveDdsVolume(2, 2, 2, 3, voxels.data(), volume.c_str()));
    struct Case {
        GLenum target;
        GLenum binding;
        std::string file;
        int width;
    };
    const Case cases[] = {
        {GL_TEXTURE_1D, GL_TEXTURE_BINDING_1D, picture, 4},
        {GL_TEXTURE_2D, GL_TEXTURE_BINDING_2D, picture, 4},
        {GL_TEXTURE_3D, GL_TEXTURE_BINDING_3D, volume, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        for (bool mipmap : {false, true}) {
            TextureMap map;
            map.name = c.file;
            map.target = c.target;
            map.mipmap = mipmap;
            EXPECT_TRUE(map.load());
            ASSERT_NE(map.texture, 0u);
            // load() leaves the new texture bound to its target, and the parameter reads below,
            // which name only the target, depend on that.
            EXPECT_EQ(bindingOf(c.binding), static_cast<GLint>(map.texture));
            EXPECT_EQ(levelParameter(c.target, 0, GL_TEXTURE_WIDTH), c.width);
            EXPECT_EQ(texParameter(c.target, GL_TEXTURE_MIN_FILTER),
                      mipmap ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
        }
    }
}

TEST(TextureMapLoad, EmptyNamesLoadWithoutATextureAndOtherTargetsFail)
{
    TempDir dir;
    const std::string picture = writeUniformPicture(dir, "picture.tga", 2, 2, {9, 8, 7});
    TextureMap empty;
    EXPECT_TRUE(empty.load());
    EXPECT_EQ(empty.texture, 0u);

    // The picture itself is readable, so the failure can come only from the target.
    for (GLenum target : {GLenum(GL_TEXTURE_CUBE_MAP), GLenum(GL_TEXTURE_RECTANGLE_ARB)}) {
        TextureMap map;
        map.name = picture;
        map.target = target;
        EXPECT_FALSE(map.load()) << target;
        EXPECT_EQ(map.texture, 0u);
    }
}

TEST(TextureMapLoad, AMissingFileLeavesTheMapUnbound)
{
    TempDir dir;
    TextureMap map;
    map.name = dir.file("missing.tga");
    EXPECT_FALSE(map.load());
    EXPECT_EQ(map.texture, 0u);
    EXPECT_FALSE(map.bind());
}

TEST(TextureMapLoad, ReloadingReplacesTheTextureItHeld)
{
    TempDir dir;
    TextureMap map;
    map.name = writeUniformPicture(dir, "picture.tga", 2, 2, {9, 8, 7});
    ASSERT_TRUE(map.load());
    const GLuint first = map.texture;
    ASSERT_TRUE(map.load());
    EXPECT_NE(map.texture, 0u);
    // GL may hand the freed name out again, so equal names are fine; only an old texture that
    // still exists beside the new one is a leak.
    EXPECT_FALSE(glIsTexture(first) && first != map.texture);
}

TEST(MaterialLoad, LoadsEveryMapWhateverTheOthersGive)
{
    TempDir dir;
    const std::string picture = writeUniformPicture(dir, "picture.tga", 2, 2, {9, 8, 7});
    Material material;
    // The map that fails comes first: a loop that stopped at a failure would leave maps 3 and 7
    // empty.
    material.maps[0].name = dir.file("missing.tga");
    material.maps[3].name = picture;
    material.maps[7].name = picture;
    material.maps[7].target = GL_TEXTURE_1D;
    material.load();
    for (int i = 0; i < numMaterialMaps; ++i)
        EXPECT_EQ(material.maps[i].texture != 0, i == 3 || i == 7) << "map " << i;
}

TEST(MaterialResolvePaths, JoinsTheDirectoryToNamesThatAreSet)
{
    Material material;
    material.maps[1].name = "tex/a";
    material.maps[2].name = "b.tga";
    // Slashes inside a name become backslashes too. An empty name has to stay empty, because
    // load() takes it as "no texture", while a bare directory would be a file it cannot open.
    material.resolvePaths("data");
    EXPECT_EQ(material.maps[0].name, "");
    EXPECT_EQ(material.maps[1].name, "data\\tex\\a");
    EXPECT_EQ(material.maps[2].name, "data\\b.tga");
    for (int i = 3; i < numMaterialMaps; ++i)
        EXPECT_EQ(material.maps[i].name, "") << "map " << i;
}

TEST(MaterialResolvePaths, ResolvedNamesLoadFromTheDirectory)
{
    TempDir dir;
    writeUniformPicture(dir, "maps/picture.tga", 2, 2, {9, 8, 7});
    // "maps" is a relative directory, so the joined name is found only while the temporary
    // directory is the current one.
    ScopedCurrentDir inside(dir.path());
    Material material;
    material.maps[0].name = "picture.tga";
    material.resolvePaths("maps");
    material.load();
    EXPECT_NE(material.maps[0].texture, 0u);
}

} // namespace
