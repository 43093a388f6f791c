#pragma once

// The files the texture library writes. Both create the file or cut an
// existing one to the new content, and print nothing. Write errors after the
// file was opened are not examined.

// What the window's front buffer shows, as an uncompressed 24-bit TGA file
// (18-byte header, then the rows bottom first, each pixel blue, green, red).
// False when the pixel memory cannot be had or the file cannot be opened.
bool saveScreenshot(const char* fileName);

// pixels: height rows of width pixels, components (3 or 4) bytes each in
// R, G, B (, A) order, tightly packed, the bottom row first (as glReadPixels
// gives a frame); written as an 8-bit RGB (or RGBA) PNG file, top row
// first. False for another component count, a size PNG cannot hold or a
// file that cannot be opened or written.
bool savePng(const char* fileName, int width, int height, int components, const unsigned char* pixels);

// voxels: height x depth tightly packed rows of width pixels, components (3
// or 4) bytes each in R, G, B (, A) order, the layout DdsLoader::loadVolume
// gives back. Writes an uncompressed DDS volume whose rows are stored blue,
// green, red (, alpha) and padded to a multiple of 4 bytes. False for another
// component count, a negative or unaddressable size, or a file that cannot
// be opened.
bool saveDdsVolume(int width, int height, int depth, int components,
                   const unsigned char* voxels, const char* fileName);
