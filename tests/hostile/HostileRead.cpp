// Reads one file the way a program does and says what came of it, so that
// the hostile-input test can watch a whole process: its peak memory, its
// time and how it ended.
//
//   hostile_read [--address-space-mib N] [--decode-limit BYTES] READER FILE [ENTRY]
//
// prints "result null" or "result BYTES" (the bytes of the decoded image or
// of the entry read) and exits 0; anything else (a signal, an uncaught
// bad_alloc, another status) is the fault the test looks for. With
// --address-space-mib the process first limits its own address space, with
// --decode-limit it sets the library's decode limit.

#include "files/FileSystem.h"
#include "files/RarFileSystem.h"
#include "files/ZipFileSystem.h"
#include "model/Animation.h"
#include "model/Model.h"
#include "model/Skinning.h"
#include "system/DecodeLimit.h"
#include "image/DdsLoader.h"
#include "image/Texture.h"
#include "image/TextureLoader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

int64_t bytesOf(const Texture& image)
{
    if (const auto* compressed = dynamic_cast<const CompressedTexture*>(&image))
        return static_cast<int64_t>(compressed->getDataSize());
    return static_cast<int64_t>(image.getBytesPerLine()) * image.getHeight();
}

int64_t imageBytes(const char* file, const char*)
{
    const std::unique_ptr<Texture> image(loadImage(file));
    return image && image->getData() ? bytesOf(*image) : -1;
}

// The faces of a DDS cube map, as a program asks for them.
int64_t cubeMapBytes(const char* fileName, const char*)
{
    const std::unique_ptr<FileData> file(openFile(fileName));
    Texture* faces[6] = {};
    if (!file || !file->isOk() || !DdsLoader::loadCubeMap(file.get(), faces))
        return -1;
    int64_t bytes = 0;
    for (Texture* face : faces) {
        if (face)
            bytes += bytesOf(*face);
        delete face;
    }
    return bytes;
}

int64_t volumeBytes(const char* fileName, const char*)
{
    const std::unique_ptr<FileData> file(openFile(fileName));
    int width = 0, height = 0, depth = 0, components = 0;
    unsigned char* voxels =
        file && file->isOk() ? DdsLoader::loadVolume(file.get(), width, height, depth, components) : nullptr;
    if (!voxels)
        return -1;
    free(voxels);
    return static_cast<int64_t>(width) * height * depth * components;
}

// What readModel counted against the decode limit: everything the load
// produced.
int64_t modelBytes(const char* file, const char*)
{
    const std::unique_ptr<Model> model(readModel(file));
    return model ? static_cast<int64_t>(model->bytesLoaded) : -1;
}

// The model read and played as a viewer plays it: every animation at
// times before, through and after it, looped and not, blended with the
// next, and framed; every skinned or morphed part deformed at the pose.
int64_t animatedBytes(const char* file, const char*)
{
    const std::unique_ptr<Model> model(readModel(file));
    if (!model)
        return -1;
    AnimationState state(*model);
    std::vector<mat4> world, joints;
    std::vector<vec3> positions;
    for (int a = 0; a < state.animationCount(); a++) {
        const float length = state.duration(a);
        for (int i = -2; i < 18; i++) {
            state.evaluate(a, length * static_cast<float>(i) / 15, i % 2 == 0);
            state.blend(a, length * static_cast<float>(i) / 15, (a + 1) % state.animationCount(), 0.3f, 0.5f, true);
        }
        state.computeBounds(a, 32);
        state.computeWorldTransforms(world);
        for (size_t n = 0; n < model->nodes.size(); n++) {
            const int mesh = model->nodes[n].mesh;
            if (mesh < 0)
                continue;
            computeJointMatrices(*model, world, static_cast<int>(n), joints);
            const ModelMesh& m = model->meshes[static_cast<size_t>(mesh)];
            for (size_t p = 0; p < m.primitives.size(); p++) {
                if (!m.primitives[p].mesh)
                    continue;
                positions.resize(static_cast<size_t>(m.primitives[p].mesh->numVertices));
                DeformedVertices out;
                out.positions = positions.data();
                out.count = positions.size();
                deformPrimitive(m, p, joints, state.pose().weights[n], out);
            }
        }
    }
    return static_cast<int64_t>(model->bytesLoaded);
}

// The entry through openFile, as a program reaches it once its archive is
// a source.
int64_t entryBytes(const char* entry)
{
    const std::unique_ptr<FileData> data(openFile(entry));
    return data && data->isOk() ? data->getLength() : -1;
}

int64_t zipEntryBytes(const char* archive, const char* entry)
{
    return addZipSource(archive) ? entryBytes(entry) : -1;
}

int64_t rarEntryBytes(const char* archive, const char* entry)
{
    return addRarSource(archive) ? entryBytes(entry) : -1;
}

// A model inside an archive, read with the files it names from there.
int64_t zipModelBytes(const char*, const char* entry)
{
    return addZipSource("models.zip") ? modelBytes(entry, "") : -1;
}

int64_t rarModelBytes(const char*, const char* entry)
{
    return addRarSource("models.rar") ? modelBytes(entry, "") : -1;
}

// One line per way of reading a file; a new reader adds its line here.
const struct {
    const char* name;
    int64_t (*read)(const char* file, const char* entry);
} readers[] = {
    {"image", imageBytes},
    {"cube", cubeMapBytes},
    {"volume", volumeBytes},
    {"model", modelBytes},
    {"animated", animatedBytes},
    {"zip", zipEntryBytes},
    {"rar", rarEntryBytes},
    {"zipmodel", zipModelBytes},
    {"rarmodel", rarModelBytes},
};

// The process's peak of mapped memory so far in KiB (Linux's VmPeak), or -1
// where the system does not tell.
long peakMappedKiB()
{
    long kib = -1;
    if (FILE* status = fopen("/proc/self/status", "r")) {
        char line[256];
        while (fgets(line, sizeof line, status))
            if (sscanf(line, "VmPeak: %ld kB", &kib) == 1)
                break;
        fclose(status);
    }
    return kib;
}

bool limitAddressSpace(long mebibytes)
{
#ifdef _WIN32
    (void)mebibytes;
    return false;
#else
    const rlim_t bytes = static_cast<rlim_t>(mebibytes) << 20;
    const rlimit limit = {bytes, bytes};
    return setrlimit(RLIMIT_AS, &limit) == 0;
#endif
}

} // namespace

int main(int argc, char** argv)
{
    int next = 1;
    for (; argc - next > 2 && strncmp(argv[next], "--", 2) == 0; next += 2) {
        if (strcmp(argv[next], "--address-space-mib") == 0 && limitAddressSpace(atol(argv[next + 1])))
            continue;
        if (strcmp(argv[next], "--decode-limit") == 0) {
            setDecodeLimit(strtoull(argv[next + 1], nullptr, 10));
            continue;
        }
        fprintf(stderr, "cannot apply %s %s\n", argv[next], argv[next + 1]);
        return 2;
    }
    if (argc - next < 2) {
        fprintf(stderr, "usage: hostile_read [--address-space-mib N] [--decode-limit BYTES] READER FILE [ENTRY]\n");
        return 2;
    }
    for (const auto& reader : readers) {
        if (strcmp(reader.name, argv[next]) != 0)
            continue;
        const long mappedBefore = peakMappedKiB();
        const int64_t bytes = reader.read(argv[next + 1], argc - next > 2 ? argv[next + 2] : "");
        const long mappedAfter = peakMappedKiB();
        if (mappedBefore >= 0 && mappedAfter >= 0)
            printf("reserved %ld\n", mappedAfter - mappedBefore);
        if (bytes < 0)
            printf("result null\n");
        else
            printf("result %lld\n", static_cast<long long>(bytes));
        return 0;
    }
    fprintf(stderr, "no reader %s\n", argv[next]);
    return 2;
}
