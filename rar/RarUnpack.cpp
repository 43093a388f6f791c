#include "rar/RarUnpack.h"

#include "rar/RarLog.h"

#include <cstdlib>
#include <cstring>

RarCurrentEntry rarEntry;

namespace {

const uint32_t rarInputSize = 8192;
// A refill keeps the buffer's last 32 bytes, the most the reader can still
// need when it crosses a refill threshold.
const uint32_t rarInputKeep = 32;

const uint32_t rarLiteralCount = 298;
const uint32_t rarDistanceCount = 48;
const uint32_t rarRepeatCount = 28;
const uint32_t rarLengthCodeCount = 19;
const uint32_t rarAudioCount = 257;
const uint32_t rarLzTableSize = rarLiteralCount + rarDistanceCount + rarRepeatCount;
const uint32_t rarMaxTableSize = 4 * rarAudioCount;

// Bases follow from the extra-bit counts: base[i + 1] = base[i] + 2^bits[i].
const unsigned char rarLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                         2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const unsigned char rarDistanceBits[48] = {0,  0,  0,  0,  1,  1,  2,  2,  3,  3,  4,  4,
                                           5,  5,  6,  6,  7,  7,  8,  8,  9,  9,  10, 10,
                                           11, 11, 12, 12, 13, 13, 14, 14, 15, 15, 16, 16,
                                           16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};
const unsigned char rarShortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

struct RarBaseTables {
    uint32_t length[28];
    uint32_t distance[48];
    uint32_t shortDistance[8];
};

void rarFillBases(const unsigned char* bits, uint32_t* base, int count)
{
    base[0] = 0;
    for (int i = 0; i + 1 < count; ++i)
        base[i + 1] = base[i] + (1u << bits[i]);
}

RarBaseTables rarMakeBases()
{
    RarBaseTables t;
    rarFillBases(rarLengthBits, t.length, 28);
    rarFillBases(rarDistanceBits, t.distance, 48);
    rarFillBases(rarShortBits, t.shortDistance, 8);
    return t;
}

const RarBaseTables rarBases = rarMakeBases();

struct RarUnpackState {
    unsigned char* window;
    uint32_t unpackPos;
    uint32_t writePos;
    int64_t remaining;

    unsigned char input[rarInputSize];
    uint32_t bytePos;
    uint32_t bitPos;
    uint32_t fill;

    RarDecoder literal;
    RarDecoder distance;
    RarDecoder repeat;
    RarDecoder lengthCode;
    RarDecoder audio[4];
    unsigned char previousLengths[rarMaxTableSize];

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

RarUnpackState rarUnpack;

// The low eight bits of x read as a two's-complement byte.
int rarSigned8(int x)
{
    return ((x & 0xFF) ^ 0x80) - 0x80;
}

void rarFillInput(bool first)
{
    RarUnpackState& u = rarUnpack;
    if (first) {
        u.fill = rarReadPacked(u.input, rarInputSize);
        u.bytePos = 0;
        u.bitPos = 0;
        return;
    }
    // Callers refill only once the byte position is inside the last 32
    // bytes, so those are all that is still needed.
    uint32_t keptData = u.fill > rarInputSize - rarInputKeep ? u.fill - (rarInputSize - rarInputKeep) : 0;
    memmove(u.input, u.input + rarInputSize - rarInputKeep, rarInputKeep);
    u.bytePos &= rarInputKeep - 1;
    uint32_t got = rarReadPacked(u.input + rarInputKeep, rarInputSize - rarInputKeep);
    u.fill = got > 0 ? rarInputKeep + got : keptData;
}

// The 16 bits from the current bit on, most significant first. Bytes past the
// buffer read as zero, so a damaged stream cannot make the reader leave it.
uint32_t rarPeekBits()
{
    const RarUnpackState& u = rarUnpack;
    uint32_t p = u.bytePos;
    uint32_t b0 = p < rarInputSize ? u.input[p] : 0;
    uint32_t b1 = p + 1 < rarInputSize ? u.input[p + 1] : 0;
    uint32_t b2 = p + 2 < rarInputSize ? u.input[p + 2] : 0;
    return (((b0 << 16) | (b1 << 8) | b2) >> (8 - u.bitPos)) & 0xFFFF;
}

void rarSkipBits(uint32_t n)
{
    RarUnpackState& u = rarUnpack;
    u.bitPos += n;
    u.bytePos += u.bitPos >> 3;
    u.bitPos &= 7;
}

uint32_t rarReadBits(uint32_t n)
{
    uint32_t v = rarPeekBits() >> (16 - n);
    rarSkipBits(n);
    return v;
}

// True once the reader has taken bits beyond the packed data: the stream is
// damaged or cut short. Checked once per symbol, this bounds the work by the
// size of the input.
bool rarInputExhausted()
{
    const RarUnpackState& u = rarUnpack;
    return u.bytePos > u.fill || (u.bytePos == u.fill && u.bitPos > 0);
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

// Most symbols of a block have short codes. Their limits are multiples of
// 2^(16 - RAR_QUICK_BITS), so every value with the same leading bits has the
// same length and symbol, and one look-up replaces the comparison tree,
// whose branches the processor cannot predict.
void rarBuildQuickTable(RarDecoder& d)
{
    const uint32_t shift = 16 - RAR_QUICK_BITS;
    for (uint32_t lead = 0; lead < (1u << RAR_QUICK_BITS); ++lead) {
        uint32_t v = lead << shift;
        uint32_t length = rarCodeLength(d, v);
        d.quick[lead] = length <= RAR_QUICK_BITS
            ? static_cast<uint16_t>(rarSymbolOf(d, v, length) << 4 | length)
            : 0;
    }
}

void rarBuildDecoder(const unsigned char* lengths, RarDecoder& decoder, uint32_t count)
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
    memset(decoder.symbol, 0, count * sizeof decoder.symbol[0]);
    for (uint32_t i = 0; i < count; ++i)
        if (lengths[i] & 15)
            decoder.symbol[next[lengths[i] & 15]++] = i;
    decoder.count = count;
    rarBuildQuickTable(decoder);
}

uint32_t rarDecodeSymbol(const RarDecoder& d)
{
    uint32_t v = rarPeekBits() & 0xFFFE;
    uint32_t quick = d.quick[v >> (16 - RAR_QUICK_BITS)];
    if (quick) {
        rarSkipBits(quick & 15);
        return quick >> 4;
    }
    uint32_t length = rarCodeLength(d, v);
    rarSkipBits(length);
    return rarSymbolOf(d, v, length);
}

// Reads a block header and its code tables. False when the data is damaged:
// it ran out, or a length repeat came first with nothing to repeat.
bool rarReadCodeLengths()
{
    RarUnpackState& u = rarUnpack;
    if (u.bytePos > rarInputSize - 25)
        rarFillInput(false);
    uint32_t header = rarPeekBits();
    u.audioBlock = (header & 0x8000) != 0;
    if (!(header & 0x4000))
        memset(u.previousLengths, 0, sizeof u.previousLengths);
    rarSkipBits(2);

    uint32_t tableSize;
    if (u.audioBlock) {
        u.channels = ((header >> 12) & 3) + 1;
        if (u.channel >= u.channels)
            u.channel = 0;
        rarSkipBits(2);
        tableSize = u.channels * rarAudioCount;
    } else {
        tableSize = rarLzTableSize;
    }

    unsigned char codeLengths[rarLengthCodeCount];
    for (uint32_t i = 0; i < rarLengthCodeCount; ++i)
        codeLengths[i] = static_cast<unsigned char>(rarReadBits(4));
    rarBuildDecoder(codeLengths, u.lengthCode, rarLengthCodeCount);

    // Lengths past this block's table size start at zero, so a later block
    // that adds its deltas to them never sees stale values.
    unsigned char lengths[rarMaxTableSize] = {};
    uint32_t i = 0;
    while (i < tableSize) {
        if (u.bytePos > rarInputSize - 5)
            rarFillInput(false);
        if (rarInputExhausted())
            return false;
        uint32_t s = rarDecodeSymbol(u.lengthCode);
        if (s < 16) {
            lengths[i] = static_cast<unsigned char>((s + u.previousLengths[i]) & 15);
            ++i;
        } else if (s == 16) {
            if (i == 0)
                return false;
            uint32_t n = rarReadBits(2) + 3;
            for (; n > 0 && i < tableSize; --n, ++i)
                lengths[i] = lengths[i - 1];
        } else {
            uint32_t n = s == 17 ? rarReadBits(3) + 3 : rarReadBits(7) + 11;
            for (; n > 0 && i < tableSize; --n)
                lengths[i++] = 0;
        }
    }
    if (rarInputExhausted())
        return false;

    if (u.audioBlock) {
        for (uint32_t c = 0; c < u.channels; ++c)
            rarBuildDecoder(lengths + c * rarAudioCount, u.audio[c], rarAudioCount);
    } else {
        rarBuildDecoder(lengths, u.literal, rarLiteralCount);
        rarBuildDecoder(lengths + rarLiteralCount, u.distance, rarDistanceCount);
        rarBuildDecoder(lengths + rarLiteralCount + rarDistanceCount, u.repeat, rarRepeatCount);
    }
    memcpy(u.previousLengths, lengths, sizeof u.previousLengths);
    return true;
}

void rarResetState()
{
    RarUnpackState& u = rarUnpack;
    u.bytePos = 0;
    u.bitPos = 0;
    if (rarEntry.continuesSolid)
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

// Copies the window from the write position up to the unpack position into
// the output; output beyond the entry's size ends the decoding instead.
void rarFlush()
{
    RarUnpackState& u = rarUnpack;
    uint32_t end = u.unpackPos & RAR_WINDOW_MASK;
    uint32_t amount = (end - u.writePos) & RAR_WINDOW_MASK;
    if (static_cast<uint64_t>(rarEntry.outputCount) + amount > rarEntry.unpackedSize) {
        RAR_LOG("Fatal! Buffer overrun during decompression!");
        u.remaining = -1;
    } else {
        if (rarEntry.output) {
            uint32_t first = amount < RAR_WINDOW_SIZE - u.writePos ? amount : RAR_WINDOW_SIZE - u.writePos;
            memcpy(rarEntry.output + rarEntry.outputCount, u.window + u.writePos, first);
            memcpy(rarEntry.output + rarEntry.outputCount + first, u.window, amount - first);
        }
        rarEntry.outputCount += amount;
    }
    u.writePos = end;
}

void rarCopy(uint32_t length, uint32_t distance)
{
    RarUnpackState& u = rarUnpack;
    u.ring[u.ringIndex++ & 3] = distance;
    u.lastDistance = distance;
    u.lastLength = length;
    u.remaining -= length;
    uint32_t dst = u.unpackPos;
    uint32_t src = (dst - distance) & RAR_WINDOW_MASK;
    for (uint32_t n = 0; n < length; ++n) {
        u.window[dst] = u.window[src];
        dst = (dst + 1) & RAR_WINDOW_MASK;
        src = (src + 1) & RAR_WINDOW_MASK;
    }
    u.unpackPos = dst;
}

unsigned char rarPredictAudio(RarAudioChannel& v, uint32_t delta)
{
    RarUnpackState& u = rarUnpack;
    ++v.byteCount;
    v.delta[3] = v.delta[2];
    v.delta[2] = v.delta[1];
    v.delta[1] = v.lastDelta - v.delta[0];
    v.delta[0] = v.lastDelta;
    int sum = 8 * static_cast<int>(v.lastChar) + v.weight[0] * v.delta[0] + v.weight[1] * v.delta[1]
            + v.weight[2] * v.delta[2] + v.weight[3] * v.delta[3] + v.weight[4] * u.channelDelta;
    int predicted = (sum >> 3) & 0xFF;
    unsigned ch = static_cast<unsigned>(predicted - static_cast<int>(delta)) & 0xFF;

    int d = rarSigned8(static_cast<int>(delta)) * 8;
    v.error[0] += static_cast<uint32_t>(abs(d));
    for (int k = 0; k < 4; ++k) {
        v.error[1 + 2 * k] += static_cast<uint32_t>(abs(d - v.delta[k]));
        v.error[2 + 2 * k] += static_cast<uint32_t>(abs(d + v.delta[k]));
    }
    v.error[9] += static_cast<uint32_t>(abs(d - u.channelDelta));
    v.error[10] += static_cast<uint32_t>(abs(d + u.channelDelta));

    v.lastDelta = u.channelDelta = rarSigned8(static_cast<int>(ch) - static_cast<int>(v.lastChar));
    v.lastChar = ch;

    if ((v.byteCount & 0x1F) == 0) {
        int best = 0;
        for (int k = 1; k < 11; ++k)
            if (v.error[k] < v.error[best])
                best = k;
        memset(v.error, 0, sizeof v.error);
        // Odd candidates lower a weight, even ones raise it: 1 and 2 act on
        // K1, 3 and 4 on K2, and so on up to 9 and 10 on K5.
        if (best > 0) {
            int& w = v.weight[(best - 1) / 2];
            if (best & 1) {
                if (w >= -16)
                    --w;
            } else if (w < 16) {
                ++w;
            }
        }
    }
    return static_cast<unsigned char>(ch);
}

// One LZ symbol; false when new tables were asked for and were damaged.
bool rarDecodeLz()
{
    RarUnpackState& u = rarUnpack;
    uint32_t s = rarDecodeSymbol(u.literal);
    if (s < 256) {
        u.window[u.unpackPos++] = static_cast<unsigned char>(s);
        --u.remaining;
    } else if (s >= 270) {
        uint32_t k = s - 270;
        uint32_t length = rarBases.length[k] + 3 + rarReadBits(rarLengthBits[k]);
        uint32_t d = rarDecodeSymbol(u.distance);
        uint32_t distance = rarBases.distance[d] + 1 + rarReadBits(rarDistanceBits[d]);
        if (distance >= 0x2000)
            ++length;
        if (distance >= 0x40000)
            ++length;
        rarCopy(length, distance);
    } else if (s == 269) {
        return rarReadCodeLengths();
    } else if (s == 256) {
        rarCopy(u.lastLength, u.lastDistance);
    } else if (s < 261) {
        uint32_t distance = u.ring[(u.ringIndex - (s - 256)) & 3];
        uint32_t r = rarDecodeSymbol(u.repeat);
        uint32_t length = rarBases.length[r] + 2 + rarReadBits(rarLengthBits[r]);
        if (distance >= 0x101)
            ++length;
        if (distance >= 0x2000)
            ++length;
        if (distance >= 0x40000)
            ++length;
        rarCopy(length, distance);
    } else {
        uint32_t k = s - 261;
        uint32_t distance = rarBases.shortDistance[k] + 1 + rarReadBits(rarShortBits[k]);
        rarCopy(2, distance);
    }
    return true;
}

// A solid archive's next entry may need new tables; they then follow the
// last symbol of this entry's data.
void rarReadTrailingTables()
{
    RarUnpackState& u = rarUnpack;
    if (u.fill < u.bytePos + 5)
        return;
    if (u.audioBlock) {
        if (rarDecodeSymbol(u.audio[u.channel]) == 256)
            rarReadCodeLengths();
    } else if (rarDecodeSymbol(u.literal) == 269) {
        rarReadCodeLengths();
    }
}

} // namespace

void rarDecompress(unsigned char* window)
{
    RarUnpackState& u = rarUnpack;
    u.window = window;
    rarResetState();
    rarFillInput(true);
    if (!rarEntry.continuesSolid && !rarReadCodeLengths())
        return;

    bool damaged = false;
    u.remaining = static_cast<int64_t>(rarEntry.unpackedSize) - 1;
    while (u.remaining >= 0) {
        u.unpackPos &= RAR_WINDOW_MASK;
        if (u.bytePos > rarInputSize - 30)
            rarFillInput(false);
        if (rarInputExhausted()) {
            damaged = true;
            break;
        }
        if (((u.writePos - u.unpackPos) & RAR_WINDOW_MASK) < 270 && u.writePos != u.unpackPos) {
            rarFlush();
            if (u.remaining < 0)
                break;
        }
        if (u.audioBlock) {
            uint32_t s = rarDecodeSymbol(u.audio[u.channel]);
            if (s == 256) {
                if (!rarReadCodeLengths()) {
                    damaged = true;
                    break;
                }
                continue;
            }
            u.window[u.unpackPos++] = rarPredictAudio(u.audioState[u.channel], s);
            if (++u.channel == u.channels)
                u.channel = 0;
            --u.remaining;
        } else if (!rarDecodeLz()) {
            damaged = true;
            break;
        }
    }
    if (!damaged)
        rarReadTrailingTables();
    rarFlush();
}
