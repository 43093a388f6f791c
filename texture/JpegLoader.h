#pragma once

// JPEG files through libjpeg(-turbo), decoded straight from the file's bytes.
// Always gives 3 components (a grey-scale file gets three equal channels);
// row 0 of the image is the bottom of the picture. A file the library
// cannot decode, or one that ends before its picture does, gives null.

#include "texture/TextureLoader.h"

class JpegLoader : public TextureLoader {
public:
    Texture* load(FileData* file) override;
};
