// A model's maps are named relative to the model's folder, and the names an
// MTL file writes (".\SpiderTex.jpg", as Windows exporters write them) are
// joined to that folder as they stand: the joined name must find the map in
// a ZIP archive as it does on disk.

#include "files/ZipFileSystem.h"
#include "model/Model.h"
#include "system/Message.h"
#include "tests/files/ArchiveFixtures.h"
#include "tests/support/Process.h"
#include "image/Texture.h"
#include "image/TextureLoader.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

const char* const spiderObj =
    "mtllib spider.mtl\n"
    "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
    "vt 0 0\nvt 1 0\nvt 0 1\n"
    "vn 0 0 1\n"
    "usemtl skin\n"
    "f 1/1/1 2/2/1 3/3/1\n";
const char* const spiderMtl = "newmtl skin\nKd 1 1 1\nmap_Kd .\\SpiderTex.jpg\n";

TEST(ModelArchivePaths, MapNamedWithADotFolderLoadsFromAZipAsFromDisk)
{
    TempDir dir;
    ASSERT_EQ(runProcess({"convert", "-size", "8x8", "xc:rgb(200,100,50)", dir.file("SpiderTex.jpg")}).exitStatus, 0);
    const std::string jpeg = readFileBytes(dir.file("SpiderTex.jpg"));
    const FileList files = {
        {"spider/spider.obj", spiderObj}, {"spider/spider.mtl", spiderMtl}, {"spider/SpiderTex.jpg", jpeg}};
    for (const auto& [name, bytes] : files)
        dir.write("disk/" + name, bytes);
    const std::string zip = zipWithTool(dir, "spider.zip", files);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(addZipSource(zip.c_str()));
    testing::internal::GetCapturedStdout();

    std::vector<std::string> errors;
    setMessageHandler([&](MessageLevel level, const char*, const char* text) {
        if (level != MessageLevel::info)
            errors.push_back(text);
    });
    for (const char* folder : {"disk", ""}) {
        SCOPED_TRACE(*folder ? "from disk" : "from the ZIP");
        const ScopedCurrentDir here(*folder ? dir.file(folder) : dir.path());
        std::unique_ptr<SceneNode> root(loadModel("spider/spider.obj"));
        ASSERT_NE(root, nullptr);
        ASSERT_EQ(root->children.size(), 1u);
        // Without a GL context the model keeps the joined name for later;
        // that name is what the map's load reads.
        const std::string map = root->children.front()->node->mesh->material.maps[0].name;
        EXPECT_EQ(map, "spider\\.\\SpiderTex.jpg");
        std::unique_ptr<Texture> image(loadImage(map.c_str()));
        ASSERT_NE(image, nullptr);
        ASSERT_EQ(image->getWidth(), 8);
        ASSERT_EQ(image->getHeight(), 8);
        const unsigned char* pixel = image->getData();
        EXPECT_NEAR(pixel[0], 200, 3);
        EXPECT_NEAR(pixel[1], 100, 3);
        EXPECT_NEAR(pixel[2], 50, 3);
    }
    setMessageHandler(nullptr);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors.front());
}

} // namespace
