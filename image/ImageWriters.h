#pragma once

// The files the image library writes. Each creates the file or cuts an
// existing one to the new content. Write errors after the TGA and DDS files
// were opened are not examined. The screenshot, which reads the frame from
// GL, is window/Screenshot.h.

// pixels: height rows of width pixels, 3 bytes each in R, G, B order, bottom
// row first as GL reads them back; written as an uncompressed 24-bit TGA
// file (18-byte header, then the rows bottom first, each pixel blue, green,
// red, nothing after them). False for a size beyond a TGA file's (below 0 or
// above 65535), null pixels or a file that cannot be opened. The screenshot
// (window/Screenshot.h) writes its frames through it.
bool saveTga(int width, int height, const unsigned char* pixels, const char* fileName);

// pixels: height rows of width pixels, components (3 or 4) bytes each in R,
// G, B (, A) order, bottom row first as GL reads them back; written as an
// 8-bit RGB or RGBA PNG file (top row first, as PNG stores it). False for
// another component count, a size below 1 or a failed write.
bool savePng(int width, int height, int components, const unsigned char* pixels, const char* fileName);

// voxels: height x depth tightly packed rows of width pixels, components (3
// or 4) bytes each in R, G, B (, A) order, the layout DdsLoader::loadVolume
// gives back. Writes an uncompressed DDS volume whose rows are stored blue,
// green, red (, alpha) and padded to a multiple of 4 bytes. False for another
// component count, a negative or unaddressable size, or a file that cannot
// be opened.
bool saveDdsVolume(int width, int height, int depth, int components,
                   const unsigned char* voxels, const char* fileName);
