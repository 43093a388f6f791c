// Every OBJ fixture, with its libraries, read from a ZIP made by zip and
// from a RAR made by the test writer (checked by unar) loads exactly as it
// does from disk. Registered sources stay for the whole process, so each
// archive keeps its files under a folder of its own.

#include "files/RarFileSystem.h"
#include "files/ZipFileSystem.h"
#include "model/Model.h"
#include "tests/files/ArchiveFixtures.h"
#include "tests/model/ObjFixtures.h"
#include "tests/rar/RarTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// Everything a mesh holds that the file decides, with map names reduced to
// their file names (the directory in front differs by design).
std::string describe(SceneNode* root)
{
    if (root == nullptr)
        return "<null>";
    std::string text;
    for (const SceneLink* link : root->children) {
        const Mesh& mesh = *link->node->mesh;
        text += link->name + " " + mesh.name + " " + std::to_string(mesh.numVertices) + " "
              + std::to_string(mesh.numFaces) + " " + mesh.material.name + "\n";
        text.append(reinterpret_cast<const char*>(mesh.vertices), sizeof(Vertex) * mesh.numVertices);
        for (int32_t f = 0; f < mesh.numFaces; f++)
            for (int k = 0; k < 3; k++)
                text += std::to_string(mesh.faces[f].index[k]) + ",";
        text.append(reinterpret_cast<const char*>(&mesh.material.color), sizeof(vec4));
        for (int unit = 0; unit < 3; unit++) {
            const std::string& name = mesh.material.maps[unit].name;
            text += " map " + name.substr(name.find_last_of("\\/") + 1);
        }
        text += "\n";
    }
    return text;
}

std::string loadDescribed(const std::string& path)
{
    testing::internal::CaptureStderr();
    std::unique_ptr<SceneNode> root(loadModel(path.c_str()));
    testing::internal::GetCapturedStderr();
    return describe(root.get());
}

TEST(ObjArchive, ModelsInZipAndRarArchivesLoadAsFromDisk)
{
    TempDir dir;
    FileList zipFiles;
    rartest::Archive rar;
    for (const ObjFixture& fixture : objFixtures())
        for (const auto& file : fixture.files) {
            dir.write("disk/" + fixture.name + "/" + file.first, file.second);
            zipFiles.emplace_back("zipmodels/" + fixture.name + "/" + file.first, file.second);
            rar.entries.push_back(rartest::packedFile("rarmodels\\" + fixture.name + "\\" + file.first,
                                                      { rartest::lzData(rartest::textBytes(file.second)) }));
        }
    const std::string zipPath = zipWithTool(dir, "models.zip", zipFiles);
    const std::string rarPath = rartest::save(dir, "models.rar", rartest::writeChecked(rar).bytes);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(addZipSource(zipPath.c_str()));
    ASSERT_TRUE(addRarSource(rarPath.c_str()));
    testing::internal::GetCapturedStdout();
    const ScopedCurrentDir here(dir.path());
    for (const ObjFixture& fixture : objFixtures()) {
        const std::string disk = loadDescribed(dir.file("disk/" + fixture.name + "/" + fixture.model));
        ASSERT_NE(disk, "<null>") << fixture.name;
        EXPECT_EQ(loadDescribed("zipmodels/" + fixture.name + "/" + fixture.model), disk) << fixture.name;
        EXPECT_EQ(loadDescribed("rarmodels/" + fixture.name + "/" + fixture.model), disk) << fixture.name;
    }
}

} // namespace
