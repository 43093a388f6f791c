#pragma once

// The one limit on what a single file may make the library hold: the bytes
// of one decoded image (all its levels, faces and layers) or of one entry
// extracted from an archive. A decoder or reader whose output would pass it
// gives its failure result with a message instead of reserving the memory.
// Decoders bound every other allocation by what the file's data can
// produce, so this limit only matters for files that really hold that much.

#include <cstdint>

// 1 GiB unless the program sets another value.
const uint64_t defaultDecodeLimit = uint64_t(1) << 30;

uint64_t getDecodeLimit();

// Takes effect for every decode that starts afterwards; 0 restores the
// default.
void setDecodeLimit(uint64_t bytes);

// Whether an output of this many bytes is within the limit.
bool withinDecodeLimit(uint64_t bytes);

// withinDecodeLimit, and when the output passes the limit, a message on
// stderr naming what was read (a file, or an archive's entry) and the limit.
bool withinDecodeLimit(uint64_t bytes, const char* what);

// No deflate stream gives more than this many bytes per byte it holds (a
// 258-byte match coded in two bits), which bounds what a reader of deflated
// data may reserve for it.
const uint64_t deflateMaxRatio = 1032;
