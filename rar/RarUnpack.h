#pragma once

// The RAR 2.x decompressor: LZ77 over a 1 MB circular window with canonical
// Huffman codes for literals, match lengths and distances, and a multimedia
// mode in which up to four interleaved byte channels are coded as the errors
// of an adaptive linear predictor. Blocks switch freely between the two
// modes; in solid archives the window, the code tables and the predictor
// carry over from one entry to the next.
//
// All its state lives in a RarUnpackState that the caller makes for one
// extraction, so extractions on several threads never share anything.

#include <cstdint>

// Internal to the RAR module (not installed).
namespace demokit::internal {

const uint32_t RAR_WINDOW_SIZE = 0x100000;
const uint32_t RAR_WINDOW_MASK = RAR_WINDOW_SIZE - 1;

// The archive reader's state for one call (rar/RarArchive.cpp); the
// decompressor takes its packed input from it through rarReadPacked.
struct RarArchiveReader;

// Supplied by the archive reader: copies up to count packed (and, when the
// entry is encrypted, decrypted) bytes of the current entry into buffer and
// returns how many; 0 at the end of the entry's data.
uint32_t rarReadPacked(RarArchiveReader& reader, unsigned char* buffer, uint32_t count);

// The entry being unpacked, set up by the archive reader.
struct RarCurrentEntry {
    RarArchiveReader* reader;
    uint32_t unpackedSize;
    // Continue from the previous entry's window, tables and predictor
    // instead of starting afresh and reading tables first.
    bool continuesSolid;
    // The wanted entry's output block (unpackedSize bytes), null for the
    // entries a solid archive unpacks only to rebuild its history.
    unsigned char* output;
    // Bytes produced so far; never more than unpackedSize.
    uint32_t outputCount;
};

// The decoder's tables, history and predictor for one extraction, with its
// 0x100000-byte window. Null when the memory cannot be had.
struct RarUnpackState;
RarUnpackState* rarNewUnpackState();
void rarDeleteUnpackState(RarUnpackState* state);

// Unpacks the current entry through the state's window. Damaged input stops
// the decoding early (the output is then short or wrong, which the caller's
// size and CRC test rejects); it never runs past the input or the output.
void rarDecompress(RarUnpackState& state, RarCurrentEntry& entry);

} // namespace demokit::internal
