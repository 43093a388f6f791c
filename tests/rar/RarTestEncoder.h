#pragma once

// A RAR 2.x writer for the tests: compressed streams built from explicit
// tokens or from data through a greedy matcher, audio blocks through the
// format's predictor, and whole archives around them. Every archive it makes
// is also checked with Debian's unar and lsar, so this writer and the
// product's reader cannot share a misunderstanding unnoticed.
//
// Misuse (a token the format cannot code, a table-delta block after a
// smaller table) throws std::logic_error, which fails the test.

#include <cstdint>
#include <string>
#include <vector>

namespace rartest {

typedef std::vector<unsigned char> Bytes;

// One LZ token. Match is coded in the cheapest form the decoder state allows
// (repeat of the last match, a distance from the ring of four, a short
// distance, or a full match); the other kinds force one form.
struct LzToken {
    enum Kind { Literal, Match, Full, Repeat, Ring, Short } kind;
    unsigned char byte;
    uint32_t length;
    uint32_t distance;
    int slot;  // Ring: 1 = the newest distance ... 4 = the oldest
};

LzToken literal(unsigned char byte);
LzToken match(uint32_t length, uint32_t distance);
LzToken fullMatch(uint32_t length, uint32_t distance);
LzToken repeatLast();
LzToken ringMatch(int slot, uint32_t length);
LzToken shortMatch(uint32_t distance);

// The format's audio predictor for one channel: it guesses the next sample,
// and learns from the sample and the delta coded for it. sharedDelta is the
// last sample difference of any channel, shared by all of them.
struct AudioPredictor {
    // The delta that codes sample.
    unsigned char code(unsigned char sample, int& sharedDelta);
    // The sample that delta codes.
    unsigned char decode(unsigned char delta, int& sharedDelta);

private:
    int guess(int sharedDelta);
    void learn(unsigned char sample, unsigned char delta, int& sharedDelta);

    int k1 = 0, k2 = 0, k3 = 0, k4 = 0, k5 = 0;
    int d1 = 0, d2 = 0, d3 = 0, d4 = 0;
    int lastDelta = 0;
    unsigned sums[11] = {};
    unsigned count = 0;
    int lastSample = 0;
};

// A stretch of the stream coded with one set of tables.
struct Block {
    bool audio = false;
    int channels = 1;          // audio blocks: 1 to 4
    bool keepLengths = false;  // header bit 14: lengths as deltas of the previous tables
    // Continue with the previous block's tables, without a header: only for
    // the first block of a later entry in a solid archive.
    bool reuseTables = false;
    // With reuseTables: the previous entry's data ends with a request for new
    // tables that restates the current ones (all deltas zero). A reader that
    // takes tables from there and one that ignores them decode alike.
    bool restateTables = false;
    std::vector<LzToken> tokens;  // LZ blocks; when empty, data goes through the matcher
    Bytes data;                   // LZ blocks without tokens, and the samples of audio blocks
    bool shortMatches = true;     // let the matcher take 2-byte matches
};

Block lzData(const Bytes& data);
Block lzTokens(const std::vector<LzToken>& tokens);
Block audioData(const Bytes& samples, int channels);

// How often each coding path was taken, to show a case reaches its path.
struct EncodeStats {
    size_t literals = 0;
    size_t fullMatches = 0;
    size_t repeats = 0;
    size_t rings[5] = {};     // by slot 1..4
    size_t shorts = 0;
    size_t far2000 = 0;       // distance >= 0x2000
    size_t far40000 = 0;      // distance >= 0x40000
    size_t wrapping = 0;      // source or destination crosses the window's end
    size_t overlapping = 0;   // distance below length
    size_t tables = 0;        // table headers written
    size_t keptTables = 0;    // of which with bit 14
    size_t trailingTables = 0;  // restated tables at the end of an entry
    size_t audioBlocks[5] = {};  // by channel count
};

struct Entry {
    std::string name;
    bool stored = false;
    Bytes data;                 // stored entries; filled in for compressed ones
    std::vector<Block> blocks;  // compressed entries
    uint16_t extraFlags = 0;    // file flags besides long block and solid
    Bytes extra;                // header fields after the name
};

Entry storedFile(const std::string& name, const Bytes& data);
Entry packedFile(const std::string& name, std::vector<Block> blocks);

struct Archive {
    bool solid = false;
    std::vector<Entry> entries;
};

struct Written {
    Bytes bytes;
    std::vector<Bytes> contents;         // what each entry unpacks to
    std::vector<uint32_t> packedSizes;   // the size of each entry's data as written
    EncodeStats stats;
};

// Compresses the entries (a solid archive as one stream) and lays out the
// archive: marker, main header, and one file header with its data per entry.
Written writeArchive(const Archive& archive);

// Building blocks for hand-made archives.
Bytes mainHeader(uint16_t flags);
struct FileHeaderFields {
    uint8_t type = 0x74;
    uint16_t flags = 0x8000;
    uint32_t packedSize = 0;
    uint32_t unpackedSize = 0;
    uint8_t hostSystem = 2;
    uint32_t fileCrc = 0;
    uint32_t fileTime = 0x5A8E5C4B;
    uint8_t unpackVersion = 20;
    uint8_t method = '0';
    uint32_t attributes = 0x20;
    std::string name;
    Bytes extra;
};
// The header with its CRC over all of it.
Bytes fileHeader(const FileHeaderFields& fields);
// A stored entry: header and data.
Bytes storedEntry(const std::string& name, const Bytes& data);
// The 7-byte RAR marker.
Bytes marker();
// Marker, main header and the given blocks.
Bytes archiveOf(const Bytes& blocks, uint16_t mainFlags = 0);

Bytes operator+(Bytes a, const Bytes& b);

Bytes randomBytes(size_t count, uint32_t seed);
Bytes textBytes(const std::string& text);
uint32_t crc32Of(const Bytes& bytes);

}  // namespace rartest
