// Independent files decoded on eight threads at once: every image format,
// every model reader and every kind of archive source, each thread reading
// a file of its own and checking that it got that file's content, while one
// more thread keeps changing the decode limit. Each row runs in a process of
// its own (one ctest case), so the eight threads' calls are the first calls
// of the process: the registry and the sources are set up under their race.
// The tsan preset builds this alone and runs it under ThreadSanitizer
// (./test.sh --tsan), which also catches races that give the right bytes.

#include "files/FileSystem.h"
#include "files/RarFileSystem.h"
#include "files/ZipFileSystem.h"
#include "model/Model.h"
#include "rar/RarArchive.h"
#include "system/DecodeLimit.h"
#include "system/Message.h"
#include "tests/files/ArchiveFixtures.h"
#include "tests/model/GltfWriter.h"
#include "tests/rar/RarTestSupport.h"
#include "tests/support/Process.h"
#include "tests/image/DdsFile.h"
#include "tests/image/ImagePeer.h"
#include "tests/image/KtxFile.h"
#include "image/Texture.h"
#include "image/TextureLoader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

namespace {

const int threadCount = 8;
// Each thread reads its file this many times, so that the threads' reads
// overlap however the scheduler starts them.
const int readsPerThread = 3;

using Bytes = std::vector<unsigned char>;

// What a thread got, as text to compare: the shape and every byte.
std::string describe(const Texture* image)
{
    if (!image)
        return "<no image>";
    std::string text = std::to_string(image->getWidth()) + "x" + std::to_string(image->getHeight());
    const unsigned char* data = image->getData();
    size_t size = 0;
    if (image->isGpuReady()) {
        const auto* gpu = dynamic_cast<const CompressedTexture*>(image);
        size = gpu ? static_cast<size_t>(gpu->getDataSize()) : 0;
        text += " gpu";
    } else {
        size = static_cast<size_t>(image->getWidth()) * image->getHeight() * image->getNumComponents();
        text += " c" + std::to_string(image->getNumComponents());
    }
    text += ":";
    return data ? text.append(reinterpret_cast<const char*>(data), size) : text + "<no data>";
}

std::string describe(const Bytes& bytes, const std::string& shape)
{
    return shape + ":" + std::string(bytes.begin(), bytes.end());
}

std::string describe(FileData* file)
{
    const std::unique_ptr<FileData> owned(file);
    if (!file || !file->isOk())
        return "<no file>";
    return std::to_string(file->getLength()) + ":" + contentOf(*file);
}

// A model as the distinct positions of its vertices, sorted, and its
// number of faces.
std::string describeModel(std::vector<std::string> positions, int faces)
{
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    std::string text = std::to_string(faces) + " faces:";
    for (const std::string& p : positions)
        text += " (" + p + ")";
    return text;
}

// Every mesh's positions, sorted, and the number of faces in all.
std::string describe(const SceneNode* root)
{
    if (!root)
        return "<no model>";
    std::vector<std::string> positions;
    int faces = 0;
    std::function<void(const SceneNode*)> visit = [&](const SceneNode* node) {
        if (node->mesh) {
            faces += node->mesh->numFaces;
            for (int32_t v = 0; v < node->mesh->numVertices; ++v) {
                const vec4& p = node->mesh->vertices[v].pos;
                char text[64];
                snprintf(text, sizeof text, "%g %g %g", p.x, p.y, p.z);
                positions.push_back(text);
            }
        }
        for (const SceneLink* link : node->children)
            visit(link->node);
    };
    visit(root);
    return describeModel(positions, faces);
}

// The grid of quads thread i's model holds: its own place, so that a model
// read in another thread's stead shows.
struct Grid {
    std::vector<float> positions; // x, y, z of each corner
    std::vector<uint32_t> quads;  // four corners each, counter-clockwise
};

Grid gridFor(int thread)
{
    Grid grid;
    const int side = 30;
    for (int y = 0; y <= side; ++y)
        for (int x = 0; x <= side; ++x)
            grid.positions.insert(grid.positions.end(), {static_cast<float>(x + 100 * thread),
                                                         static_cast<float>(y), static_cast<float>(thread)});
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            const uint32_t corner = static_cast<uint32_t>(y * (side + 1) + x);
            grid.quads.insert(grid.quads.end(), {corner, corner + 1, corner + side + 2, corner + side + 1});
        }
    return grid;
}

std::string expectedModel(const Grid& grid)
{
    std::vector<std::string> positions;
    for (size_t i = 0; i + 2 < grid.positions.size(); i += 3) {
        char text[64];
        snprintf(text, sizeof text, "%g %g %g", grid.positions[i], grid.positions[i + 1], grid.positions[i + 2]);
        positions.push_back(text);
    }
    return describeModel(positions, static_cast<int>(grid.quads.size() / 4 * 2));
}

std::string objText(const Grid& grid)
{
    std::string text = "# a grid of quads\n";
    char line[96];
    for (size_t i = 0; i + 2 < grid.positions.size(); i += 3) {
        snprintf(line, sizeof line, "v %g %g %g\n", grid.positions[i], grid.positions[i + 1], grid.positions[i + 2]);
        text += line;
    }
    text += "vn 0 0 1\n";
    for (size_t q = 0; q < grid.quads.size(); q += 4) {
        snprintf(line, sizeof line, "f %u//1 %u//1 %u//1 %u//1\n", grid.quads[q] + 1, grid.quads[q + 1] + 1,
                 grid.quads[q + 2] + 1, grid.quads[q + 3] + 1);
        text += line;
    }
    return text;
}

gltftest::Writer gltfOf(const Grid& grid)
{
    gltftest::Writer w;
    std::vector<double> indices;
    for (size_t q = 0; q < grid.quads.size(); q += 4)
        for (int k : {0, 1, 2, 0, 2, 3})
            indices.push_back(grid.quads[q + static_cast<size_t>(k)]);
    const gltftest::Json primitive = {
        {"attributes", {{"POSITION", w.floats(grid.positions, "VEC3")}}},
        {"indices", w.values(indices, gltftest::unsignedShortType, "SCALAR")},
        {"mode", 4}};
    const int mesh = w.add("meshes", {{"primitives", gltftest::Json::array({primitive})}});
    const int node = w.add("nodes", {{"mesh", mesh}});
    w.doc["scenes"] = gltftest::Json::array({{{"nodes", {node}}}});
    w.doc["scene"] = 0;
    return w;
}

// A picture ImageMagick draws for thread i (a plasma of its own seed).
std::string magickPicture(const TempDir& dir, int thread, const std::string& format)
{
    const std::string path = dir.file("picture-" + std::to_string(thread) + "." + format);
    const ProcessResult made = runProcess({"convert", "-seed", std::to_string(thread + 1), "-size", "160x96",
                                           "plasma:fractal", "-type", "TrueColor", "-depth", "8", path});
    EXPECT_EQ(made.exitStatus, 0) << made.err;
    return path;
}

// stb_image's reading of a lossless picture, in the form describe gives
// ours (bottom row first, three components).
std::string peerPicture(const std::string& path)
{
    PeerImage peer;
    EXPECT_TRUE(decodeWithStb(path, peer));
    return describe(firstComponents(peer, 3),
                    std::to_string(peer.width) + "x" + std::to_string(peer.height) + " c3");
}

Bytes textOf(int thread, size_t size)
{
    Bytes text;
    unsigned state = static_cast<unsigned>(thread) * 7919u + 1u;
    static const char* const words[] = {"stone", "moss", "river", "ember", "glass", "cedar", "frost", "dune"};
    while (text.size() < size) {
        state = state * 1103515245u + 12345u;
        const char* word = words[(state >> 16) % 8];
        text.insert(text.end(), word, word + strlen(word));
        text.push_back((state >> 8) % 9 == 0 ? '\n' : ' ');
    }
    text.resize(size);
    return text;
}

// One row: what thread i must read, and how it reads it. prepare writes the
// row's files into dir once (and registers what the row needs: sources are
// set up before any thread reads, as a program sets them up); it returns
// the description each thread must get, or an empty one where the only
// independent reference is a reading of the same file on one thread alone,
// made after the threads.
struct Row {
    const char* name;
    std::function<std::vector<std::string>(const TempDir& dir)> prepare;
    std::function<std::string(const TempDir& dir, int thread)> read;
};

void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

std::string picturePath(const TempDir& dir, int thread, const std::string& format)
{
    return dir.file("picture-" + std::to_string(thread) + "." + format);
}

Row magickRow(const char* name, const char* format, bool lossless)
{
    return {name,
            [=](const TempDir& dir) {
                std::vector<std::string> expected;
                for (int i = 0; i < threadCount; ++i) {
                    const std::string path = magickPicture(dir, i, format);
                    expected.push_back(lossless ? peerPicture(path) : "");
                }
                return expected;
            },
            [=](const TempDir& dir, int i) {
                const std::unique_ptr<Texture> image(loadImage(picturePath(dir, i, format).c_str()));
                return describe(image.get());
            }};
}

// A row of GPU-ready images made by a test writer from pattern bytes of the
// thread's own seed: the image must hold exactly those bytes.
Row writtenImageRow(const char* name, const char* format, const std::string& shape,
                    std::function<Bytes(const Bytes& pattern)> file, size_t patternSize)
{
    return {name,
            [=](const TempDir& dir) {
                std::vector<std::string> expected;
                for (int i = 0; i < threadCount; ++i) {
                    const Bytes pattern = patternBytes(patternSize, static_cast<unsigned>(i + 1));
                    dir.write("picture-" + std::to_string(i) + "." + format, file(pattern));
                    expected.push_back(describe(pattern, shape));
                }
                return expected;
            },
            [=](const TempDir& dir, int i) {
                const std::unique_ptr<Texture> image(loadImage(picturePath(dir, i, format).c_str()));
                return describe(image.get());
            }};
}

// The same summary of the shared data readModel gives: each node's mesh,
// once per node that draws it.
std::string describe(const Model* model)
{
    if (!model)
        return "<no model>";
    std::vector<std::string> positions;
    int faces = 0;
    for (const int index : model->sceneNodes()) {
        const ModelNode& node = model->nodes[static_cast<size_t>(index)];
        if (node.mesh < 0)
            continue;
        for (const ModelPrimitive& primitive : model->meshes[static_cast<size_t>(node.mesh)].primitives) {
            faces += primitive.mesh->numFaces;
            for (int32_t v = 0; v < primitive.mesh->numVertices; ++v) {
                const vec4& p = primitive.mesh->vertices[v].pos;
                char text[64];
                snprintf(text, sizeof text, "%g %g %g", p.x, p.y, p.z);
                positions.push_back(text);
            }
        }
    }
    return describeModel(positions, faces);
}

enum class ModelForm { sceneNode, shared };

Row modelRow(const char* name, const char* extension, std::function<void(const TempDir&, int, const Grid&)> write,
             ModelForm form = ModelForm::sceneNode)
{
    return {name,
            [=](const TempDir& dir) {
                std::vector<std::string> expected;
                for (int i = 0; i < threadCount; ++i) {
                    const Grid grid = gridFor(i);
                    write(dir, i, grid);
                    expected.push_back(expectedModel(grid));
                }
                return expected;
            },
            [=](const TempDir& dir, int i) {
                const std::string path = dir.file("model-" + std::to_string(i) + "." + extension);
                if (form == ModelForm::shared)
                    return describe(readModel(path.c_str()).get());
                const std::unique_ptr<SceneNode> root(loadModel(path.c_str()));
                return describe(root.get());
            }};
}

// Thread i's entry of an archive row: text of its own.
const size_t entrySize = 48 * 1024;

// Each row's entries under a folder of its own, so that rows run in one
// process (the whole executable) do not find each other's sources.
std::string entryName(const std::string& kind, int thread)
{
    return kind + "/entry-" + std::to_string(thread) + ".txt";
}

std::vector<std::string> expectedEntries()
{
    std::vector<std::string> expected;
    for (int i = 0; i < threadCount; ++i) {
        const Bytes text = textOf(i, entrySize);
        expected.push_back(std::to_string(text.size()) + ":" + std::string(text.begin(), text.end()));
    }
    return expected;
}

rartest::Archive rarOfEntries(const std::string& kind, bool solid)
{
    rartest::Archive archive;
    archive.solid = solid;
    for (int i = 0; i < threadCount; ++i) {
        std::string name = entryName(kind, i);
        std::replace(name.begin(), name.end(), '/', '\\');
        archive.entries.push_back(rartest::packedFile(name, {rartest::lzData(textOf(i, entrySize))}));
    }
    return archive;
}

std::function<std::string(const TempDir&, int)> readEntry(const std::string& kind)
{
    return [kind](const TempDir&, int i) { return describe(openFile(entryName(kind, i).c_str())); };
}

// A RAR row reads through openFile and lists the archive on every read too,
// as a second source set up in another thread would.
Row rarRow(const char* name, bool solid)
{
    const std::string kind = name;
    return {name,
            [=](const TempDir& dir) {
                const std::string path
                    = rartest::save(dir, kind + ".rar", rartest::writeChecked(rarOfEntries(kind, solid)).bytes);
                EXPECT_TRUE(addRarSource(path.c_str()));
                return expectedEntries();
            },
            [=](const TempDir& dir, int i) {
                const RarFileSystem listed(dir.file(kind + ".rar"));
                if (!listed.isOk() || listed.getEntries().size() != static_cast<size_t>(threadCount))
                    return std::string("<listing failed>");
                return readEntry(kind)(dir, i);
            }};
}

const Row rows[] = {
    magickRow("TGA", "tga", true),
    magickRow("BMP", "bmp", true),
    magickRow("PNG", "png", true),
    magickRow("JPEG", "jpg", false),
    magickRow("HDR", "hdr", false),
    writtenImageRow("DDS_DXT5", "dds", "128x128 gpu",
                    [](const Bytes& blocks) { return ddsFile(compressedFields("DXT5", 128, 128, 1), blocks); },
                    128 * 128),
    writtenImageRow("KTX_RGBA8", "ktx", "128x128 gpu",
                    [](const Bytes& pixels) {
                        return ktxFile(ktxPixelFields(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 1, 4, 128, 128, 1), {pixels});
                    },
                    128 * 128 * 4),
    writtenImageRow("KTX2_Zstandard", "ktx2", "128x128 gpu",
                    [](const Bytes& pixels) {
                        Ktx2Fields fields = ktx2Fields(37, 128, 128, 1); // R8G8B8A8_UNORM
                        fields.scheme = 2;
                        return ktx2File(fields, {pixels});
                    },
                    128 * 128 * 4),
    modelRow("OBJ", "obj",
             [](const TempDir& dir, int i, const Grid& grid) {
                 dir.write("model-" + std::to_string(i) + ".obj", objText(grid));
             }),
    modelRow("glTF", "gltf",
             [](const TempDir& dir, int i, const Grid& grid) {
                 gltfOf(grid).write(dir, "model-" + std::to_string(i), gltftest::Form::External);
             }),
    modelRow("GLB", "glb",
             [](const TempDir& dir, int i, const Grid& grid) {
                 gltfOf(grid).write(dir, "model-" + std::to_string(i), gltftest::Form::Binary);
             }),
    modelRow("OBJ_readModel", "obj",
             [](const TempDir& dir, int i, const Grid& grid) {
                 dir.write("model-" + std::to_string(i) + ".obj", objText(grid));
             },
             ModelForm::shared),
    modelRow("GLB_readModel", "glb",
             [](const TempDir& dir, int i, const Grid& grid) {
                 gltfOf(grid).write(dir, "model-" + std::to_string(i), gltftest::Form::Binary);
             },
             ModelForm::shared),
    {"ZIP",
     [](const TempDir& dir) {
         FileList files;
         for (int i = 0; i < threadCount; ++i) {
             const Bytes text = textOf(i, entrySize);
             files.emplace_back(entryName("ZIP", i), std::string(text.begin(), text.end()));
         }
         testing::internal::CaptureStdout();
         EXPECT_TRUE(addZipSource(zipWithTool(dir, "entries.zip", files).c_str()));
         testing::internal::GetCapturedStdout();
         return expectedEntries();
     },
     readEntry("ZIP")},
    rarRow("RAR", false),
    rarRow("RAR_solid", true),
    // Failures too: each thread's last error names its own file.
    {"Failures",
     [](const TempDir& dir) {
         std::vector<std::string> expected;
         for (int i = 0; i < threadCount; ++i)
             expected.push_back("an error naming " + dir.file("missing-" + std::to_string(i) + ".png"));
         setMessageHandler([](MessageLevel, const char*, const char*) {});
         return expected;
     },
     [](const TempDir& dir, int i) {
         const std::string name = dir.file("missing-" + std::to_string(i) + ".png");
         const std::unique_ptr<Texture> image(loadImage(name.c_str()));
         if (image)
             return std::string("<an image>");
         const std::string error = lastMessage();
         return error.find(name) != std::string::npos ? "an error naming " + name : error;
     }},
    // Last: a folder answers every name, so no source after it is asked.
    {"Folder",
     [](const TempDir& dir) {
         for (int i = 0; i < threadCount; ++i)
             dir.write("folder/" + entryName("Folder", i), textOf(i, entrySize));
         EXPECT_TRUE(addFolderSource(dir.file("folder").c_str()));
         return expectedEntries();
     },
     readEntry("Folder")},
};

// Runs the row's reads on threadCount threads that start together, with one
// more thread changing the decode limit meanwhile (between values far above
// every file here), and gives what each thread read, or the first reading
// that differed from the others of its thread.
std::vector<std::string> readOnThreads(const Row& row, const TempDir& dir)
{
    std::vector<std::string> got(threadCount);
    std::mutex mutex;
    std::condition_variable started;
    bool go = false;
    std::atomic<bool> done{false};
    const auto waitForStart = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        started.wait(lock, [&] { return go; });
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i)
        threads.emplace_back([&, i] {
            waitForStart();
            for (int n = 0; n < readsPerThread; ++n) {
                const std::string reading = row.read(dir, i);
                if (n == 0)
                    got[static_cast<size_t>(i)] = reading;
                else if (reading != got[static_cast<size_t>(i)])
                    got[static_cast<size_t>(i)] = "<reading " + std::to_string(n) + " differs>";
            }
        });
    std::thread limits([&] {
        waitForStart();
        while (!done.load()) {
            setDecodeLimit(uint64_t(1) << 40);
            setDecodeLimit(0);
        }
    });
    {
        std::lock_guard<std::mutex> lock(mutex);
        go = true;
    }
    started.notify_all();
    for (std::thread& thread : threads)
        thread.join();
    done = true;
    limits.join();
    return got;
}

// The start of a description and its size, for a failure message that stays
// readable when the bytes run to kilobytes.
std::string shortly(const std::string& text)
{
    std::string shown;
    for (char c : text.substr(0, 48))
        shown += c >= ' ' && c < 127 ? c : '.';
    return shown + (text.size() > 48 ? "... (" + std::to_string(text.size()) + " bytes)" : "");
}

class ThreadTable : public testing::TestWithParam<Row> {};

TEST_P(ThreadTable, EachThreadGetsItsOwnFile)
{
    const Row& row = GetParam();
    TempDir dir;
    std::vector<std::string> expected = row.prepare(dir);
    ASSERT_EQ(expected.size(), static_cast<size_t>(threadCount));
    const std::vector<std::string> got = readOnThreads(row, dir);
    for (int i = 0; i < threadCount; ++i) {
        std::string& want = expected[static_cast<size_t>(i)];
        if (want.empty())
            want = row.read(dir, i);
        EXPECT_TRUE(got[static_cast<size_t>(i)] == want)
            << "thread " << i << " got " << shortly(got[static_cast<size_t>(i)]) << ", not " << shortly(want);
    }
    // The threads' files really differ, so one read in another's stead shows.
    EXPECT_EQ(std::set<std::string>(expected.begin(), expected.end()).size(), static_cast<size_t>(threadCount));
    setMessageHandler(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Threads, ThreadTable, testing::ValuesIn(rows),
                         [](const testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

// Four threads reading RAR entries at once used to free the module's
// buffers under each other: fifty rounds of eight, on a plain and a solid
// archive, each thread extracting its own entry straight from the module.
TEST(ThreadStress, RarExtractionFiftyTimes)
{
    TempDir dir;
    const std::string plain = rartest::save(dir, "plain.rar", rartest::writeChecked(rarOfEntries("plain", false)).bytes);
    const std::string solid = rartest::save(dir, "solid.rar", rartest::writeChecked(rarOfEntries("solid", true)).bytes);
    const std::vector<std::string> expected = expectedEntries();
    for (int round = 0; round < 50; ++round) {
        const std::string& archive = round % 2 ? solid : plain;
        const Row extract = {"", nullptr, [&](const TempDir&, int i) {
                                 unsigned char* block = nullptr;
                                 uint32_t size = 0;
                                 const std::string name = entryName(round % 2 ? "solid" : "plain", i);
                                 if (!rarExtractToMemory(&block, &size, name.c_str(), archive.c_str(), ""))
                                     return std::string("<extraction failed>");
                                 std::string text = std::to_string(size) + ":"
                                                  + std::string(reinterpret_cast<char*>(block), size);
                                 free(block);
                                 return text;
                             }};
        const std::vector<std::string> got = readOnThreads(extract, dir);
        for (int i = 0; i < threadCount; ++i)
            ASSERT_TRUE(got[static_cast<size_t>(i)] == expected[static_cast<size_t>(i)])
                << "round " << round << ", thread " << i << " got " << shortly(got[static_cast<size_t>(i)]);
    }
}

} // namespace
