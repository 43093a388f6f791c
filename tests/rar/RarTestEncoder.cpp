/*
 * Builds RAR archives in memory from lists of entries and also reports what they should unpack to.
 * The path runs from writeArchive to StreamEncoder, which turns blocks into LZ matches or
 * predicted audio deltas, queues them as symbols, and only then builds Huffman codes and writes
 * bits. Symbols are queued first because a code table precedes the data it describes and depends
 * on how often every symbol occurs. The encoder tracks the same history, recent distances,
 * predictors and table lengths a decoder would, so entries of a solid archive must pass through
 * one encoder in order. Header helpers then wrap the packed data with sizes and checksums.
 */
#include "tests/rar/RarTestEncoder.h"

#include "system/Bytes.h"

#include <algorithm>
#include <cstdlib>
#include <queue>
#include <libdeflate.h>
#include <stdexcept>

using namespace demokit::internal;

namespace rartest {

namespace {

// Reports input that the format or this encoder cannot express. Being noreturn, it lets
// CodeTable::find end without a return value.
[[noreturn]] void fail(const std::string& why)
{
    throw std::logic_error("RAR test encoder: " + why);
}

const uint32_t windowSize = 0x100000;
// The distance codes reach 0x100000, but tokenize and copy both stop one short of that.
const uint32_t maxDistance = windowSize - 1;

// Extra bits per length code. The ranges add up to 256, so the codes cover values 0 to 255.
const int lengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
// Extra bits for the distances of 2-byte matches. These ranges also add up to 256, covering
// distance - 1 for distances 1 to 256.
const int shortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Each base is the previous one plus the range of the previous extra bits.
struct CodeTable {
    std::vector<int> bits;
    std::vector<uint32_t> bases;

    // For extra bits 0, 0, 1, 1 the bases become 0, 1, 2, 4: a code with b extra bits spans 2^b
    // values, and the next base starts right after them.
    explicit CodeTable(std::vector<int> extraBits) : bits(std::move(extraBits))
    {
        uint32_t base = 0;
        for (int b : bits) {
            bases.push_back(base);
            base += 1u << b;
        }
    }

    // The code whose range holds value, and the offset inside it.
    std::pair<int, uint32_t> find(uint32_t value) const
    {
        // Bases rise strictly, so scanning from the top finds the one code that can hold the
        // value. With the length table, 17 stops at base 16, code 12, and leaves offset 1.
        for (int k = static_cast<int>(bases.size()) - 1; k >= 0; --k)
            if (bases[k] <= value) {
                // Ranges touch without gaps, so only a value past the last code's range can get
                // here.
                if (value - bases[k] >= (1u << bits[k]))
                    fail("value beyond the last code");
                return {k, value - bases[k]};
            }
        fail("value below the first code");
    }
};

// Gives 4 codes without extra bits, 2 each for 1 to 15 bits, and 14 with 16 bits. The ranges add
// up to 4 + 131068 + 917504 = 0x100000 values.
std::vector<int> distanceBitList()
{
    std::vector<int> bits = {0, 0, 0, 0};
    for (int n = 1; n <= 15; ++n) {
        bits.push_back(n);
        bits.push_back(n);
    }
    while (bits.size() < 48)
        bits.push_back(16);
    return bits;
}

const CodeTable lengthCodes(std::vector<int>(lengthBits, lengthBits + 28));
const CodeTable distanceCodes(distanceBitList());
const CodeTable shortCodes(std::vector<int>(shortBits, shortBits + 8));

// Table numbers from 0 up index the frequency and code vectors in writeSpan; in audio spans the
// number is the channel instead. The negative values mark items that have no Huffman symbol.
const int literalTable = 0;
const int distanceTable = 1;
const int repeatTable = 2;
const int rawBits = -1;
const int entryBreak = -2;
const int restatedTables = -3;

// Symbols 0 to 255 are literals, 256 repeats the last match, 257 to 260 pick a ring slot, 261 to
// 268 start a 2-byte match, 269 announces new tables and 270 to 297 start a full match.
const int literalSymbols = 298;
const int distanceSymbols = 48;
const int repeatSymbols = 28;
// 256 possible deltas plus symbol 256, which announces new tables.
const int audioSymbols = 257;

// Packs bits into bytes with the highest bit first. Up to 7 bits wait in pending until a byte is
// full.
class BitWriter {
public:
    // Writes the low count bits of value, so put(5, 3) emits 1, 0, 1. Higher bits of value are
    // ignored.
    void put(uint32_t value, int count)
    {
        for (int i = count - 1; i >= 0; --i) {
            pending = static_cast<unsigned>((pending << 1) | ((value >> i) & 1));
            if (++pendingBits == 8) {
                bytes.push_back(static_cast<unsigned char>(pending));
                pending = 0;
                pendingBits = 0;
            }
        }
    }

    // Ends an entry's data. unar fails on data that ends right after the
    // last symbol's bits, so two spare bytes follow; that stays below the
    // five bytes after which a reader looks for tables for the next entry.
    Bytes take()
    {
        // Moves the leftover bits to the top of the last byte and fills the rest with zeros, so
        // the next entry starts on a byte boundary.
        if (pendingBits)
            bytes.push_back(static_cast<unsigned char>(pending << (8 - pendingBits)));
        bytes.push_back(0);
        bytes.push_back(0);
        pending = 0;
        pendingBits = 0;
        Bytes out;
        out.swap(bytes);
        return out;
    }

private:
    Bytes bytes;
    unsigned pending = 0;
    int pendingBits = 0;
};

// Builds a Huffman tree by joining the two lightest nodes until one is left. Leaves use their
// symbol as id and joined nodes get ids after them, so a symbol's depth is the number of parent
// steps to the root. Symbols with frequency 0 keep depth 0, and so does a symbol that is alone.
std::vector<int> huffmanDepths(const std::vector<uint64_t>& freq)
{
    struct Node {
        uint64_t weight;
        int id;
        // Equal weights are ordered by id, which makes the tree, and with it the packed bytes, the
        // same on each run.
        bool operator>(const Node& o) const { return weight != o.weight ? weight > o.weight : id > o.id; }
    };
    std::priority_queue<Node, std::vector<Node>, std::greater<Node>> queue;
    std::vector<int> parent(freq.size(), -1);
    for (size_t i = 0; i < freq.size(); ++i)
        if (freq[i])
            queue.push({freq[i], static_cast<int>(i)});
    while (queue.size() > 1) {
        Node a = queue.top();
        queue.pop();
        Node b = queue.top();
        queue.pop();
        int id = static_cast<int>(parent.size());
        parent.push_back(-1);
        parent[a.id] = id;
        parent[b.id] = id;
        queue.push({a.weight + b.weight, id});
    }
    std::vector<int> depth(freq.size(), 0);
    for (size_t i = 0; i < freq.size(); ++i)
        if (freq[i])
            for (int p = parent[i]; p >= 0; p = parent[p])
                ++depth[i];
    return depth;
}

// Code lengths of at most 15 bits. At least two symbols get a code, so that
// every code is complete.
std::vector<int> codeLengths(std::vector<uint64_t> freq)
{
    int used = static_cast<int>(std::count_if(freq.begin(), freq.end(), [](uint64_t f) { return f > 0; }));
    // Gives the lowest unused symbols a frequency of 1. A single used symbol would otherwise get
    // depth 0, which means no code at all.
    for (size_t i = 0; used < 2 && i < freq.size(); ++i)
        if (!freq[i]) {
            freq[i] = 1;
            ++used;
        }
    // Halving flattens the weights until the tree is shallow enough. Rounding up keeps used
    // symbols above 0, so none loses its code; at worst all weights reach 1, and a balanced tree
    // over at most 298 symbols is 9 deep.
    for (;;) {
        std::vector<int> depth = huffmanDepths(freq);
        if (*std::max_element(depth.begin(), depth.end()) <= 15)
            return depth;
        for (uint64_t& f : freq)
            if (f)
                f = (f + 1) / 2;
    }
}

// Canonical codes: shorter codes first, equal lengths in symbol order.
std::vector<uint32_t> canonicalCodes(const std::vector<int>& lengths)
{
    // Lengths index arrays of 16, so they must not exceed 15, which codeLengths ensures.
    int count[16] = {};
    for (int l : lengths)
        ++count[l];
    // Unused symbols have length 0 and must not shift the first code of length 1.
    count[0] = 0;
    uint32_t next[16] = {};
    uint32_t code = 0;
    for (int l = 1; l < 16; ++l) {
        // The first code of a length follows the last one of the length before, with a zero bit
        // added. Lengths 2, 1, 0, 2 give the codes 10, 0, none and 11 in binary.
        code = (code + static_cast<uint32_t>(count[l - 1])) << 1;
        next[l] = code;
    }
    std::vector<uint32_t> codes(lengths.size(), 0);
    for (size_t i = 0; i < lengths.size(); ++i)
        if (lengths[i])
            codes[i] = next[lengths[i]]++;
    return codes;
}

// One step of the output, kept until the codes are known. For a table of 0 or more, value is the
// symbol to code.
struct Item {
    int table;  // a table of the span, rawBits, entryBreak or restatedTables
    uint32_t value;
    int bits;   // raw bits only
};

// A run of items coded with one set of tables. It can stretch over several entries when later ones
// reuse the tables; keep asks for the lengths to be written as differences from the previous set.
struct Span {
    bool audio;
    int channels;
    bool keep;
    std::vector<Item> items;
};

// Greedy matching with hash chains over the stream's history and the new
// data; 2-byte matches come from the last place each byte pair was seen.
std::vector<LzToken> tokenize(const Bytes& history, const Bytes& data, bool shortMatches)
{
    // Matches cannot reach further back than the window, so older history is dropped. Positions
    // below are relative to this shortened buffer, which leaves distances unchanged.
    size_t keep = std::min<size_t>(history.size(), windowSize);
    Bytes all(history.end() - static_cast<long>(keep), history.end());
    size_t start = all.size();
    all.insert(all.end(), data.begin(), data.end());
    size_t end = all.size();

    const int hashBits = 16;
    // head holds the newest position for a hash and prev links each position to the next older one
    // with the same hash; -1 ends a chain.
    std::vector<long> head(1u << hashBits, -1);
    std::vector<long> prev(all.size(), -1);
    std::vector<long> lastPair(1u << 16, -1);
    auto hashAt = [&](size_t i) {
        // Hashes three bytes, so callers must make sure that i + 2 is inside the buffer.
        // Collisions do no harm because the match loop compares the real bytes.
        return ((all[i] << 8) ^ (all[i + 1] << 4) ^ (all[i + 2] * 2654435761u >> 8)) & ((1u << hashBits) - 1);
    };
    auto insert = [&](size_t i) {
        if (i + 1 < end)
            lastPair[(all[i] << 8) | all[i + 1]] = static_cast<long>(i);
        if (i + 2 < end) {
            uint32_t h = hashAt(i);
            prev[i] = head[h];
            head[h] = static_cast<long>(i);
        }
    };
    // Indexes the old data first, so that the first new bytes can already match into it.
    for (size_t i = 0; i < start; ++i)
        insert(i);

    std::vector<LzToken> tokens;
    size_t i = start;
    while (i < end) {
        uint32_t bestLength = 0;
        uint32_t bestDistance = 0;
        if (i + 2 < end) {
            // Looks at no more than 48 candidates, which bounds the time spent on repetitive data.
            int chain = 48;
            for (long p = head[hashAt(i)]; p >= 0 && chain-- > 0; p = prev[p]) {
                uint32_t distance = static_cast<uint32_t>(i - static_cast<size_t>(p));
                // Chains run from new to old, so all further candidates are too far away as well.
                if (distance > maxDistance)
                    break;
                // 257 is the longest length the ring form can code at every distance; the full
                // form reaches 258. A match may run past i into bytes it produces itself, since
                // copy works byte by byte.
                uint32_t limit = static_cast<uint32_t>(std::min<size_t>(257, end - i));
                uint32_t n = 0;
                while (n < limit && all[static_cast<size_t>(p) + n] == all[i + n])
                    ++n;
                // Far distances cost minimum length: 3 bytes up close, 4 from 0x2000 and 5 from
                // 0x40000. This matches the bonus that addTokens subtracts for a full match.
                uint32_t minimum = 3 + (distance >= 0x2000) + (distance >= 0x40000);
                // On equal lengths the first candidate stays, which is the nearest one.
                if (n >= minimum && n > bestLength) {
                    bestLength = n;
                    bestDistance = distance;
                }
            }
        }
        // Only tried when no longer match was found. The limit of 256 is the reach of the short
        // distance codes.
        if (!bestLength && shortMatches && i + 1 < end) {
            long p = lastPair[(all[i] << 8) | all[i + 1]];
            if (p >= 0 && i - static_cast<size_t>(p) <= 256) {
                bestLength = 2;
                bestDistance = static_cast<uint32_t>(i - static_cast<size_t>(p));
            }
        }
        size_t step = bestLength ? bestLength : 1;
        tokens.push_back(bestLength ? match(bestLength, bestDistance) : literal(all[i]));
        // Positions inside a match are indexed too, but only after the search, so a position never
        // finds itself at distance 0.
        for (size_t k = 0; k < step; ++k)
            insert(i + k);
        i += step;
    }
    return tokens;
}

// Mirrors the decoder's state while the tokens and samples of a stream are
// turned into symbols, and records what the stream unpacks to.
class StreamEncoder {
public:
    explicit StreamEncoder(EncodeStats& stats) : stats(stats) {}

    // Returns one piece of packed data per entry. The first pass queues items for all blocks and
    // updates the history; the second writes the spans, cutting the output at each entryBreak and
    // once more at the end.
    std::vector<Bytes> encode(const std::vector<const Entry*>& entries)
    {
        std::vector<Span> spans;
        for (size_t e = 0; e < entries.size(); ++e) {
            const Entry& entry = *entries[e];
            entryStarts.push_back(history.size());
            if (entry.blocks.empty())
                fail("a compressed entry needs at least one block");
            for (size_t b = 0; b < entry.blocks.size(); ++b) {
                const Block& block = entry.blocks[b];
                bool startsEntry = b == 0 && e > 0;
                if (block.reuseTables) {
                    if (!startsEntry)
                        fail("only a later entry's first block can reuse the tables");
                    // The request for new tables and the repeated tables go before the break, so
                    // they end the previous entry's data. The next entry then goes on with the
                    // same codes.
                    if (block.restateTables) {
                        endSpan(spans.back());
                        spans.back().items.push_back({restatedTables, 0, 0});
                    }
                    spans.back().items.push_back({entryBreak, 0, 0});
                } else {
                    // New tables for a later entry come first in its own data:
                    // unar does not read tables from the end of the previous
                    // entry's data.
                    if (!spans.empty()) {
                        if (startsEntry)
                            spans.back().items.push_back({entryBreak, 0, 0});
                        // The closing symbol belongs to the channel reached so far, so it must be
                        // queued before channel can be reset below.
                        endSpan(spans.back());
                    }
                    spans.push_back({block.audio, block.channels, block.keepLengths, {}});
                    if (block.audio) {
                        if (block.channels < 1 || block.channels > 4)
                            fail("audio blocks have 1 to 4 channels");
                        // A turn that the new channel count does not have would index a missing
                        // table. Otherwise the turn carries over from the previous audio block.
                        if (channel >= block.channels)
                            channel = 0;
                    }
                }
                Span& span = spans.back();
                if (block.audio != span.audio || (block.audio && block.channels != span.channels))
                    fail("a block that reuses the tables must keep the mode");
                size_t before = history.size();
                if (block.audio)
                    addSamples(block, span);
                else
                    addTokens(block.tokens.empty() ? tokenize(history, block.data, block.shortMatches) : block.tokens,
                              span);
                // Checks generated tokens and samples against the wanted bytes. Blocks with
                // explicit tokens are exempt, since their output is whatever the tokens produce.
                if (block.tokens.empty() && !std::equal(block.data.begin(), block.data.end(), history.begin() + static_cast<long>(before)))
                    fail("the matcher did not reproduce its data");
            }
        }

        std::vector<Bytes> packed;
        for (Span& span : spans)
            writeSpan(span, packed);
        packed.push_back(writer.take());
        return packed;
    }

    // Everything unpacked so far, over all entries of the stream. It serves as match source and as
    // the expected contents.
    Bytes history;
    std::vector<size_t> entryStarts;  // where each entry's bytes begin in history

private:
    // The symbol that asks for new tables.
    void endSpan(Span& span)
    {
        if (span.audio)
            span.items.push_back({channel, 256, 0});
        else
            span.items.push_back({literalTable, 269, 0});
    }

    // Samples are interleaved: with 2 channels they alternate between predictors 0 and 1. The
    // predictors keep their state between blocks, and sharedDelta passes the last change from one
    // channel to the next.
    void addSamples(const Block& block, Span& span)
    {
        ++stats.audioBlocks[block.channels];
        for (unsigned char sample : block.data) {
            span.items.push_back({channel, predictors[channel].code(sample, sharedDelta), 0});
            history.push_back(sample);
            channel = (channel + 1) % block.channels;
        }
    }

    void raw(Span& span, uint32_t value, int bits)
    {
        if (bits)
            span.items.push_back({rawBits, value, bits});
    }

    // The ring form codes length - 2 - bonus in 0 to 255. At distance 0x3000 the bonus is 2, so
    // lengths 4 to 259 fit. The lower bound is tested first because the subtraction is unsigned.
    bool ringFits(uint32_t length, uint32_t distance) const
    {
        uint32_t bonus = (distance >= 0x101) + (distance >= 0x2000) + (distance >= 0x40000);
        return length >= 2 + bonus && length - 2 - bonus <= 255;
    }

    // Turns tokens into symbols and applies them to the history. A Match token gets its form
    // picked here: repeat, then ring, then short, then full. The other kinds force a form and fail
    // if it cannot express the match.
    void addTokens(const std::vector<LzToken>& tokens, Span& span)
    {
        for (LzToken t : tokens) {
            if (t.kind == LzToken::Literal) {
                span.items.push_back({literalTable, t.byte, 0});
                history.push_back(t.byte);
                ++stats.literals;
                continue;
            }
            if (t.kind == LzToken::Match) {
                t.kind = LzToken::Full;
                if (t.length == lastLength && t.distance == lastDistance) {
                    t.kind = LzToken::Repeat;
                } else {
                    for (int slot = 1; slot <= 4; ++slot)
                        if (ring[(ringIndex - slot) & 3] == t.distance && ringFits(t.length, t.distance)) {
                            t.kind = LzToken::Ring;
                            t.slot = slot;
                            break;
                        }
                    if (t.kind == LzToken::Full && t.length == 2 && t.distance <= 256)
                        t.kind = LzToken::Short;
                }
            }
            switch (t.kind) {
            case LzToken::Full: {
                // Length 20 at distance 100 has no bonus: 17 is length code 12 with offset 1,
                // giving symbol 282 and 2 raw bits, and 99 is distance code 13 with offset 3 in 5
                // raw bits.
                uint32_t bonus = (t.distance >= 0x2000) + (t.distance >= 0x40000);
                // The length is compared before it is reduced, as the unsigned subtraction would
                // wrap for short lengths.
                if (t.length < 3 + bonus || t.length - 3 - bonus > 255 || t.distance < 1)
                    fail("a full match cannot code this length and distance");
                auto length = lengthCodes.find(t.length - 3 - bonus);
                span.items.push_back({literalTable, 270u + length.first, 0});
                raw(span, length.second, lengthCodes.bits[length.first]);
                auto distance = distanceCodes.find(t.distance - 1);
                span.items.push_back({distanceTable, static_cast<uint32_t>(distance.first), 0});
                raw(span, distance.second, distanceCodes.bits[distance.first]);
                ++stats.fullMatches;
                break;
            }
            case LzToken::Repeat:
                // Every coded match is at least 2 long, so 0 means that the stream has had no
                // match yet.
                if (lastLength == 0)
                    fail("nothing to repeat");
                t.length = lastLength;
                t.distance = lastDistance;
                span.items.push_back({literalTable, 256, 0});
                ++stats.repeats;
                break;
            case LzToken::Ring: {
                if (t.slot < 1 || t.slot > 4)
                    fail("ring slots are 1 to 4");
                // Slot 1 is the latest distance and slot 4 the oldest. The unsigned difference
                // wraps, so the mask also works while ringIndex is below the slot. The distance
                // must be read before copy stores a new one.
                t.distance = ring[(ringIndex - t.slot) & 3];
                if (!ringFits(t.length, t.distance))
                    fail("a ring match cannot code this length");
                uint32_t bonus = (t.distance >= 0x101) + (t.distance >= 0x2000) + (t.distance >= 0x40000);
                span.items.push_back({literalTable, 256u + t.slot, 0});
                auto length = lengthCodes.find(t.length - 2 - bonus);
                span.items.push_back({repeatTable, static_cast<uint32_t>(length.first), 0});
                raw(span, length.second, lengthCodes.bits[length.first]);
                ++stats.rings[t.slot];
                break;
            }
            case LzToken::Short: {
                if (t.distance < 1 || t.distance > 256)
                    fail("short distances are 1 to 256");
                t.length = 2;
                auto distance = shortCodes.find(t.distance - 1);
                span.items.push_back({literalTable, 261u + distance.first, 0});
                raw(span, distance.second, shortCodes.bits[distance.first]);
                ++stats.shorts;
                break;
            }
            default:
                fail("unknown token");
            }
            // All match forms end here, so repeats and ring matches enter the ring again as well.
            copy(t.length, t.distance);
        }
    }

    // Records the match for later repeat and ring tokens, updates the statistics and appends the
    // copied bytes.
    void copy(uint32_t length, uint32_t distance)
    {
        if (distance < 1 || distance > history.size() || distance > maxDistance)
            fail("a match reaches before the stream's start");
        ring[ringIndex++ & 3] = distance;
        lastLength = length;
        lastDistance = distance;
        size_t pos = history.size();
        size_t src = pos - distance;
        // Counts matches whose target or source crosses a multiple of the window size, where a
        // decoder with a circular window has to wrap.
        if (pos % windowSize + length > windowSize || src % windowSize + length > windowSize)
            ++stats.wrapping;
        stats.far2000 += distance >= 0x2000;
        stats.far40000 += distance >= 0x40000;
        stats.overlapping += distance < length;
        // Copies one byte at a time because source and target can overlap: distance 1 and length 5
        // repeat the last byte five times.
        for (uint32_t n = 0; n < length; ++n)
            history.push_back(history[src + n]);
    }

    // Writes the lengths of all tables as one sequence, so runs can cross from one table into the
    // next. The sequence is run-length coded with 19 symbols, whose own code lengths come first in
    // 4 bits each.
    void writeLengths(const std::vector<int>& lengths, bool keep)
    {
        int size = static_cast<int>(lengths.size());
        if (keep && size > previousSize)
            fail("table deltas need a previous table at least as large");
        std::vector<int> base(size, 0);
        if (keep)
            for (int i = 0; i < size; ++i)
                base[i] = previousLengths[i];

        std::vector<Item> items;
        for (int i = 0; i < size;) {
            int run = 1;
            while (i + run < size && lengths[i + run] == lengths[i])
                ++run;
            // Symbol 18 stands for 11 to 138 zeros and symbol 17 for 3 to 10. Longer runs are
            // split: 150 zeros become 138 and then 12.
            if (lengths[i] == 0 && run >= 11) {
                run = std::min(run, 138);
                items.push_back({0, 18, 0});
                items.push_back({rawBits, static_cast<uint32_t>(run - 11), 7});
                i += run;
            } else if (lengths[i] == 0 && run >= 3) {
                run = std::min(run, 10);
                items.push_back({0, 17, 0});
                items.push_back({rawBits, static_cast<uint32_t>(run - 3), 3});
                i += run;
            } else if (i > 0 && lengths[i] == lengths[i - 1] && run >= 3) {
                // Symbol 16 repeats the length just before it 3 to 6 times, so a run's first
                // length is written on its own. Five lengths of 7 after a different one become one
                // single value and a repeat of 4, with raw value 1.
                run = std::min(run, 6);
                items.push_back({0, 16, 0});
                items.push_back({rawBits, static_cast<uint32_t>(run - 3), 2});
                i += run;
            } else {
                // Stores the difference modulo 16. A length of 3 over a previous 5 gives 14, and 5
                // + 14 is 3 again modulo 16. Without keep the base is 0 and the length itself is
                // written.
                items.push_back({0, static_cast<uint32_t>((lengths[i] - base[i]) & 15), 0});
                ++i;
            }
        }
        std::vector<uint64_t> freq(19, 0);
        for (const Item& item : items)
            if (item.table == 0)
                ++freq[item.value];
        std::vector<int> codeLength = codeLengths(freq);
        std::vector<uint32_t> code = canonicalCodes(codeLength);
        for (int l : codeLength)
            writer.put(static_cast<uint32_t>(l), 4);
        for (const Item& item : items) {
            if (item.table == rawBits)
                writer.put(item.value, item.bits);
            else
                writer.put(code[item.value], codeLength[item.value]);
        }
        // Clears the whole array first, so that a smaller set leaves no old lengths behind it.
        std::fill(previousLengths, previousLengths + 1028, 0);
        std::copy(lengths.begin(), lengths.end(), previousLengths);
        previousSize = size;
    }

    // Mode bit, keep bit, then for audio the channel count less one in 2 bits, followed by the
    // lengths.
    void writeHeader(const Span& span, const std::vector<int>& lengths, bool keep)
    {
        writer.put(span.audio ? 1 : 0, 1);
        writer.put(keep ? 1 : 0, 1);
        if (span.audio)
            writer.put(static_cast<uint32_t>(span.channels - 1), 2);
        writeLengths(lengths, keep);
        ++stats.tables;
        stats.keptTables += keep;
    }

    // Counts the symbols of the whole span, builds one code per table, then writes the header and
    // the items. Entries that share the span therefore share codes fitted to their combined data.
    void writeSpan(Span& span, std::vector<Bytes>& packed)
    {
        std::vector<int> sizes;
        if (span.audio)
            sizes.assign(static_cast<size_t>(span.channels), audioSymbols);
        else
            sizes = {literalSymbols, distanceSymbols, repeatSymbols};
        std::vector<std::vector<uint64_t>> freq;
        for (int size : sizes)
            freq.emplace_back(static_cast<size_t>(size), 0);
        for (const Item& item : span.items)
            if (item.table >= 0)
                ++freq[static_cast<size_t>(item.table)][item.value];

        std::vector<int> all;
        std::vector<std::vector<int>> lengths;
        std::vector<std::vector<uint32_t>> codes;
        for (auto& f : freq) {
            lengths.push_back(codeLengths(f));
            codes.push_back(canonicalCodes(lengths.back()));
            all.insert(all.end(), lengths.back().begin(), lengths.back().end());
        }

        writeHeader(span, all, span.keep);
        for (const Item& item : span.items) {
            if (item.table == entryBreak) {
                packed.push_back(writer.take());
            } else if (item.table == restatedTables) {
                // The lengths equal the ones just written, so keep applies and the single values
                // become differences of 0.
                writeHeader(span, all, true);
                ++stats.trailingTables;
            } else if (item.table == rawBits) {
                writer.put(item.value, item.bits);
            } else {
                writer.put(codes[static_cast<size_t>(item.table)][item.value],
                           lengths[static_cast<size_t>(item.table)][item.value]);
            }
        }
    }

    EncodeStats& stats;
    BitWriter writer;
    uint32_t ring[4] = {};
    uint32_t ringIndex = 0;
    uint32_t lastLength = 0;
    uint32_t lastDistance = 0;
    AudioPredictor predictors[4];
    int sharedDelta = 0;
    int channel = 0;
    // Room for the largest set: 4 audio channels with 257 symbols each.
    int previousLengths[1028] = {};
    int previousSize = 0;
};

void append(Bytes& to, const Bytes& from)
{
    to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

// Predicts the next sample from the last one and five weighted changes. Weights count in eighths:
// last sample 100, k1 = 4 and d1 = 6 with the rest 0 give (800 + 24) >> 3 = 103. The old d1, d2
// and d3 must be used before they are overwritten, and learn relies on the values left here.
int AudioPredictor::guess(int sharedDelta)
{
    ++count;
    d4 = d3;
    d3 = d2;
    d2 = lastDelta - d1;
    d1 = lastDelta;
    return ((8 * lastSample + k1 * d1 + k2 * d2 + k3 * d3 + k4 * d4 + k5 * sharedDelta) >> 3) & 0xFF;
}

// Adapts the predictor to the actual sample. It must follow guess for the same sample, as it
// reuses d1 to d4 and the count.
void AudioPredictor::learn(unsigned char sample, unsigned char delta, int& sharedDelta)
{
    auto asSigned = [](int v) { return static_cast<int>(static_cast<signed char>(static_cast<unsigned char>(v & 0xFF))); };
    int e = asSigned(delta) * 8;
    // Copies sharedDelta before it is replaced below, so the errors are judged with the value that
    // guess used.
    const int against[5] = {d1, d2, d3, d4, sharedDelta};
    sums[0] += static_cast<unsigned>(std::abs(e));
    for (int i = 0; i < 5; ++i) {
        // Adds up the error each weight change would have given. Lowering a weight by 1 lowers the
        // scaled guess by its input, so the odd sums stand for one step down and the even ones for
        // one step up; sums[0] stands for no change.
        sums[2 * i + 1] += static_cast<unsigned>(std::abs(e - against[i]));
        sums[2 * i + 2] += static_cast<unsigned>(std::abs(e + against[i]));
    }
    // The change wraps to a signed byte: from 250 to 5 it is 11, not -245.
    sharedDelta = lastDelta = asSigned(sample - lastSample);
    lastSample = sample;
    // After every 32 samples the option with the smallest sum wins, and a tie goes to the lower
    // index. A best of 3 lowers k2 and a best of 4 raises it.
    if (count % 32 == 0) {
        int best = static_cast<int>(std::min_element(sums, sums + 11) - sums);
        std::fill(sums, sums + 11, 0u);
        int* weights[5] = {&k1, &k2, &k3, &k4, &k5};
        if (best > 0) {
            int& w = *weights[(best - 1) / 2];
            // A step down is still taken at -16, so a weight can reach -17, while steps up end at
            // 16.
            if (best % 2 == 1 && w >= -16)
                --w;
            if (best % 2 == 0 && w < 16)
                ++w;
        }
    }
}

unsigned char AudioPredictor::code(unsigned char sample, int& sharedDelta)
{
    unsigned char delta = static_cast<unsigned char>((guess(sharedDelta) - sample) & 0xFF);
    learn(sample, delta, sharedDelta);
    return delta;
}

// Reverses code: the guess is the same, so subtracting the delta from it returns the sample. Both
// call learn with the same values, which keeps the two sides in step.
unsigned char AudioPredictor::decode(unsigned char delta, int& sharedDelta)
{
    unsigned char sample = static_cast<unsigned char>((guess(sharedDelta) - delta) & 0xFF);
    learn(sample, delta, sharedDelta);
    return sample;
}

LzToken literal(unsigned char byte)
{
    return {LzToken::Literal, byte, 0, 0, 0};
}

// Leaves the choice of form to addTokens, unlike the functions below.
LzToken match(uint32_t length, uint32_t distance)
{
    return {LzToken::Match, 0, length, distance, 0};
}

LzToken fullMatch(uint32_t length, uint32_t distance)
{
    return {LzToken::Full, 0, length, distance, 0};
}

// Length and distance stay 0 here; addTokens fills them in from the previous match.
LzToken repeatLast()
{
    return {LzToken::Repeat, 0, 0, 0, 0};
}

// The distance comes from the ring when the token is encoded, so it depends on the matches before
// it.
LzToken ringMatch(int slot, uint32_t length)
{
    return {LzToken::Ring, 0, length, 0, slot};
}

LzToken shortMatch(uint32_t distance)
{
    return {LzToken::Short, 0, 2, distance, 0};
}

// With no tokens set, the encoder runs the matcher over the data.
Block lzData(const Bytes& data)
{
    Block b;
    b.data = data;
    return b;
}

Block lzTokens(const std::vector<LzToken>& tokens)
{
    Block b;
    b.tokens = tokens;
    return b;
}

// The channel count is checked only during encoding, where it must be 1 to 4.
Block audioData(const Bytes& samples, int channels)
{
    Block b;
    b.audio = true;
    b.channels = channels;
    b.data = samples;
    return b;
}

Entry storedFile(const std::string& name, const Bytes& data)
{
    Entry e;
    e.name = name;
    e.stored = true;
    e.data = data;
    return e;
}

Entry packedFile(const std::string& name, std::vector<Block> blocks)
{
    Entry e;
    e.name = name;
    e.blocks = std::move(blocks);
    return e;
}

Bytes marker()
{
    return {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
}

Bytes archiveOf(const Bytes& blocks, uint16_t mainFlags)
{
    return marker() + mainHeader(mainFlags) + blocks;
}

Bytes operator+(Bytes a, const Bytes& b)
{
    append(a, b);
    return a;
}

// The first two bytes hold the low 16 bits of the CRC-32 over the other 11, so they are filled in
// last. The bytes after the size field stay 0.
Bytes mainHeader(uint16_t flags)
{
    Bytes h(13, 0);
    h[2] = 0x73;
    storeLE16(&h[3], flags);
    storeLE16(&h[5], 13);
    uint32_t crc = libdeflate_crc32(0, h.data() + 2, 11);
    h[0] = static_cast<unsigned char>(crc);
    h[1] = static_cast<unsigned char>(crc >> 8);
    return h;
}

Bytes fileHeader(const FileHeaderFields& f)
{
    Bytes h = {0, 0, f.type};
    appendLE16(h, f.flags);
    // The fixed fields take 32 bytes, including the two checksum bytes; name and extra data follow
    // them.
    appendLE16(h, static_cast<uint32_t>(32 + f.name.size() + f.extra.size()));
    appendLE32(h, f.packedSize);
    appendLE32(h, f.unpackedSize);
    h.push_back(f.hostSystem);
    appendLE32(h, f.fileCrc);
    appendLE32(h, f.fileTime);
    h.push_back(f.unpackVersion);
    h.push_back(f.method);
    appendLE16(h, static_cast<uint32_t>(f.name.size()));
    appendLE32(h, f.attributes);
    h.insert(h.end(), f.name.begin(), f.name.end());
    append(h, f.extra);
    // Covers everything after the checksum field, so it has to wait until name and extra data are
    // in place.
    uint32_t crc = libdeflate_crc32(0, h.data() + 2, h.size() - 2);
    h[0] = static_cast<unsigned char>(crc);
    h[1] = static_cast<unsigned char>(crc >> 8);
    return h;
}

// Header and data of an entry kept as is, so both sizes are the same. The fields not set here keep
// their defaults.
Bytes storedEntry(const std::string& name, const Bytes& data)
{
    FileHeaderFields f;
    f.name = name;
    f.packedSize = f.unpackedSize = static_cast<uint32_t>(data.size());
    f.fileCrc = crc32Of(data);
    Bytes b = fileHeader(f);
    append(b, data);
    return b;
}

// Packs all entries first, because each header needs the packed size and the checksum of the
// unpacked contents. The contents come from the encoder's history, so they also hold for blocks
// made of explicit tokens.
Written writeArchive(const Archive& archive)
{
    Written out;
    std::vector<Bytes> packed(archive.entries.size());
    out.contents.resize(archive.entries.size());

    std::vector<const Entry*> compressed;
    std::vector<size_t> index;
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        if (archive.entries[i].stored) {
            packed[i] = out.contents[i] = archive.entries[i].data;
            continue;
        }
        if (!archive.solid) {
            // A new encoder per entry starts with empty history and no previous tables, so entries
            // stay independent. The statistics still add up in one place.
            StreamEncoder encoder(out.stats);
            packed[i] = encoder.encode({&archive.entries[i]})[0];
            out.contents[i] = encoder.history;
            continue;
        }
        compressed.push_back(&archive.entries[i]);
        // Stored entries are left out of the solid stream, so this maps a position in the stream
        // back to its archive entry.
        index.push_back(i);
    }
    if (!compressed.empty()) {
        StreamEncoder encoder(out.stats);
        std::vector<Bytes> parts = encoder.encode(compressed);
        // Adds the end of the last entry, so that each entry k spans entryStarts[k] to
        // entryStarts[k + 1].
        encoder.entryStarts.push_back(encoder.history.size());
        for (size_t k = 0; k < compressed.size(); ++k) {
            packed[index[k]] = parts[k];
            out.contents[index[k]].assign(encoder.history.begin() + static_cast<long>(encoder.entryStarts[k]),
                                          encoder.history.begin() + static_cast<long>(encoder.entryStarts[k + 1]));
        }
    }

    out.bytes = archiveOf({}, archive.solid ? 0x08 : 0x00);
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        const Entry& e = archive.entries[i];
        FileHeaderFields f;
        // In a solid archive every entry but the first gets 0x10, stored ones included.
        f.flags = static_cast<uint16_t>(0x8000 | 0x80 | e.extraFlags | (archive.solid && i > 0 ? 0x10 : 0));
        f.packedSize = static_cast<uint32_t>(packed[i].size());
        f.unpackedSize = static_cast<uint32_t>(out.contents[i].size());
        f.fileCrc = crc32Of(out.contents[i]);
        f.method = e.stored ? '0' : '3';
        f.name = e.name;
        f.extra = e.extra;
        append(out.bytes, fileHeader(f));
        append(out.bytes, packed[i]);
        out.packedSizes.push_back(f.packedSize);
    }
    return out;
}

// A xorshift generator, so the same seed gives the same bytes on each run. The + 1 makes seed 0
// start from state 1; a state of 0 would yield nothing but zeros.
Bytes randomBytes(size_t count, uint32_t seed)
{
    Bytes b(count);
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < count; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = static_cast<unsigned char>(x >> 24);
    }
    return b;
}

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

uint32_t crc32Of(const Bytes& bytes)
{
    return libdeflate_crc32(0, bytes.data(), bytes.size());
}

}  // namespace rartest
