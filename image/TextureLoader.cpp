#include "image/TextureLoader.h"

#include "files/FileData.h"
#include "files/FileSystem.h"
#include "system/Message.h"
#include "image/BmpLoader.h"
#include "image/DdsLoader.h"
#include "image/HdrLoader.h"
#include "image/JpegLoader.h"
#include "image/Ktx2Loader.h"
#include "image/KtxLoader.h"
#include "image/PngLoader.h"
#include "image/Texture.h"
#include "image/TgaLoader.h"

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {

const size_t maxExtension = 128;

// Allocated on first use, so that loaders registered from other static
// initializers find it ready, and never destroyed, so that the registered
// loaders stay reachable until the process is gone.
std::map<std::string, TextureLoader*>& registry()
{
    static auto* loaders = new std::map<std::string, TextureLoader*>;
    return *loaders;
}

std::string lowerCased(const char* text)
{
    std::string key(text);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// Every file access, not only loadImage, makes the built-in decoders
// available, so that an image reached through openFile finds them too.
struct FileAccessHook {
    FileAccessHook() { setFileAccessHook(registerStandardLoaders); }
} fileAccessHook;

} // namespace

std::unique_ptr<Texture> TextureLoader::read(FileData* file)
{
    return std::unique_ptr<Texture>(load(file));
}

bool registerLoader(const char* extension, TextureLoader* loader)
{
    if (strlen(extension) >= maxExtension)
        return false;
    return registry().emplace(lowerCased(extension), loader).second;
}

void registerStandardLoaders()
{
    // Once in the whole process, and every thread that gets here finds the
    // registry complete: the first calls of loadImage on several threads at
    // once wait for one of them to fill it.
    static std::once_flag registered;
    std::call_once(registered, [] {
        // Stateless objects living as long as the program; one whose key an
        // application's loader already holds simply stays unused.
        static BmpLoader bmp;
        static DdsLoader dds;
        static JpegLoader jpg;
        static JpegLoader jpeg;
        static KtxLoader ktx;
        static Ktx2Loader ktx2;
        static HdrLoader hdr;
        static PngLoader png;
        static TgaLoader tga;
        registerLoader("bmp", &bmp);
        registerLoader("dds", &dds);
        registerLoader("jpg", &jpg);
        registerLoader("jpeg", &jpeg);
        registerLoader("ktx", &ktx);
        registerLoader("ktx2", &ktx2);
        registerLoader("hdr", &hdr);
        registerLoader("png", &png);
        registerLoader("tga", &tga);
    });
}

TextureLoader* findLoader(const char* extension)
{
    registerStandardLoaders();
    if (strlen(extension) >= maxExtension)
        return nullptr;
    const auto found = registry().find(lowerCased(extension));
    return found != registry().end() ? found->second : nullptr;
}

Texture* loadImage(const char* fileName)
{
    registerStandardLoaders();
    const char* dot = strrchr(fileName, '.');
    if (!dot || strlen(dot) >= maxExtension)
        return nullptr;

    FileData* file = openFile(fileName);
    if (!file || file->getLength() < 1) {
        reportMessage(MessageLevel::error, "texture", "Cannot load \"%s\"", fileName);
        delete file;
        return nullptr;
    }

    TextureLoader* loader = findLoader(dot + 1);
    Texture* image = loader ? loader->load(file) : nullptr;
    if (!image)
        reportMessage(MessageLevel::error, "texture", "No loader for %s !!!", fileName);
    delete file;
    return image;
}

std::unique_ptr<Texture> readImage(const char* fileName)
{
    return std::unique_ptr<Texture>(loadImage(fileName));
}
