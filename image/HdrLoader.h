#pragma once

// Radiance RGBE pictures (.hdr, "#?RADIANCE" or "#?RGBE"), the environment
// maps and light probes that demo programs light their scenes with.
//
// The header's FORMAT line, when there is one, must name 32-bit_rle_rgbe
// (XYZE files are refused); other header lines (EXPOSURE, GAMMA, comments)
// are skipped. The resolution line may give any of the eight orientations
// ("-Y H +X W" is the usual one; "+Y" runs bottom to top, "-X" right to
// left, and an X first stores columns). Scanlines are flat RGBE pixels or
// the run-length coding that starts with 2, 2 and the length, decided
// scanline by scanline.
//
// The result is a GPU-ready half-float image (CompressedTexture, GL_RGB16F
// with GL_RGB / GL_HALF_FLOAT), the top row of the picture first, whatever
// the file's orientation. Values beyond the largest half float (65504) are
// kept at it. Truncated or damaged scanlines give null with a message on
// standard error.

#include "image/TextureLoader.h"

class HdrLoader : public TextureLoader {
public:
    // A CompressedTexture, or null.
    Texture* load(FileData* file) override;
};
