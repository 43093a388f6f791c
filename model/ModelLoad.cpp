/*
 * Turns the references a model makes to outside or embedded data into files and decoded images,
 * under one running byte budget. A reference passes through resolve() to become a path, file()
 * reads and caches it, and addImage() decodes the picture and appends it to the model, handing
 * back its index. Results are cached by key, failures included, so a bad image is tried and warned
 * about once. The refused flag is shared: once count() or fail() sets it, later count() calls fail
 * and fail() stays silent.
 */
#include "model/ModelLoad.h"

#include "files/FileSystem.h"
#include "files/Path.h"
#include "system/DecodeLimit.h"
#include "system/Message.h"
#include "image/RowOrder.h"
#include "image/TextureLoader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace demokit::internal {

namespace {

// Formats in two passes: the first only measures, the second writes into a string of exactly that
// size. A failed or empty format gives an empty string.
std::string formatted(const char* format, va_list arguments)
{
    // Measuring uses up a va_list, so it works on a copy and leaves the original for the second
    // pass.
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0)
        return std::string();
    // One character more for the terminator vsnprintf writes; the resize below takes it off again.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    std::vsnprintf(&text[0], text.size(), format, arguments);
    text.resize(static_cast<size_t>(length));
    return text;
}

uint64_t imageBytes(const Texture& image)
{
    // A compressed picture is charged its stored data size, since bytes per line times height need
    // not describe its blocks.
    if (const auto* gpu = dynamic_cast<const CompressedTexture*>(&image))
        return gpu->getDataSize();
    // Widened to 64 bits before the multiplication, so that a large picture cannot wrap to a small
    // count.
    return uint64_t(static_cast<uint32_t>(image.getBytesPerLine())) * static_cast<uint32_t>(image.getHeight());
}

// A normal map of the heights in an 8-bit picture stored bottom row first.
std::unique_ptr<Texture> normalsFromHeights(const Texture& picture)
{
    const int width = picture.getWidth(), height = picture.getHeight(), n = picture.getNumComponents();
    auto normals = std::make_unique<Texture>(width, height, 4);
    if (!normals->getData() || width < 1 || height < 1 || n < 1)
        return nullptr;
    const unsigned char* in = picture.getData();
    // Height from 0 to 1: the mean of the first three components, or the first alone when there
    // are fewer. (30, 60, 90) gives 180 / 765, about 0.235.
    const auto at = [&](int x, int y) {
        const unsigned char* p = in + (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * static_cast<size_t>(n);
        return n >= 3 ? (p[0] + p[1] + p[2]) / (3.0f * 255) : p[0] / 255.0f;
    };
    unsigned char* out = normals->getData();
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x, out += 4) {
            // Slopes towards the next texel along u and the next row up, v.
            const float h = at(x, y);
            // The modulo wraps the last column and row to the first, so the normals tile and no
            // read leaves the picture.
            const float du = at((x + 1) % width, y) - h, dv = at(x, (y + 1) % height) - h;
            const float length = std::sqrt(du * du + dv * dv + 1);
            const float normal[3] = { -du / length, -dv / length, 1 / length };
            // Maps -1..1 to 0..255. A step from 0 to 1 along u has du = 1, dv = 0 and length
            // 1.414, which stores (37, 128, 218).
            for (int k = 0; k < 3; ++k)
                out[k] = static_cast<unsigned char>(std::lround((normal[k] * 0.5f + 0.5f) * 255));
            out[3] = 255;
        }
    return normals;
}

} // namespace

// Makes one cache key of different spellings by text alone, without asking the file system:
// "a/./b\..\c" becomes "a/c". Leading ".." parts with nothing to cancel are kept, and letter case
// is unchanged.
std::string normalizedPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    const bool rooted = !path.empty() && (path[0] == '/' || path[0] == '\\');
    // Runs one step past the end so that the last part is closed like the others.
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/' && path[i] != '\\') {
            part += path[i];
            continue;
        }
        if (part == "..") {
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        part.clear();
    }
    std::string out = rooted ? "/" : "";
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i ? "/" : "") + parts[i];
    return out;
}

// The folder is cut off first, so a dot in its name is not taken for the extension:
// "maps.v2/Wood.PNG" gives "png", "maps.v2/Wood" gives an empty string.
std::string lowerExtension(const std::string& name)
{
    const std::string file = getFileName(name);
    const size_t dot = file.rfind('.');
    std::string extension = dot == std::string::npos ? std::string() : file.substr(dot + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

ModelLoad::ModelLoad(Model& model, const std::string& fileName, const ModelOptions& options)
    : model(model), fileName(fileName), directory(getPath(fileName)), options(options)
{
}

bool ModelLoad::count(uint64_t bytes)
{
    if (refused)
        return false;
    const uint64_t total = model.bytesLoaded + bytes;
    // A sum smaller than one of its terms means the 64-bit addition wrapped. On refusal
    // bytesLoaded keeps its old value.
    if (total < bytes || !withinDecodeLimit(total, fileName.c_str())) {
        refused = true;
        return false;
    }
    model.bytesLoaded = total;
    return true;
}

void ModelLoad::uncount(uint64_t bytes)
{
    // Clamped, because an unsigned total taken below zero would become huge and fail the next
    // count().
    model.bytesLoaded -= std::min(bytes, model.bytesLoaded);
}

// Leaves path untouched when it returns false.
bool ModelLoad::resolve(const std::string& reference, const char* what, std::string& path)
{
    const bool absolute = !reference.empty() && (reference[0] == '/' || reference[0] == '\\');
    const bool drive = reference.size() >= 2 && reference[1] == ':' && std::isalpha(static_cast<unsigned char>(reference[0]));
    // Depth below the model's folder along the way: ".." may go back up
    // inside it, never past it.
    int depth = 0;
    bool leaves = false;
    size_t start = 0;
    while (start <= reference.size()) {
        size_t end = reference.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = reference.size();
        const std::string part = reference.substr(start, end - start);
        // "a/../b" goes 1, 0, 1 and stays inside; "a/../../b" goes 1, 0, -1 and leaves. Once set,
        // leaves stays set, even if later parts lead back down.
        if (part == "..")
            leaves = leaves || --depth < 0;
        else if (!part.empty() && part != ".")
            ++depth;
        start = end + 1;
    }
    if ((absolute || drive || leaves) && !options.allowParentFolders) {
        warning("warning: %s %s lies outside the model's folder; it is left out (ModelOptions::allowParentFolders)",
                what, reference.c_str());
        return false;
    }
    path = absolute || drive ? reference : directory + reference;
    return true;
}

// The returned pointer belongs to the cache and is valid until release() is called for the same
// path. Null means unreadable or over the budget.
FileData* ModelLoad::file(const std::string& path)
{
    const std::string key = normalizedPath(path);
    const auto found = files.find(key);
    if (found != files.end())
        return found->second.get();
    std::unique_ptr<FileData> data(openFile(path.c_str()));
    if (data && !data->isOk())
        data.reset();
    if (data && !count(static_cast<uint64_t>(data->getLength())))
        data.reset();
    FileData* result = data.get();
    files.emplace(key, std::move(data));
    return result;
}

void ModelLoad::release(const std::string& path)
{
    const auto found = files.find(normalizedPath(path));
    // The entry stays with a null pointer, so a later file() for this path returns null instead of
    // reading again. Release only what is no longer needed.
    if (found != files.end())
        found->second.reset();
}

int ModelLoad::imageFile(const std::string& path, bool heights)
{
    heights = heights && heightsAsNormals;
    // The prefix keeps a picture used both as heights and as it is in two separate entries.
    const std::string key = (heights ? "heights:" : "file:") + normalizedPath(path);
    const auto found = images.find(key);
    if (found != images.end())
        return found->second;
    // Without decoding, the image is still listed by name, so indices remain usable; its pixels
    // stay null and Model::upload() skips it.
    if (!decodeImages) {
        ModelImage image;
        image.name = path;
        model.images.push_back(std::move(image));
        images.emplace(key, static_cast<int>(model.images.size() - 1));
        return images[key];
    }
    FileData* bytes = file(path);
    if (!bytes) {
        if (!refused)
            warning("warning: image %s cannot be read; the maps using it are left out", path.c_str());
        images.emplace(key, -1);
        return -1;
    }
    return addImage(key, path, *bytes, lowerExtension(path), heights);
}

int ModelLoad::embeddedImage(const std::string& key, const std::string& name, const unsigned char* bytes, size_t size,
                             const char* extension)
{
    const std::string fullKey = "embedded:" + key;
    const auto found = images.find(fullKey);
    if (found != images.end())
        return found->second;
    // The size is narrowed to int below, so larger blocks are turned away here, together with
    // empty ones.
    unsigned char* block = size > 0 && size <= INT32_MAX ? static_cast<unsigned char*>(std::malloc(size)) : nullptr;
    if (!block) {
        warning("warning: %s cannot be decoded; the maps using it are left out", name.c_str());
        images.emplace(fullKey, -1);
        return -1;
    }
    std::memcpy(block, bytes, size);
    FileData data(block, static_cast<int>(size));
    return addImage(fullKey, name, data, extension ? extension : "");
}

int ModelLoad::addImage(const std::string& key, const std::string& name, FileData& bytes, const std::string& extension,
                        bool heights)
{
    registerStandardLoaders();
    TextureLoader* loader = extension.empty() ? nullptr : findLoader(extension.c_str());
    std::unique_ptr<Texture> decoded;
    if (loader) {
        // Bytes from file() are shared through the cache, so the read position may not be at the
        // start.
        bytes.seekAbs(0);
        decoded.reset(loader->load(&bytes));
        if (decoded && !decoded->getData())
            decoded.reset();
    }
    if (!decoded) {
        warning("warning: image %s cannot be decoded; the maps using it are left out", name.c_str());
        images.emplace(key, -1);
        return -1;
    }
    // Must come before the height conversion, which takes the next row in memory as the next one
    // up.
    flipToBottomRowFirst(*decoded);
    if (heights && !decoded->isGpuReady()) {
        std::unique_ptr<Texture> normals = normalsFromHeights(*decoded);
        if (normals)
            decoded = std::move(normals);
    }
    // Charged after the conversion, so the budget counts the pixels actually kept.
    if (!count(imageBytes(*decoded))) {
        images.emplace(key, -1);
        return -1;
    }
    ModelImage image;
    image.name = name;
    // Maps sample every image as one stored bottom row first, like PNG;
    // an image that cannot be turned over cheaply is mirrored by its maps'
    // texture matrices instead.
    image.flipV = decoded->isTopRowFirst();
    image.pixels = std::move(decoded);
    image.embedded = key.compare(0, 9, "embedded:") == 0;
    const int index = static_cast<int>(model.images.size());
    model.images.push_back(std::move(image));
    images.emplace(key, index);
    return index;
}

void ModelLoad::warning(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    reportMessage(MessageLevel::warning, "model", "%s: %s", fileName.c_str(), text.c_str());
}

// Always returns false, so a caller can report and give up in one statement. Only the first
// failure is reported.
bool ModelLoad::fail(const char* format, ...)
{
    if (refused)
        return false;
    refused = true;
    va_list arguments;
    va_start(arguments, format);
    const std::string text = formatted(format, arguments);
    va_end(arguments);
    reportMessage(MessageLevel::error, "model", "%s: %s", fileName.c_str(), text.c_str());
    return false;
}

} // namespace demokit::internal
