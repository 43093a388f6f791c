// Random RAR 2.x streams from the test writer, checked with unar, unpacked
// by the module and by a reference decoder written here the plain way: one
// bit at a time, codes found by walking the canonical code bit by bit, the
// whole history kept instead of a window, matches copied byte by byte. It
// shares nothing with the module's table-driven reader, so a fault in the
// module's bit buffer, tables or wide copies shows as a difference.

#include "system/Bytes.h"
#include "tests/rar/RarTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>

using namespace demokit::internal;

using namespace rartest;

namespace {

// Makes random archives and demands the same bytes from the module and from a slow, simple
// decoder. For each seed StreamMaker describes an archive, writeChecked turns it into bytes and
// expected contents, packedEntries cuts out the packed data, and ReferenceDecoder unpacks it
// through ReferenceBits and ReferenceCode before the module extracts the same entry. The entries
// of a solid archive must pass through one decoder in order, because history, tables, recent
// distances and audio state carry over. StreamMaker tracks the bytes produced in the same way, so
// that its match tokens stay within them.
class ReferenceBits {
public:
    explicit ReferenceBits(const Bytes& data) : data(data) {}

    unsigned bit()
    {
        // Bits are taken from the top of each byte down: position 10 is in byte 1, shifted right
        // by 5. Past the end a zero is returned while the position still advances, which is what
        // overrun looks at.
        unsigned b = position / 8 < data.size() ? (data[position / 8] >> (7 - position % 8)) & 1 : 0;
        ++position;
        return b;
    }

    // The first bit read becomes the highest, so 1, 0, 1 gives 5. With n at 0 nothing is consumed,
    // as codes without extra bits need.
    unsigned bits(int n)
    {
        unsigned v = 0;
        for (int i = 0; i < n; ++i)
            v = v << 1 | bit();
        return v;
    }

    // Gives 0 past the end instead of a wrapped difference. The 33 bits unpack asks for are 1 + 4
    // * 8: the last bit of one byte and four whole bytes after it.
    size_t left() const { return position <= data.size() * 8 ? data.size() * 8 - position : 0; }
    bool overrun() const { return position > data.size() * 8; }

private:
    // Held by reference, so the packed bytes must outlive the reader.
    const Bytes& data;
    size_t position = 0;
};

// Canonical code: shorter codes first, equal lengths in symbol order.
class ReferenceCode {
public:
    // Holds no symbols; decoding with it reads 15 bits and throws.
    ReferenceCode() = default;
    explicit ReferenceCode(const std::vector<int>& lengths)
    {
        // Going by length first and symbol second leaves sorted in canonical order. Symbols of
        // length 0 have no code and are left out.
        for (int length = 1; length < 16; ++length)
            for (size_t s = 0; s < lengths.size(); ++s)
                if (lengths[s] == length) {
                    ++count[static_cast<size_t>(length)];
                    sorted.push_back(static_cast<unsigned>(s));
                }
    }

    // Here first is the lowest code of the current length and index the place of its symbol in
    // sorted. With lengths 1, 2, 2 the bits 1, 0 fail at length 1, then first, index and code
    // become 2, 1 and 2, and sorted[1] is symbol 1.
    unsigned decode(ReferenceBits& in) const
    {
        unsigned code = 0;
        unsigned first = 0;
        unsigned index = 0;
        for (int length = 1; length < 16; ++length) {
            code |= in.bit();
            unsigned n = count[static_cast<size_t>(length)];
            // A code that gets past one length is at least first + n there, so code stays at or
            // above first and the unsigned difference can't wrap.
            if (code - first < n)
                return sorted[index + code - first];
            index += n;
            first = (first + n) << 1;
            code <<= 1;
        }
        throw std::runtime_error("no code of the table matches");
    }

private:
    std::vector<unsigned> count = std::vector<unsigned>(16, 0);
    std::vector<unsigned> sorted;
};

// Extra bits for each of the 28 length codes, used both by repeated distances and by the symbols
// 270 to 297.
const int lengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
const int shortBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Codes 0 to 3 have no extra bits, 4 and 5 have one, and so on by pairs up to 15 for 32 and 33;
// from 34 on it is 16.
int distanceBits(unsigned code)
{
    return code < 4 ? 0 : code < 34 ? static_cast<int>(code - 2) / 2 : 16;
}

// Adds up the ranges of all lower codes. Length code 10 starts at 8 * 1 + 2 + 2 = 12, so with the
// 3 added for an ordinary match and one extra bit it means 15 or 16.
unsigned base(unsigned code, int (*bitsOf)(unsigned))
{
    unsigned b = 0;
    for (unsigned k = 0; k < code; ++k)
        b += 1u << bitsOf(k);
    return b;
}

int lengthBitsOf(unsigned k) { return lengthBits[k]; }
int shortBitsOf(unsigned k) { return shortBits[k]; }

// The decoder state a solid archive carries from entry to entry.
class ReferenceDecoder {
public:
    Bytes unpack(const Bytes& packed, size_t size, bool continuesSolid)
    {
        // A fresh decoder drops history, tables, recent distances and audio state together. An
        // entry that continues a solid archive keeps them and starts without reading tables, since
        // any new ones were read at the end of the entry before.
        if (!continuesSolid)
            *this = ReferenceDecoder();
        ReferenceBits in(packed);
        if (!continuesSolid)
            readTables(in);
        size_t start = history.size();
        while (history.size() - start < size) {
            // Zeros read past the end can still decode as symbols, so running out has to be tested
            // for.
            if (in.overrun())
                throw std::runtime_error("the data ran out");
            if (audio)
                audioSymbol(in);
            else
                lzSymbol(in);
        }
        // The last match is copied whole and can overshoot, which the loop's condition alone would
        // let pass.
        if (history.size() - start != size)
            throw std::runtime_error("a match ran past the entry's end");
        // At least five bytes left, counting the one the next bit is in:
        // tables for the next entry may follow.
        if (in.left() >= 33 && (audio ? audioCodes[channel].decode(in) == 256 : literal.decode(in) == 269))
            readTables(in);
        // The history goes on growing across solid entries; only the part added by this one is
        // returned.
        return Bytes(history.begin() + static_cast<long>(start), history.end());
    }

private:
    void readTables(ReferenceBits& in)
    {
        audio = in.bit();
        // A 0 bit clears the earlier lengths; a 1 bit keeps them as the base to which the coming
        // ones are added.
        if (!in.bit())
            std::fill(previous.begin(), previous.end(), 0);
        // 298 literal and length symbols, 48 distances and 28 lengths for repeated distances.
        size_t size = 374;
        if (audio) {
            channels = in.bits(2) + 1;
            // The channel carries over from the block before: at 3 of 4 channels, a new block with
            // 2 has to start at 0.
            if (channel >= channels)
                channel = 0;
            size = channels * 257;
        }
        // These 19 lengths of four bits form a small code, in which the real lengths are then
        // written.
        std::vector<int> codeLengths(19);
        for (int& l : codeLengths)
            l = static_cast<int>(in.bits(4));
        ReferenceCode lengthCode(codeLengths);
        // As long as previous, whatever the block needs, so that it can replace it at the end.
        // Places beyond size stay 0 and are the base for a larger table later.
        std::vector<int> lengths(previous.size(), 0);
        for (size_t i = 0; i < size;) {
            unsigned s = lengthCode.decode(in);
            if (s < 16) {
                // The sum is taken modulo 16: a difference of 5 on an earlier length of 14 gives
                // 3.
                lengths[i] = static_cast<int>((s + static_cast<unsigned>(previous[i])) & 15);
                ++i;
            } else if (s == 16) {
                if (i == 0)
                    throw std::runtime_error("a length repeat comes first");
                // Repeats the length just set 3 to 6 times; a run that would pass the table's end
                // is cut off there.
                for (unsigned n = in.bits(2) + 3; n > 0 && i < size; --n, ++i)
                    lengths[i] = lengths[i - 1];
            } else {
                // Symbol 17 stands for 3 to 10 zeros and 18 for 11 to 138.
                for (unsigned n = s == 17 ? in.bits(3) + 3 : in.bits(7) + 11; n > 0 && i < size; --n)
                    lengths[i++] = 0;
            }
        }
        auto part = [&](size_t from, size_t count) {
            return ReferenceCode(std::vector<int>(lengths.begin() + static_cast<long>(from),
                                                  lengths.begin() + static_cast<long>(from + count)));
        };
        if (audio) {
            for (unsigned c = 0; c < channels; ++c)
                audioCodes[c] = part(c * 257, 257);
        } else {
            literal = part(0, 298);
            distance = part(298, 48);
            repeat = part(346, 28);
        }
        previous = lengths;
    }

    // Symbol 256 gives no byte but reads new tables, after which the loop in unpack chooses anew
    // between audio and LZ.
    void audioSymbol(ReferenceBits& in)
    {
        unsigned s = audioCodes[channel].decode(in);
        if (s == 256) {
            readTables(in);
            return;
        }
        history.push_back(predictors[channel].decode(static_cast<unsigned char>(s), sharedDelta));
        // Channels take turns byte by byte, each with its own code and predictor, while
        // sharedDelta is common to them.
        channel = (channel + 1) % channels;
    }

    // Below 256 the symbol is a byte; 256 repeats the last match, 257 to 260 reuse one of the last
    // four distances, 261 to 268 are two-byte matches, 269 reads tables and 270 up are ordinary
    // matches. The match forms only set length and distance, then share the recording and copying
    // at the end.
    void lzSymbol(ReferenceBits& in)
    {
        unsigned s = literal.decode(in);
        if (s < 256) {
            history.push_back(static_cast<unsigned char>(s));
            return;
        }
        if (s == 269) {
            readTables(in);
            return;
        }
        unsigned length;
        unsigned far;
        if (s == 256) {
            length = lastLength;
            far = lastDistance;
        } else if (s < 261) {
            // Symbol 257 takes the newest distance and 260 the oldest of four. The mask also keeps
            // the index right when the subtraction wraps.
            far = ring[(ringIndex - (s - 256)) & 3];
            unsigned r = repeat.decode(in);
            length = base(r, lengthBitsOf) + 2 + in.bits(lengthBits[r]);
            // Each comparison adds 0 or 1: at distance 0x2000 the shortest length of 2 becomes 4.
            // These limits differ from those of an ordinary match below.
            length += (far >= 0x101) + (far >= 0x2000) + (far >= 0x40000);
        } else if (s < 270) {
            unsigned k = s - 261;
            // Code 2 starts after 4 + 4 distances and has three extra bits, so it covers 9 to 16;
            // all eight codes together cover 1 to 256.
            far = base(k, shortBitsOf) + 1 + in.bits(shortBits[k]);
            length = 2;
        } else {
            unsigned k = s - 270;
            length = base(k, lengthBitsOf) + 3 + in.bits(lengthBits[k]);
            unsigned d = distance.decode(in);
            far = base(d, distanceBits) + 1 + in.bits(distanceBits(d));
            length += (far >= 0x2000) + (far >= 0x40000);
        }
        // Repeated matches are recorded too, so one distance can fill several places of the ring.
        ring[ringIndex++ & 3] = far;
        lastDistance = far;
        lastLength = length;
        if (far > history.size())
            throw std::runtime_error("a match reaches before the stream's start");
        // A match may overlap its own output, so each byte must be appended before the next is
        // read: distance 1 and length 5 repeat the last byte five times.
        for (unsigned n = 0; n < length; ++n)
            history.push_back(history[history.size() - far]);
    }

    Bytes history;
    // Room for four audio channels, the largest table there is; an LZ table uses the first 374
    // places.
    std::vector<int> previous = std::vector<int>(4 * 257, 0);
    bool audio = false;
    unsigned channels = 1;
    unsigned channel = 0;
    ReferenceCode literal, distance, repeat, audioCodes[4];
    AudioPredictor predictors[4];
    int sharedDelta = 0;
    unsigned ring[4] = {};
    unsigned ringIndex = 0;
    unsigned lastDistance = 0;
    unsigned lastLength = 0;
};

// Each entry's packed data and sizes, from the archive's headers.
struct PackedEntry {
    std::string name;
    Bytes packed;
    size_t size;
};

std::vector<PackedEntry> packedEntries(const Bytes& archive)
{
    std::vector<PackedEntry> entries;
    // Starts behind the 7-byte marker and the 13-byte archive header. The fixed part of a file
    // header takes 32 bytes, so a shorter tail ends the walk.
    for (size_t at = 7 + 13; at + 32 <= archive.size();) {
        const size_t headerSize = loadLE16(&archive[at + 5]);
        const uint32_t packedSize = loadLE32(&archive[at + 7]);
        const size_t nameSize = loadLE16(&archive[at + 26]);
        // The header size includes the name, so the packed data begins right after it and the next
        // header right after the data.
        const auto data = archive.begin() + static_cast<long>(at + headerSize);
        entries.push_back({std::string(archive.begin() + static_cast<long>(at + 32),
                                       archive.begin() + static_cast<long>(at + 32 + nameSize)),
                           Bytes(data, data + packedSize), loadLE32(&archive[at + 11])});
        at += headerSize + packedSize;
    }
    return entries;
}

// Random but codable content for the writer: literals, matches of every
// form and length (near, far, repeated distances, two-byte ones), data
// through its matcher, audio blocks of 1 to 4 channels, kept and restated
// tables, and solid entries that reach back into earlier ones.
class StreamMaker {
public:
    explicit StreamMaker(uint32_t seed) : random(seed) {}

    Archive archive(bool large)
    {
        Archive a;
        a.solid = next(2) == 0;
        const unsigned count = 1 + next(4);
        for (unsigned e = 0; e < count; ++e) {
            // Without solid mode each entry is decoded from nothing, so matches and kept tables
            // must not refer to earlier entries.
            if (!a.solid) {
                produced = 0;
                distances.clear();
                previousTableSize = 0;
            }
            std::vector<Block> blocks;
            if (large && e == 0) {
                // More than the window holds, so that matches reach across
                // its end and up to its full size.
                blocks.push_back(lzData(randomBytes(0x108000, next(1000))));
                produced += blocks.back().data.size();
                // The big block went past block(), so the table state it leaves has to be noted
                // here.
                previousTableSize = 374;
                lastAudio = false;
            }
            const unsigned blockCount = 1 + next(3);
            // Only the first block of a later solid entry may do without tables, because that is
            // the one place where the decoder reads none beforehand.
            for (unsigned b = 0; b < blockCount; ++b)
                blocks.push_back(block(a.solid && e > 0 && blocks.empty()));
            a.entries.push_back(packedFile("entry" + std::to_string(e) + ".bin", blocks));
        }
        return a;
    }

private:
    // The remainder keeps the number the same for a given generator state with any standard
    // library, which std::uniform_int_distribution would not. A zero n is not allowed.
    unsigned next(unsigned n) { return static_cast<unsigned>(random() % n); }

    Block block(bool mayReuse)
    {
        Block b;
        const bool reuse = mayReuse && previousTableSize > 0 && next(2) == 0;
        // The tables in force fix the block's kind and channel count, so both must be taken over
        // with them.
        if (reuse) {
            b.audio = lastAudio;
            b.channels = lastChannels;
            b.reuseTables = true;
            b.restateTables = next(2) == 0;
        } else {
            b.audio = next(3) == 0;
            b.channels = static_cast<int>(1 + next(4));
        }
        const unsigned tableSize = b.audio ? static_cast<unsigned>(b.channels) * 257 : 374;
        // Lengths are kept only from a table at least as large: from two audio channels, 514
        // lengths, to LZ with 374, but not the other way round.
        if (!reuse)
            b.keepLengths = previousTableSize >= tableSize && next(2) == 0;
        previousTableSize = tableSize;
        lastAudio = b.audio;
        lastChannels = b.channels;
        if (b.audio) {
            b.data = samples(200 + next(3000));
            produced += b.data.size();
        } else if (next(4) == 0 || produced == 0) {
            b.data = next(2) ? randomBytes(100 + next(3000), static_cast<uint32_t>(random())) : textBytes(words(50 + next(400)));
            b.shortMatches = next(2) == 0;
            produced += b.data.size();
        } else {
            // tokens() counts its own output into produced, as it needs the total after each
            // token.
            b.tokens = tokens(20 + next(600));
        }
        return b;
    }

    Bytes samples(size_t count)
    {
        Bytes s(count);
        int v = static_cast<int>(next(256));
        for (unsigned char& c : s) {
            // Steps of -4 to 4 imitate a smooth signal. The cast wraps at the ends of the byte
            // range, so -2 is stored as 254.
            v += static_cast<int>(next(9)) - 4;
            c = static_cast<unsigned char>(v);
        }
        return s;
    }

    std::string words(unsigned count)
    {
        static const char* const vocabulary[] = {"the ", "window ", "match ", "of ", "bits ", "and ", "table ", "RAR "};
        std::string t;
        for (unsigned i = 0; i < count; ++i)
            t += vocabulary[next(8)];
        return t;
    }

    std::vector<LzToken> tokens(unsigned count)
    {
        std::vector<LzToken> t;
        for (unsigned i = 0; i < count; ++i) {
            // Kinds 0 and 1 are literals, 2 a two-byte match, 3 an earlier distance, 4 one close
            // to the farthest reach, and 5 to 7 a distance of up to 64. Before anything is
            // produced only literals are possible.
            const unsigned kind = next(8);
            if (kind < 2 || produced == 0) {
                t.push_back(literal(static_cast<unsigned char>(next(256))));
                ++produced;
                continue;
            }
            uint32_t distance;
            uint32_t length;
            // No match may start before the first byte produced, nor lie farther back than
            // 0xFFFFF.
            const uint32_t reach = static_cast<uint32_t>(std::min<uint64_t>(produced, 0xFFFFF));
            if (kind == 2 && reach >= 1) {
                distance = 1 + next(std::min<uint32_t>(reach, 256));
                length = 2;
            } else {
                if (kind == 3 && !distances.empty())
                    distance = distances[next(static_cast<unsigned>(distances.size()))];
                else if (kind == 4)
                    distance = reach - next(std::min<uint32_t>(reach, 12));
                else
                    distance = 1 + next(std::min<uint32_t>(reach, 64));
                // The decoder adds one to an ordinary length from 0x2000 on and another from
                // 0x40000, so shorter matches have no ordinary code there. At 0x2000 the range is
                // 4 to 259.
                const uint32_t shortest = 3 + (distance >= 0x2000) + (distance >= 0x40000);
                const uint32_t longest = shortest + 255;
                length = next(4) == 0 ? shortest + next(longest - shortest + 1) : shortest + next(12);
            }
            t.push_back(match(length, distance));
            distances.push_back(distance);
            // Six are remembered but the decoder's ring holds four, so a chosen distance may or
            // may not still be in it.
            if (distances.size() > 6)
                distances.erase(distances.begin());
            produced += length;
        }
        return t;
    }

    std::mt19937 random;
    uint64_t produced = 0;
    std::vector<uint32_t> distances;
    // Zero means that no tables have been sent yet, which rules out both reusing and keeping them.
    unsigned previousTableSize = 0;
    bool lastAudio = false;
    int lastChannels = 1;
};

TEST(RarReference, RandomStreamsUnpackAlikeInTheModuleAndBitByBit)
{
    for (uint32_t seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        StreamMaker maker(seed);
        // Seeds 8, 16 and 24 get the large first entry.
        const Archive archive = maker.archive(seed % 8 == 0);
        const Written written = writeChecked(archive);
        TempDir dir;
        const std::string path = save(dir, "random.rar", written.bytes);

        // One decoder serves the whole archive, outside the loop, so that solid entries find the
        // state left by those before.
        ReferenceDecoder reference;
        const std::vector<PackedEntry> entries = packedEntries(written.bytes);
        ASSERT_EQ(entries.size(), archive.entries.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            SCOPED_TRACE(entries[i].name);
            Bytes expected;
            ASSERT_NO_THROW(expected = reference.unpack(entries[i].packed, entries[i].size, archive.solid && i > 0));
            // Checked before the module is asked, so that a disagreement between the two test-side
            // sources shows apart from a difference in the module.
            EXPECT_EQ(expected, written.contents[i]) << "the reference and the writer disagree";
            const Extracted e = extract(path, entries[i].name);
            EXPECT_EQ(e.result, 1);
            EXPECT_TRUE(e.bytes == expected) << "the module differs from the reference";
        }
    }
}

}  // namespace
