#include "rar/RarUnpack.h"

#include "rar/RarLog.h"

#include <cstdlib>
#include <cstring>

namespace demokit::internal {

namespace {

// Canonical Huffman decoder: limit[L] is the first left-justified 16-bit
// code value past the codes of length L or less, position[L] the index of
// the first symbol of length L in the symbol list.
//
// Codes are decoded through tables: quick answers every code of up to
// rarQuickBits bits from the leading bits in one look-up. Its entries are
// the symbol's payload (rarEntryOf) with the bits the symbol takes in all:
// the code and the extra bits that follow it, which a length or distance
// symbol adds to its base, so that one shift takes both. For leading
// bits that start a longer code it holds the number of a second-level table
// (in the value field, 0 bits) that the next rarSubBits bits index; 0 sends
// the decoder to the limits themselves (bits that no code of the table
// starts with, in damaged data).
const uint32_t rarQuickBits = 10;
const uint32_t rarSubBits = 5;
const uint32_t rarMaxSymbols = 298;
// Codes longer than rarQuickBits cover at most 298 * 2^(16 - 11) of the
// 2^16 code values, so they start under no more than this many leading bit
// patterns (one more for a pattern that they share with shorter codes).
const uint32_t rarSubTables = rarMaxSymbols * 32 / 64 + 1;

struct RarDecoder {
    uint32_t count;
    // Whether the symbols have extra bits: the table is then read by
    // rarDecodeValue, otherwise by rarDecodeSymbol.
    bool withExtraBits;
    uint32_t limit[16];
    uint32_t position[16];
    // The payloads of the symbols in code order.
    uint32_t symbol[rarMaxSymbols];
    uint32_t quick[1u << rarQuickBits];
    uint32_t sub[rarSubTables][1u << rarSubBits];
};

// A symbol's payload: a value, and the number of extra bits after its code
// that are added to the value; the low rarEntryBits bits are left for the
// bits taken in all. Plain symbols have their number as the value and no
// extra bits.
const uint32_t rarEntryBits = 5;
const uint32_t rarValueShift = 2 * rarEntryBits;
const uint32_t rarValueMask = (1u << (32 - rarValueShift)) - 1;

uint32_t rarPayload(uint32_t value, uint32_t extraBits)
{
    return value << rarValueShift | extraBits << rarEntryBits;
}

// The entry of a symbol whose code of codeLength bits starts the
// left-justified 16 bits v. With extra bits, the value has the code (and the
// zero extra bits after it) taken off, so that adding all the bits the
// symbol takes, code included, gives the value plus the extra bits (modulo
// the value field's size, which holds every value).
uint32_t rarEntryOf(const RarDecoder& d, uint32_t payload, uint32_t codeLength, uint32_t v)
{
    const uint32_t extraBits = (payload >> rarEntryBits) & 31;
    if (d.withExtraBits) {
        const uint32_t code = v >> (16 - codeLength);
        const uint32_t value = ((payload >> rarValueShift) - (code << extraBits)) & rarValueMask;
        payload = value << rarValueShift | extraBits << rarEntryBits;
    }
    return payload | (codeLength + extraBits);
}

// Eight 16-bit lanes of one vector register (a GCC and Clang extension):
// the audio predictor's error sums, added for all candidates at once, and
// its last deltas with the weights they are multiplied by. The same 128
// bits as two 64-bit halves move lanes 0 to 3 by whole lanes.
typedef int16_t RarLanes __attribute__((vector_size(16)));
typedef uint16_t RarSums __attribute__((vector_size(16)));
typedef uint64_t RarHalves __attribute__((vector_size(16)));

// One channel of the audio predictor: weights K1..K5, the last four deltas
// D1..D4, and the error sums of the eleven candidate weight changes: each
// weight lowered and raised, in lanes 0 to 4 for K1 to K5, and no change in
// lane rarAudioKeep of lowered. The sums fit 16 bits: they restart every 32
// samples, and one sample adds at most 1024 + 255. The products of K1..K4
// and D1..D4 and their sum fit 16 bits as well: weights stay within -17 to
// 16 and deltas within -255 to 255, so 4 * 17 * 255 at most.
const uint32_t rarAudioKeep = 5;

struct RarAudioChannel {
    // K1 to K5, and a slot that the choice of no change adjusts by 0.
    int weight[6];
    // K1 to K4 in lanes 0 to 3, the others 0.
    RarLanes weightLanes;
    // D1 to D4 in lanes 0 to 3, and in lane 4 the delta of the channel
    // before, which K5 weighs.
    RarLanes deltas;
    int lastDelta;
    RarSums lowered;
    RarSums raised;
    uint32_t byteCount;
    unsigned lastChar;
};

// Packed data is read in pieces of this size: a multiple of the cipher's
// 16-byte blocks, as rarReadPacked needs.
const uint32_t rarInputSize = 32768;

const uint32_t rarLiteralCount = 298;
const uint32_t rarDistanceCount = 48;
const uint32_t rarRepeatCount = 28;
const uint32_t rarLengthCodeCount = 19;
const uint32_t rarAudioCount = 257;
const uint32_t rarLzTableSize = rarLiteralCount + rarDistanceCount + rarRepeatCount;
const uint32_t rarMaxTableSize = 4 * rarAudioCount;
// The longest match: a length code's 255 and 3, and 2 for a far distance.
const uint32_t rarMaxMatch = 260;
// The unflushed part of the window may grow to within this much of its
// size: more than one symbol's output.
const uint32_t rarFlushMargin = rarMaxMatch + 10;
// A refill leaves at least this many bits in the reader, enough for the
// longest LZ symbol: a 15-bit code, 5 length bits, a 15-bit distance code
// and 16 distance bits.
const uint32_t rarRefillBits = 56;

// Bases follow from the extra-bit counts: base[i + 1] = base[i] + 2^bits[i].
const unsigned char rarLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                         2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const unsigned char rarDistanceBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,
                                           5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                           11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16,
                                           16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
const unsigned char rarShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

void rarFillBases(const unsigned char* bits, uint32_t* base, int count)
{
    base[0] = 0;
    for (int i = 0; i + 1 < count; ++i)
        base[i + 1] = base[i] + (1u << bits[i]);
}

// The values the LZ tables decode to. The literal table gives bytes as
// themselves, a full match's length (before the bonus its distance earns)
// from rarFullMatch on, a short match's distance from rarShortMatch on, and
// its other symbols (256 to 260, 269) as their numbers. The distance table
// gives distances, the repeat table the lengths of matches at a recent
// distance (before the bonus).
const uint32_t rarFullMatch = 512;
const uint32_t rarShortMatch = 1024;

struct RarPayloads {
    uint32_t literal[rarLiteralCount];
    uint32_t distance[rarDistanceCount];
    uint32_t repeat[rarRepeatCount];
};

RarPayloads rarMakePayloads()
{
    uint32_t length[28];
    uint32_t distance[48];
    uint32_t shortDistance[8];
    rarFillBases(rarLengthBits, length, 28);
    rarFillBases(rarDistanceBits, distance, 48);
    rarFillBases(rarShortBits, shortDistance, 8);
    RarPayloads p;
    for (uint32_t s = 0; s < 261; ++s)
        p.literal[s] = rarPayload(s, 0);
    for (uint32_t k = 0; k < 8; ++k)
        p.literal[261 + k] = rarPayload(rarShortMatch + shortDistance[k] + 1, rarShortBits[k]);
    p.literal[269] = rarPayload(269, 0);
    for (uint32_t k = 0; k < 28; ++k) {
        p.literal[270 + k] = rarPayload(rarFullMatch + length[k] + 3, rarLengthBits[k]);
        p.repeat[k] = rarPayload(length[k] + 2, rarLengthBits[k]);
    }
    for (uint32_t d = 0; d < 48; ++d)
        p.distance[d] = rarPayload(distance[d] + 1, rarDistanceBits[d]);
    return p;
}

const RarPayloads rarPayloads = rarMakePayloads();

// The packed bits, most significant first. bits holds the next count bits
// at its top; they end exactly where the byte next begins. Below them it
// may hold some of the bytes from next on, which a refill then ORs in once
// more. Past the end of the data the reader yields zero bits and counts
// them in padding, so the decoder can tell when it has used up its input
// without any read leaving the buffer.
struct RarBitReader {
    uint64_t bits;
    uint32_t count;
    uint32_t padding;
    const unsigned char* next;
    const unsigned char* end;
};

} // namespace

struct RarUnpackState {
    // The entry being unpacked, for the length of rarDecompress.
    RarCurrentEntry* entry;
    unsigned char* window;
    uint32_t unpackPos;
    uint32_t writePos;
    int64_t remaining;

    unsigned char input[rarInputSize];
    RarBitReader in;

    RarDecoder literal;
    RarDecoder distance;
    RarDecoder repeat;
    RarDecoder lengthCode;
    RarDecoder audio[4];
    unsigned char previousLengths[rarMaxTableSize];

    // Whether the decoders hold tables read whole in this extraction. A
    // solid entry after one whose first tables were damaged has none to
    // continue with: decoding it with the decoders as they stand (empty)
    // would give values no table holds.
    bool tablesRead;
    bool audioBlock;
    uint32_t channels;
    uint32_t channel;
    RarAudioChannel audioState[4];
    int channelDelta;

    uint32_t ring[4];
    uint32_t ringIndex;
    uint32_t lastDistance;
    uint32_t lastLength;
};

namespace {

// The low eight bits of x read as a two's-complement byte.
int rarSigned8(int x)
{
    return ((x & 0xFF) ^ 0x80) - 0x80;
}

uint64_t rarLoadBE64(const unsigned char* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v = v << 8 | p[i];
    return v;
}

// Takes whole bytes from a word at next: count becomes 56 to 63.
inline void rarRefillWord(RarBitReader& r)
{
    r.bits |= rarLoadBE64(r.next) >> r.count;
    r.next += (63 - r.count) >> 3;
    r.count |= rarRefillBits;
}

// Near the end of the buffer: byte by byte, reading the next piece of
// packed data when the buffer is used up, and zero bits past its end. By
// value, so that the decoding loops can keep their reader in registers.
RarBitReader rarFillInput(RarBitReader r, RarUnpackState& u)
{
    while (r.count < rarRefillBits) {
        if (r.end - r.next >= 8) {
            rarRefillWord(r);
            break;
        }
        if (r.next < r.end) {
            r.bits |= static_cast<uint64_t>(*r.next++) << (56 - r.count);
            r.count += 8;
            continue;
        }
        uint32_t got = rarReadPacked(*u.entry->reader, u.input, rarInputSize);
        r.next = u.input;
        r.end = u.input + got;
        if (got == 0) {
            r.count += 8;
            r.padding += 8;
        }
    }
    return r;
}

inline void rarRefill(RarBitReader& r, RarUnpackState& u)
{
    if (r.end - r.next >= 8)
        rarRefillWord(r);
    else
        r = rarFillInput(r, u);
}

// The 16 bits from the current bit on.
inline uint32_t rarPeekBits(const RarBitReader& r)
{
    return static_cast<uint32_t>(r.bits >> 48);
}

inline void rarSkipBits(RarBitReader& r, uint32_t n)
{
    r.bits <<= n;
    r.count -= n;
}

// n from 0 to 16.
inline uint32_t rarReadBits(RarBitReader& r, uint32_t n)
{
    uint32_t v = rarPeekBits(r) >> (16 - n);
    rarSkipBits(r, n);
    return v;
}

// True once the reader has handed out bits beyond the packed data: the
// stream is damaged or cut short. Checked once per symbol, this bounds the
// work by the size of the input.
inline bool rarInputExhausted(const RarBitReader& r)
{
    return r.count < r.padding;
}

// The length of the code that the left-justified bits v start with, by a
// fixed comparison tree against the limits.
uint32_t rarCodeLength(const RarDecoder& d, uint32_t v)
{
    uint32_t length;
    if (v < d.limit[8]) {
        if (v < d.limit[4]) {
            if (v < d.limit[2])
                length = v < d.limit[1] ? 1 : 2;
            else
                length = v < d.limit[3] ? 3 : 4;
        } else {
            if (v < d.limit[6])
                length = v < d.limit[5] ? 5 : 6;
            else
                length = v < d.limit[7] ? 7 : 8;
        }
    } else {
        if (v < d.limit[12]) {
            if (v < d.limit[10])
                length = v < d.limit[9] ? 9 : 10;
            else
                length = v < d.limit[11] ? 11 : 12;
        } else {
            if (v < d.limit[14])
                length = v < d.limit[13] ? 13 : 14;
            else
                length = 15;
        }
    }
    return length;
}

uint32_t rarSymbolOf(const RarDecoder& d, uint32_t v, uint32_t length)
{
    uint32_t index = d.position[length] + ((v - d.limit[length - 1]) >> (16 - length));
    return d.symbol[index < d.count ? index : 0];
}

// The entry for the left-justified bits v, straight from the limits.
uint32_t rarCodeEntry(const RarDecoder& d, uint32_t v)
{
    uint32_t length = rarCodeLength(d, v);
    return rarEntryOf(d, rarSymbolOf(d, v, length), length, v);
}

// The limits of lengths up to rarQuickBits are multiples of
// 2^(16 - rarQuickBits) (or 0xFFFF, above every value), so all values with
// the same leading bits have the same length and symbol, which is what the
// limits give for the first of them. The codes of each length take the
// leading bits from the previous length's limit up to their own.
void rarBuildTables(RarDecoder& d)
{
    const uint32_t shift = 16 - rarQuickBits;
    const uint32_t leads = 1u << rarQuickBits;
    uint32_t lead = 0;
    for (uint32_t length = 1; length <= rarQuickBits; ++length) {
        const uint32_t end = (d.limit[length] + (1u << shift) - 1) >> shift;
        for (; lead < end; ++lead)
            d.quick[lead] = rarEntryOf(d, rarSymbolOf(d, lead << shift, length), length, lead << shift);
    }
    // The rest of the leading bits that codes start with get a second-level
    // table, filled from the limits: decoding masks the lowest of the 16
    // bits, so the next rarSubBits bits are all that can still differ. Bits
    // past every code (an incomplete, damaged table) go to the limits.
    const uint32_t codesEnd = (d.limit[15] + (1u << shift) - 1) >> shift;
    uint32_t tables = 0;
    for (; lead < leads; ++lead) {
        if (lead >= codesEnd || tables == rarSubTables) {
            d.quick[lead] = 0;
            continue;
        }
        uint32_t* sub = d.sub[tables++];
        for (uint32_t low = 0; low < (1u << rarSubBits); ++low)
            sub[low] = rarCodeEntry(d, lead << shift | low << 1);
        d.quick[lead] = tables << rarValueShift;
    }
}

// payloads: those of the count symbols, or null for plain symbols.
void rarBuildDecoder(const unsigned char* lengths, RarDecoder& decoder, uint32_t count,
                     const uint32_t* payloads = nullptr)
{
    uint32_t lengthCount[16] = {};
    for (uint32_t i = 0; i < count; ++i)
        ++lengthCount[lengths[i] & 15];
    lengthCount[0] = 0;

    uint32_t next[16];
    decoder.limit[0] = 0;
    decoder.position[0] = 0;
    next[0] = 0;
    uint32_t n = 0;
    for (int length = 1; length < 16; ++length) {
        n = 2 * (n + lengthCount[length]);
        uint32_t limit = n << (15 - length);
        decoder.limit[length] = limit > 0xFFFF ? 0xFFFF : limit;
        decoder.position[length] = decoder.position[length - 1] + lengthCount[length - 1];
        next[length] = decoder.position[length];
    }
    // Slots that no symbol fills (an incomplete code) decode as symbol 0.
    const uint32_t first = payloads ? payloads[0] : rarPayload(0, 0);
    for (uint32_t i = 0; i < count; ++i)
        decoder.symbol[i] = first;
    for (uint32_t i = 0; i < count; ++i)
        if (lengths[i] & 15)
            decoder.symbol[next[lengths[i] & 15]++] = payloads ? payloads[i] : rarPayload(i, 0);
    decoder.count = count;
    decoder.withExtraBits = payloads != nullptr;
    rarBuildTables(decoder);
}

// The entry of a code longer than rarQuickBits, or of bits that start no
// code.
uint32_t rarLongCodeEntry(const RarDecoder& d, uint64_t bits, uint32_t quick)
{
    if (quick)
        return d.sub[(quick >> rarValueShift) - 1][(bits >> (64 - rarQuickBits - rarSubBits)) & ((1u << rarSubBits) - 1)];
    return rarCodeEntry(d, static_cast<uint32_t>(bits >> 48) & 0xFFFE);
}

inline uint32_t rarEntryAt(const RarDecoder& d, const RarBitReader& r)
{
    uint32_t entry = d.quick[r.bits >> (64 - rarQuickBits)];
    if (!(entry & 31))
        entry = rarLongCodeEntry(d, r.bits, entry);
    return entry;
}

// A plain symbol.
inline uint32_t rarDecodeSymbol(const RarDecoder& d, RarBitReader& r)
{
    const uint32_t entry = rarEntryAt(d, r);
    rarSkipBits(r, entry & 31);
    return entry >> rarValueShift;
}

// A symbol's value with its extra bits added: up to 31 bits in all.
inline uint32_t rarDecodeValue(const RarDecoder& d, RarBitReader& r)
{
    const uint32_t entry = rarEntryAt(d, r);
    const uint32_t taken = entry & 31;
    const uint32_t bits = static_cast<uint32_t>(r.bits >> (64 - taken));
    rarSkipBits(r, taken);
    return ((entry >> rarValueShift) + bits) & rarValueMask;
}

// Reads a block header and its code tables. False when the data is damaged:
// it ran out, or a length repeat came first with nothing to repeat. The
// block's mode and decoders change only once the tables are whole, so a
// failure leaves the tables read before it as they were.
bool rarReadCodeLengths(RarUnpackState& u)
{
    RarBitReader& in = u.in;
    rarRefill(in, u);
    uint32_t header = rarPeekBits(in);
    const bool audioBlock = (header & 0x8000) != 0;
    // Deltas are added to the previous block's lengths, or to zeros.
    static const unsigned char noLengths[rarMaxTableSize] = {};
    const unsigned char* previous = (header & 0x4000) ? u.previousLengths : noLengths;
    rarSkipBits(in, 2);

    uint32_t tableSize;
    uint32_t channels = u.channels;
    if (audioBlock) {
        channels = ((header >> 12) & 3) + 1;
        rarSkipBits(in, 2);
        tableSize = channels * rarAudioCount;
    } else {
        tableSize = rarLzTableSize;
    }

    unsigned char codeLengths[rarLengthCodeCount];
    for (uint32_t i = 0; i < rarLengthCodeCount; ++i) {
        rarRefill(in, u);
        codeLengths[i] = static_cast<unsigned char>(rarReadBits(in, 4));
    }
    rarBuildDecoder(codeLengths, u.lengthCode, rarLengthCodeCount);

    // Lengths past this block's table size start at zero, so a later block
    // that adds its deltas to them never sees stale values.
    unsigned char lengths[rarMaxTableSize] = {};
    uint32_t i = 0;
    while (i < tableSize) {
        rarRefill(in, u);
        if (rarInputExhausted(in))
            return false;
        uint32_t s = rarDecodeSymbol(u.lengthCode, in);
        if (s < 16) {
            lengths[i] = static_cast<unsigned char>((s + previous[i]) & 15);
            ++i;
        } else if (s == 16) {
            if (i == 0)
                return false;
            uint32_t n = rarReadBits(in, 2) + 3;
            for (; n > 0 && i < tableSize; --n, ++i)
                lengths[i] = lengths[i - 1];
        } else {
            uint32_t n = s == 17 ? rarReadBits(in, 3) + 3 : rarReadBits(in, 7) + 11;
            for (; n > 0 && i < tableSize; --n)
                lengths[i++] = 0;
        }
    }
    if (rarInputExhausted(in))
        return false;

    u.audioBlock = audioBlock;
    if (audioBlock) {
        u.channels = channels;
        if (u.channel >= u.channels)
            u.channel = 0;
        for (uint32_t c = 0; c < u.channels; ++c)
            rarBuildDecoder(lengths + c * rarAudioCount, u.audio[c], rarAudioCount);
    } else {
        rarBuildDecoder(lengths, u.literal, rarLiteralCount, rarPayloads.literal);
        rarBuildDecoder(lengths + rarLiteralCount, u.distance, rarDistanceCount, rarPayloads.distance);
        rarBuildDecoder(lengths + rarLiteralCount + rarDistanceCount, u.repeat, rarRepeatCount, rarPayloads.repeat);
    }
    memcpy(u.previousLengths, lengths, sizeof u.previousLengths);
    u.tablesRead = true;
    return true;
}

void rarResetState(RarUnpackState& u)
{
    u.in = RarBitReader{0, 0, 0, u.input, u.input};
    if (u.entry->continuesSolid)
        return;
    u.channel = 0;
    u.channelDelta = 0;
    memset(u.audioState, 0, sizeof u.audioState);
    memset(u.ring, 0, sizeof u.ring);
    u.ringIndex = 0;
    u.lastDistance = 0;
    u.lastLength = 0;
    memset(u.window, 0, RAR_WINDOW_SIZE);
    memset(u.previousLengths, 0, sizeof u.previousLengths);
    u.unpackPos = 0;
    u.writePos = 0;
}

// Copies the window from writePos up to unpackPos into the output. False,
// with nothing copied, when that would take the output beyond the entry's
// size; the caller then stops decoding. Either way the caller's write
// position becomes the unpack position.
bool rarFlush(RarCurrentEntry& entry, const unsigned char* window, uint32_t writePos, uint32_t unpackPos)
{
    uint32_t end = unpackPos & RAR_WINDOW_MASK;
    uint32_t amount = (end - writePos) & RAR_WINDOW_MASK;
    if (static_cast<uint64_t>(entry.outputCount) + amount > entry.unpackedSize) {
        RAR_LOG("Fatal! Buffer overrun during decompression!");
        return false;
    }
    if (entry.output) {
        uint32_t first = amount < RAR_WINDOW_SIZE - writePos ? amount : RAR_WINDOW_SIZE - writePos;
        memcpy(entry.output + entry.outputCount, window + writePos, first);
        memcpy(entry.output + entry.outputCount + first, window, amount - first);
    }
    entry.outputCount += amount;
    return true;
}

// Whether the unflushed span has come so close to the window's size that
// the next symbol could overwrite bytes not yet copied out.
inline bool rarWindowFull(uint32_t writePos, uint32_t unpackPos)
{
    return ((unpackPos - writePos) & RAR_WINDOW_MASK) > RAR_WINDOW_SIZE - rarFlushMargin;
}

// Through a register, so that a source overlapping its destination is read
// before it is written.
template <size_t n>
inline void rarMove(unsigned char* to, const unsigned char* from)
{
    unsigned char chunk[n];
    memcpy(chunk, from, n);
    memcpy(to, chunk, n);
}

// Copies length bytes from distance bytes back, byte by byte in effect, so
// that a distance shorter than the length repeats the pattern. Returns the
// new unpack position, which may equal the window size.
inline uint32_t rarCopyMatch(unsigned char* window, uint32_t pos, uint32_t length, uint32_t distance)
{
    uint32_t src = (pos - distance) & RAR_WINDOW_MASK;
    // Most matches go in whole 8-byte chunks, the last of which may write up
    // to 7 bytes past the match; the 8 bytes there are put back after. With
    // the source 8 or more behind the destination each chunk reads only
    // bytes already final, and one ahead of it (a distance past the window's
    // start) is read before it is written. The bounds hold for the longest
    // match.
    const uint32_t chunksEnd = RAR_WINDOW_SIZE - rarMaxMatch - 8;
    if (distance >= 8 && pos <= chunksEnd && src <= chunksEnd) {
        unsigned char* to = window + pos;
        const unsigned char* from = window + src;
        unsigned char after[8];
        memcpy(after, to + length, 8);
        rarMove<8>(to, from);
        for (uint32_t n = 8; n < length; n += 8)
            rarMove<8>(to + n, from + n);
        memcpy(to + length, after, 8);
        return pos + length;
    }
    if (pos + length > RAR_WINDOW_SIZE || src + length > RAR_WINDOW_SIZE) {
        for (uint32_t n = 0; n < length; ++n) {
            window[pos] = window[src];
            pos = (pos + 1) & RAR_WINDOW_MASK;
            src = (src + 1) & RAR_WINDOW_MASK;
        }
        return pos;
    }
    unsigned char* to = window + pos;
    const unsigned char* from = window + src;
    if (src >= pos) {
        // A distance of almost the window's size reads ahead of the
        // destination: bytes not yet overwritten, as memmove reads them.
        memmove(to, from, length);
    } else if (distance < 8) {
        for (uint32_t n = 0; n < length; ++n)
            to[n] = from[n];
    } else if (length >= 8) {
        // Each chunk reads only bytes before the ones it writes; the last
        // one overlaps the chunk before it and writes the same bytes again.
        for (uint32_t n = 0; n + 8 < length; n += 8)
            rarMove<8>(to + n, from + n);
        rarMove<8>(to + length - 8, from + length - 8);
    } else if (length >= 4) {
        rarMove<4>(to, from);
        rarMove<4>(to + length - 4, from + length - 4);
    } else if (length >= 2) {
        rarMove<2>(to, from);
        rarMove<2>(to + length - 2, from + length - 2);
    } else if (length == 1) {
        to[0] = from[0];
    }
    return pos + length;
}

inline RarSums rarAbs(RarLanes v)
{
    const RarLanes sign = v >> 15;
    return reinterpret_cast<RarSums>((v ^ sign) - sign);
}

inline unsigned rarPredictAudio(RarAudioChannel& v, int& channelDelta, uint32_t delta)
{
    ++v.byteCount;
    // The new D1 is the last delta, D2 the last delta less the old D1, D3
    // and D4 the old D2 and D3: the old lanes move up by one, lane 1
    // negated.
    const int d1 = v.lastDelta;
    const int cd = channelDelta;
    const RarLanes moved = reinterpret_cast<RarLanes>(reinterpret_cast<RarHalves>(v.deltas) << 16);
    const RarLanes history = moved * RarLanes{0, -1, 1, 1, 0, 0, 0, 0}
                           + RarLanes{static_cast<int16_t>(d1), static_cast<int16_t>(d1)};
    // K1 * D1 + ... + K4 * D4: lanes 2 and 3 added to 0 and 1, then lane 1
    // to lane 0.
    const RarLanes products = history * v.weightLanes;
    const RarLanes pairs = products + reinterpret_cast<RarLanes>(reinterpret_cast<RarHalves>(products) >> 32);
    const RarLanes all = pairs + reinterpret_cast<RarLanes>(reinterpret_cast<RarHalves>(pairs) >> 16);
    // The chain from one sample to the next runs through K5 times the
    // delta of the channel before: the rest is added beforehand, and the
    // next delta taken from the sum without the byte in between.
    const int sum = (8 * static_cast<int>(v.lastChar) + all[0]) + v.weight[4] * cd;
    const unsigned ch = static_cast<unsigned>((sum >> 3) - static_cast<int>(delta)) & 0xFF;
    const int nextDelta = rarSigned8((sum >> 3) - static_cast<int>(delta + v.lastChar));

    // |d - x| is the error of lowering the weight of x, |d + x| that of
    // raising it, |d| (against the zero in lane rarAudioKeep) of no change.
    const int d = rarSigned8(static_cast<int>(delta)) * 8;
    RarLanes against = history;
    against[4] = static_cast<int16_t>(cd);
    v.deltas = against;
    const RarLanes sample = RarLanes{} + static_cast<int16_t>(d);
    v.lowered += rarAbs(sample - against);
    v.raised += rarAbs(sample + against);

    v.lastDelta = channelDelta = nextDelta;
    v.lastChar = ch;

    if ((v.byteCount & 0x1F) == 0) {
        // The smallest error wins, the earlier candidate on a tie: no change
        // first, then K1 lowered, K1 raised, K2 lowered, ... K5 raised. Which
        // one wins follows no pattern, so it is chosen without branches.
        uint32_t best = v.lowered[rarAudioKeep];
        uint32_t slot = rarAudioKeep;
        int step = 0;
        for (uint32_t k = 0; k < 5; ++k) {
            const uint32_t lowered = v.lowered[k];
            const bool lower = lowered < best;
            best = lower ? lowered : best;
            slot = lower ? k : slot;
            step = lower ? -1 : step;
            const uint32_t raised = v.raised[k];
            const bool raise = raised < best;
            best = raise ? raised : best;
            slot = raise ? k : slot;
            step = raise ? 1 : step;
        }
        v.lowered = RarSums{};
        v.raised = RarSums{};
        // Weights stay within -17 to 16.
        const int w = v.weight[slot];
        v.weight[slot] = w + (step < 0 ? (w >= -16 ? -1 : 0) : (step > 0 && w < 16 ? 1 : 0));
        v.weightLanes = RarLanes{static_cast<int16_t>(v.weight[0]), static_cast<int16_t>(v.weight[1]),
                                 static_cast<int16_t>(v.weight[2]), static_cast<int16_t>(v.weight[3])};
    }
    return ch;
}

// How a run of symbols of one block ended.
enum RarRunEnd { rarRunDone, rarRunNewTables, rarRunDamaged };

// The symbols of an LZ block until the entry is complete, the stream asks
// for new tables or runs out. The state the loop changes lives in locals
// meanwhile: bytes stored into the window could otherwise be taken to
// change it, and would force it back to memory on every byte.
RarRunEnd rarRunLz(RarUnpackState& u)
{
    const RarDecoder& literal = u.literal;
    const RarDecoder& distanceCode = u.distance;
    const RarDecoder& repeat = u.repeat;
    RarBitReader in = u.in;
    unsigned char* const window = u.window;
    uint32_t pos = u.unpackPos;
    uint32_t writePos = u.writePos;
    int64_t remaining = u.remaining;
    uint32_t ring[4] = {u.ring[0], u.ring[1], u.ring[2], u.ring[3]};
    uint32_t ringIndex = u.ringIndex;
    uint32_t lastDistance = u.lastDistance;
    uint32_t lastLength = u.lastLength;
    RarRunEnd end = rarRunDone;

    while (remaining >= 0 && end == rarRunDone) {
        pos &= RAR_WINDOW_MASK;
        if (rarWindowFull(writePos, pos)) {
            bool fits = rarFlush(*u.entry, window, writePos, pos);
            writePos = pos;
            if (!fits) {
                remaining = -1;
                break;
            }
        }
        // The symbols go in runs that end once budget bytes are out: by
        // then the entry may be complete, the window may need a flush or
        // the unpack position its wrap, which the checks above then see
        // to. Until then none of them can happen.
        int32_t budget = static_cast<int32_t>(RAR_WINDOW_SIZE - rarFlushMargin - ((pos - writePos) & RAR_WINDOW_MASK));
        budget = budget < static_cast<int32_t>(RAR_WINDOW_MASK - pos) ? budget : static_cast<int32_t>(RAR_WINDOW_MASK - pos);
        budget = budget <= remaining ? budget : static_cast<int32_t>(remaining);
        const int32_t budgetStart = budget;
        while (budget >= 0) {
            rarRefill(in, u);
            if (rarInputExhausted(in)) {
                end = rarRunDamaged;
                break;
            }
            // A refill leaves bits for the longest symbol: 15 bits of code
            // and 5 extra bits, 15 and 16 for the distance.
            const uint32_t v = rarDecodeValue(literal, in);
            if (v < 256) {
                window[pos++] = static_cast<unsigned char>(v);
                --budget;
                continue;
            }
            uint32_t length;
            uint32_t distance;
            if (v >= rarFullMatch) {
                if (v < rarShortMatch) {
                    distance = rarDecodeValue(distanceCode, in);
                    length = v - rarFullMatch + (distance >= 0x2000) + (distance >= 0x40000);
                } else {
                    distance = v - rarShortMatch;
                    length = 2;
                }
            } else if (v == 269) {
                end = rarRunNewTables;
                break;
            } else if (v == 256) {
                length = lastLength;
                distance = lastDistance;
            } else {
                distance = ring[(ringIndex - (v - 256)) & 3];
                length = rarDecodeValue(repeat, in) + (distance >= 0x101) + (distance >= 0x2000) + (distance >= 0x40000);
            }
            ring[ringIndex++ & 3] = distance;
            lastDistance = distance;
            lastLength = length;
            budget -= static_cast<int32_t>(length);
            pos = rarCopyMatch(window, pos, length, distance);
        }
        remaining -= budgetStart - budget;
    }

    u.in = in;
    u.unpackPos = pos;
    u.writePos = writePos;
    u.remaining = remaining;
    memcpy(u.ring, ring, sizeof ring);
    u.ringIndex = ringIndex;
    u.lastDistance = lastDistance;
    u.lastLength = lastLength;
    return end;
}

// Whole frames of an audio block (one sample of each of the channels
// channels), from channel 0 on, while a frame fits before end. With the
// channel count fixed, every channel's state sits at a fixed place and the
// frame's samples follow one another without a channel counter. Stops
// early, with channel at the sample it stopped before, on new tables or
// used-up input.
template <uint32_t channels>
RarRunEnd rarAudioFrames(RarUnpackState& u, RarBitReader& in, const RarDecoder* decoders, RarAudioChannel* state,
                         int& channelDelta, unsigned char* window, uint32_t& pos, uint32_t end, uint32_t& channel)
{
    RarBitReader r = in;
    uint32_t p = pos;
    int cd = channelDelta;
    RarRunEnd result = rarRunDone;
    while (end - p >= channels) {
        uint32_t c = 0;
#pragma GCC unroll 4
        for (; c < channels; ++c) {
            // A refill leaves bits for two samples of at most 15 bits, with
            // room to spare.
            if (c % 2 == 0)
                rarRefill(r, u);
            if (rarInputExhausted(r)) {
                result = rarRunDamaged;
                break;
            }
            const uint32_t s = rarDecodeSymbol(decoders[c], r);
            if (s == 256) {
                result = rarRunNewTables;
                break;
            }
            window[p++] = static_cast<unsigned char>(rarPredictAudio(state[c], cd, s));
        }
        if (result != rarRunDone) {
            channel = c;
            break;
        }
    }
    in = r;
    pos = p;
    channelDelta = cd;
    return result;
}

// The samples of an audio block, in the manner of rarRunLz. Between two
// checks of the window and the entry's end, the samples go in runs that can
// neither fill nor wrap the window nor end the entry.
RarRunEnd rarRunAudio(RarUnpackState& u)
{
    RarBitReader in = u.in;
    unsigned char* const window = u.window;
    uint32_t pos = u.unpackPos;
    uint32_t writePos = u.writePos;
    int64_t remaining = u.remaining;
    RarAudioChannel state[4];
    memcpy(state, u.audioState, sizeof state);
    int channelDelta = u.channelDelta;
    uint32_t channel = u.channel;
    const uint32_t channels = u.channels;
    RarRunEnd end = rarRunDone;

    while (remaining >= 0 && end == rarRunDone) {
        pos &= RAR_WINDOW_MASK;
        if (rarWindowFull(writePos, pos)) {
            bool fits = rarFlush(*u.entry, window, writePos, pos);
            writePos = pos;
            if (!fits) {
                remaining = -1;
                break;
            }
        }
        // The window needs the next flush once it holds more than
        // RAR_WINDOW_SIZE - rarFlushMargin unflushed bytes.
        uint32_t run = RAR_WINDOW_SIZE - rarFlushMargin + 1 - ((pos - writePos) & RAR_WINDOW_MASK);
        run = run < RAR_WINDOW_SIZE - pos ? run : RAR_WINDOW_SIZE - pos;
        run = static_cast<int64_t>(run) <= remaining ? run : static_cast<uint32_t>(remaining + 1);
        const uint32_t runStart = pos;
        const uint32_t runEnd = pos + run;
        while (pos < runEnd && end == rarRunDone) {
            if (channel == 0 && runEnd - pos >= channels) {
                const RarDecoder* decoders = u.audio;
                switch (channels) {
                case 1:
                    end = rarAudioFrames<1>(u, in, decoders, state, channelDelta, window, pos, runEnd, channel);
                    break;
                case 2:
                    end = rarAudioFrames<2>(u, in, decoders, state, channelDelta, window, pos, runEnd, channel);
                    break;
                case 3:
                    end = rarAudioFrames<3>(u, in, decoders, state, channelDelta, window, pos, runEnd, channel);
                    break;
                default:
                    end = rarAudioFrames<4>(u, in, decoders, state, channelDelta, window, pos, runEnd, channel);
                    break;
                }
                continue;
            }
            // The samples before the first whole frame and after the last.
            rarRefill(in, u);
            if (rarInputExhausted(in)) {
                end = rarRunDamaged;
                break;
            }
            uint32_t s = rarDecodeSymbol(u.audio[channel], in);
            if (s == 256) {
                end = rarRunNewTables;
                break;
            }
            window[pos++] = static_cast<unsigned char>(rarPredictAudio(state[channel], channelDelta, s));
            if (++channel == channels)
                channel = 0;
        }
        remaining -= pos - runStart;
    }

    u.in = in;
    u.unpackPos = pos;
    u.writePos = writePos;
    u.remaining = remaining;
    memcpy(u.audioState, state, sizeof state);
    u.channelDelta = channelDelta;
    u.channel = channel;
    return end;
}

// A solid archive's next entry may need new tables; they then follow the
// last symbol of this entry's data, when at least five bytes of it are
// left counting the one the next bit is in.
void rarReadTrailingTables(RarUnpackState& u)
{
    RarBitReader& in = u.in;
    rarRefill(in, u);
    if (in.count < in.padding + 33)
        return;
    if (u.audioBlock) {
        if (rarDecodeSymbol(u.audio[u.channel], in) == 256)
            rarReadCodeLengths(u);
    } else if (rarDecodeValue(u.literal, in) == 269) {
        rarReadCodeLengths(u);
    }
}

} // namespace

RarUnpackState* rarNewUnpackState()
{
    RarUnpackState* state = static_cast<RarUnpackState*>(calloc(1, sizeof(RarUnpackState)));
    unsigned char* window = state ? static_cast<unsigned char*>(malloc(RAR_WINDOW_SIZE)) : nullptr;
    if (!window) {
        free(state);
        return nullptr;
    }
    state->window = window;
    return state;
}

void rarDeleteUnpackState(RarUnpackState* state)
{
    if (state)
        free(state->window);
    free(state);
}

void rarDecompress(RarUnpackState& u, RarCurrentEntry& entry)
{
    u.entry = &entry;
    rarResetState(u);
    // A solid entry continues only from tables an earlier entry read whole.
    if (entry.continuesSolid ? !u.tablesRead : !rarReadCodeLengths(u)) {
        u.entry = nullptr;
        return;
    }

    bool damaged = false;
    u.remaining = static_cast<int64_t>(entry.unpackedSize) - 1;
    while (u.remaining >= 0) {
        RarRunEnd end = u.audioBlock ? rarRunAudio(u) : rarRunLz(u);
        if (end == rarRunDamaged || (end == rarRunNewTables && !rarReadCodeLengths(u))) {
            damaged = true;
            break;
        }
    }
    if (!damaged)
        rarReadTrailingTables(u);
    rarFlush(entry, u.window, u.writePos, u.unpackPos);
    u.writePos = u.unpackPos & RAR_WINDOW_MASK;
    u.entry = nullptr;
}

} // namespace demokit::internal
