#pragma once

// The two files the texture library writes. Both create the file or cut an
// existing one to the new content. Write errors after the file was opened
// are not examined.

// The frame in the buffer it is drawn to (the current draw buffer: the back
// buffer of a double-buffered window, the front of a single-buffered one),
// as an uncompressed 24-bit TGA file (18-byte header, then the rows bottom
// first, each pixel blue, green, red). Call it after drawing the frame and
// before swapping the buffers: after a swap GL leaves the back buffer's
// contents undefined. The read buffer and the pack alignment are left as
// found. False when the pixel memory cannot be had or the file cannot be
// opened, and, with a message, when no context is current or the draw
// buffer is GL_NONE.
bool saveScreenshot(const char* fileName);

// voxels: height x depth tightly packed rows of width pixels, components (3
// or 4) bytes each in R, G, B (, A) order, the layout DdsLoader::loadVolume
// gives back. Writes an uncompressed DDS volume whose rows are stored blue,
// green, red (, alpha) and padded to a multiple of 4 bytes. False for another
// component count, a negative or unaddressable size, or a file that cannot
// be opened.
bool saveDdsVolume(int width, int height, int depth, int components,
                   const unsigned char* voxels, const char* fileName);
