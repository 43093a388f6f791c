// Every glTF scene of the peer comparison, in each form, loads from a ZIP
// archive (Debian's zip) and from a RAR archive (the test writer, checked
// with unar) exactly as from disk: the same triangles, corners, materials
// and loaded maps, the buffers and images found beside the model inside
// the archive. A GL test, so that the maps are loaded, from the archive.

#include "tests/model/GltfFixtures.h"
#include "tests/model/ModelSummary.h"

#include "files/RarFileSystem.h"
#include "files/ZipFileSystem.h"
#include "model/Model.h"
#include "tests/files/ArchiveFixtures.h"
#include "tests/rar/RarTestEncoder.h"

#include <gtest/gtest.h>

#include <dirent.h>

using namespace gltftest;

namespace {

// Every file of a folder (not recursive) with its bytes.
FileList filesIn(const std::string& folder)
{
    FileList files;
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return files;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            files.emplace_back(name, readFileBytes(folder + "/" + name));
    }
    closedir(dir);
    return files;
}

} // namespace

TEST(GltfArchiveGl, ScenesLoadFromZipAndRarAsFromDisk)
{
    TempDir archives;
    int number = 0;
    for (const Fixture& fixture : peerFixtures())
        for (Form form : { Form::External, Form::DataUri, Form::Binary }) {
            SCOPED_TRACE(fixture.name + " form " + std::to_string(static_cast<int>(form)));
            TempDir dir;
            Writer w;
            fixture.build(w, dir);
            const std::string path = w.write(dir, "model", form);
            SceneNode* fromDisk = loadModel(path.c_str());
            ASSERT_NE(fromDisk, nullptr);
            const ModelSummary disk = summarizeModel(fromDisk, true);
            delete fromDisk;

            // Folders of their own in each archive, named uniquely: sources
            // stay registered for the rest of the run.
            const std::string model = path.substr(path.rfind('/') + 1);
            const std::string zipFolder = "zipped" + std::to_string(number);
            const std::string rarFolder = "rarred" + std::to_string(number);
            ++number;
            FileList zipFiles;
            rartest::Archive rar;
            for (const auto& [name, bytes] : filesIn(dir.path())) {
                zipFiles.emplace_back(zipFolder + "/" + name, bytes);
                const rartest::Bytes data(bytes.begin(), bytes.end());
                rar.entries.push_back(number % 2 ? rartest::storedFile(rarFolder + "\\" + name, data)
                                                 : rartest::packedFile(rarFolder + "\\" + name, { rartest::lzData(data) }));
            }
            ASSERT_TRUE(addZipSource(zipWithTool(archives, zipFolder + ".zip", zipFiles).c_str()));
            const rartest::Written written = rartest::writeArchive(rar);
            ASSERT_TRUE(addRarSource(archives.write(rarFolder + ".rar", written.bytes).c_str()));

            for (const std::string& folder : { zipFolder, rarFolder }) {
                SCOPED_TRACE(folder);
                const std::string inArchive = folder + "/" + model;
                SceneNode* loaded = loadModel(inArchive.c_str());
                ASSERT_NE(loaded, nullptr);
                const ModelSummary archived = summarizeModel(loaded, true);
                delete loaded;
                EXPECT_EQ(archived.triangles, disk.triangles);
                EXPECT_EQ(archived.corners, disk.corners);
                EXPECT_EQ(archived.materials, disk.materials) << "archive:\n" << describe(archived.materials)
                                                              << "disk:\n" << describe(disk.materials);
            }
        }
}
