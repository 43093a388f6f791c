#pragma once

// JPEG files through libjpeg(-turbo), decoded straight from the file's bytes:
// baseline, progressive and arithmetic-coded, grey-scale, colour, CMYK and
// YCCK (Adobe's inverted form included). Always gives 3 components (a
// grey-scale file gets three equal channels, four-channel files are turned
// into RGB); row 0 of the image is the bottom of the picture. A file the
// library cannot decode, 12-bit ones among them, or one that ends before
// its first scan gives null, with the library's reason. A file that ends
// later gives what it holds, the rest filled as the library fills it, with
// the library's warning, as djpeg shows it. Both are reported as
// `JPEG file "name": text`, the file named as the program asked for it.

#include "image/TextureLoader.h"

class JpegLoader : public TextureLoader {
public:
    Texture* load(FileData* file) override;
};
