// One extraction in a fresh process, for the tests of the debug log: the log
// is created once per process, so where it goes and how it is opened can
// only be seen from a new one.
//
//   rar_log_probe ARCHIVE ENTRY [PASSWORD]
//
// Prints the result and, with a password, whether a copy of it is left
// anywhere in the program's static storage (where the module keeps its
// state) after the call.

#include "rar/RarArchive.h"
#include "system/SystemFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace demokit::internal;

// Where the linker puts the program's initialised and zeroed data.
#ifdef _WIN32
extern "C" char __data_start__[], __data_end__[], __bss_start__[], __bss_end__[];
#else
extern "C" char __data_start[];
extern "C" char _end[];
#endif

namespace {

char canary[64];

// The scan reads sanitizer red zones between globals too.
__attribute__((no_sanitize("address"))) bool inRange(const char* text, const char* start, const char* end)
{
    size_t n = strlen(text);
    for (const char* p = start; p + n <= end; ++p) {
        size_t i = 0;
        while (i < n && p[i] == text[i])
            ++i;
        if (i == n)
            return true;
    }
    return false;
}

bool inStaticStorage(const char* text)
{
#ifdef _WIN32
    return inRange(text, __data_start__, __data_end__) || inRange(text, __bss_start__, __bss_end__);
#else
    return inRange(text, __data_start, _end);
#endif
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const char* password = argc > 3 ? argv[3] : nullptr;
    if (password) {
        // The scan must see a copy that is there.
        snprintf(canary, sizeof canary, "%s", password);
        bool seen = inStaticStorage(password);
        wipeSecret(canary, sizeof canary);
        printf("scan finds a copy: %s\n", seen ? "yes" : "no");
    }
    unsigned char* block = nullptr;
    uint32_t size = 0;
    int result = rarExtractToMemory(&block, &size, argv[2], argv[1], password);
    printf("result %d size %u\n", result, size);
    if (password)
        printf("password left in static storage: %s\n", inStaticStorage(password) ? "yes" : "no");
    free(block);
    return 0;
}
