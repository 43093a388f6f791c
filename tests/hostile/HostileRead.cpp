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
#include "system/DecodeLimit.h"
#include "texture/Texture.h"
#include "texture/TextureLoader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

int64_t imageBytes(const char* file, const char*)
{
    const std::unique_ptr<Texture> image(loadImage(file));
    if (!image || !image->getData())
        return -1;
    if (const auto* compressed = dynamic_cast<const CompressedTexture*>(image.get()))
        return static_cast<int64_t>(compressed->getDataSize());
    return static_cast<int64_t>(image->getBytesPerLine()) * image->getHeight();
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

// One line per way of reading a file; a new reader adds its line here.
const struct {
    const char* name;
    int64_t (*read)(const char* file, const char* entry);
} readers[] = {
    {"image", imageBytes},
    {"zip", zipEntryBytes},
    {"rar", rarEntryBytes},
};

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
        const int64_t bytes = reader.read(argv[next + 1], argc - next > 2 ? argv[next + 2] : "");
        if (bytes < 0)
            printf("result null\n");
        else
            printf("result %lld\n", static_cast<long long>(bytes));
        return 0;
    }
    fprintf(stderr, "no reader %s\n", argv[next]);
    return 2;
}
