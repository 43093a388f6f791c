#pragma once

// PNG files through libpng, decoded straight from the file's bytes into the
// image's rows. Grey-scale (with or without alpha) gives 1 component, colour
// and palette images 3, colour with alpha 4; every bit depth decodes to 8-bit
// samples. Row 0 of the image is the bottom of the picture. A file that ends
// early gives null and reports the library's "Read error", like every other
// fatal library error, as `PNG file "name": text` (its warnings likewise),
// the file named as the program asked for it; a file without the PNG
// signature gives null silently.

#include "image/TextureLoader.h"

class PngLoader : public TextureLoader {
public:
    Texture* load(FileData* file) override;
};
