#pragma once

// The files the texture library writes. Each creates the file or cuts an
// existing one to the new content. Write errors after the TGA and DDS files
// were opened are not examined.

// The frame in the buffer it is drawn to, as an uncompressed 24-bit TGA file
// (18-byte header, then the rows bottom first, each pixel blue, green, red):
// the window's current draw buffer (the back buffer of a double-buffered
// window, the front of a single-buffered one), or, with a framebuffer object
// bound for reading (a headless context's), its colour attachment. Call it
// after drawing the frame and before swapping the buffers: after a swap GL
// leaves the back buffer's contents undefined. The read buffer and the pack
// alignment are left as found. False when the pixel memory cannot be had or
// the file cannot be opened, and, with a message, when no context is
// current or the draw buffer is GL_NONE.
bool saveScreenshot(const char* fileName);

// The same pixels as an 8-bit RGB PNG file.
bool saveScreenshotPng(const char* fileName);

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
