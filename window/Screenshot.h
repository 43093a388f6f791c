#pragma once

// The frame a context has drawn, saved to a file.

// The frame in the buffer it is drawn to, as an uncompressed 24-bit TGA file
// (image/ImageWriters.h's saveTga): the window's current draw buffer (the
// back buffer of a double-buffered window, the front of a single-buffered
// one), or, with a framebuffer object bound for reading (a headless
// context's), its colour attachment. Call it after drawing the frame and
// before swapping the buffers: after a swap GL leaves the back buffer's
// contents undefined. The read buffer and the pack alignment are left as
// found. False when the pixel memory cannot be had or the file cannot be
// opened, and, with a message, when no context is current or the draw buffer
// is GL_NONE.
bool saveScreenshot(const char* fileName);

// The same pixels as an 8-bit RGB PNG file (image/ImageWriters.h's savePng).
bool saveScreenshotPng(const char* fileName);
