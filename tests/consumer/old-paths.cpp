// A program written against the headers' old paths, which forward to the
// new ones for one release: each still gives what it gave, and the program
// links against the package as it did.

#include "mesh/MeshUtils.h"
#include "mesh/Primitives.h"
#include "texture/BmpLoader.h"
#include "texture/DdsLoader.h"
#include "texture/GpuFormat.h"
#include "texture/HdrLoader.h"
#include "texture/ImageWriters.h"
#include "texture/JpegLoader.h"
#include "texture/Ktx2Loader.h"
#include "texture/KtxLoader.h"
#include "texture/PngLoader.h"
#include "texture/RowOrder.h"
#include "texture/Texture.h"
#include "texture/TextureLoader.h"
#include "texture/TgaLoader.h"

#include <cstdio>

int main(int argc, char**)
{
    // Every name is taken; none is called but the loaders' registration,
    // so the program needs no window.
    BmpLoader bmp;
    DdsLoader dds;
    HdrLoader hdr;
    JpegLoader jpeg;
    Ktx2Loader ktx2;
    KtxLoader ktx;
    PngLoader png;
    TgaLoader tga;
    const TextureLoader* loaders[] = { &bmp, &dds, &hdr, &jpeg, &ktx2, &ktx, &png, &tga };
    const void* functions[] = {
        reinterpret_cast<const void*>(&makeTorus),
        reinterpret_cast<const void*>(&drawBox),
        reinterpret_cast<const void*>(&describeCompressedFormat),
        reinterpret_cast<const void*>(&saveScreenshot),
        reinterpret_cast<const void*>(&saveScreenshotPng),
        reinterpret_cast<const void*>(&savePng),
        reinterpret_cast<const void*>(&saveDdsVolume),
        reinterpret_cast<const void*>(&flipRows),
        reinterpret_cast<const void*>(&loadImage),
    };
    registerStandardLoaders();
    const bool found = findLoader("tga") != nullptr;
    Texture image(1, 1, 3);
    std::printf("old paths: %s\n", found && image.getData() && argc > 0 && loaders[0] && functions[0] ? "ok" : "failed");
    return found ? 0 : 1;
}
