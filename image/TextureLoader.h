#pragma once

// Images are read by file name through loadImage, which picks a decoder by
// the name's extension from a program-wide registry of TextureLoaders.
// Several threads may load images at once, first calls included; a loader
// is registered before any thread decodes (docs/files.md, "Threads").
//
// Ownership: an image handed out by a plain pointer (loadImage, a
// decoder's load) is the caller's, released with delete (the destructor is
// virtual, and the image frees its own pixels). readImage and
// TextureLoader::read hand out the same images owned by a
// std::unique_ptr. Registered loaders are never the caller's to delete.

#include <memory>

class FileData;
class Texture;

class TextureLoader {
public:
    virtual ~TextureLoader() = default;
    // Decodes the file (cursor at its start; not released here) into a new
    // image owned by the caller, or null when the bytes are not a picture
    // this decoder accepts.
    virtual Texture* load(FileData* file) = 0;
    // load's image, owned.
    std::unique_ptr<Texture> read(FileData* file);
};

// Stores loader under the lower-cased extension (without the dot). The
// loader must live for the rest of the run. False for an extension of 128
// characters or more and for one already registered (the first one stays).
bool registerLoader(const char* extension, TextureLoader* loader);

// Registers the built-in decoders, once. Runs at the start of every
// loadImage and of every file access, so a decoder the application
// registers before that takes the built-in one's place.
void registerStandardLoaders();

// The decoder registered for the extension (any case, without the dot), or
// null. Lets a reader decode an image it holds in memory, such as one
// embedded in a model file, with the decoder its file name would pick.
TextureLoader* findLoader(const char* extension);

// Opens the file, decodes it by its extension and returns the new image, or
// null. Failures are reported through the message sink (system/Message.h),
// the decoder's reason first, then "No loader for NAME !!!" or
// "Cannot load \"NAME\"", except a name without an extension, which gives
// null silently.
Texture* loadImage(const char* fileName);
// loadImage's image, owned.
std::unique_ptr<Texture> readImage(const char* fileName);
