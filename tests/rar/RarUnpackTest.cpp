// The decompressor's coding paths, each through an archive written by the
// test encoder, unpacked by the module and by unar, and checked to have
// taken the path it is about.

#include "tests/rar/RarTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace rartest;

namespace {

struct StreamCase {
    const char* name;
    std::function<Archive()> build;
    std::function<void(const EncodeStats&)> expectPaths;
};

Archive single(Entry e)
{
    Archive a;
    a.entries.push_back(std::move(e));
    return a;
}

// Interleaved samples of a few slow waves with a little noise: the kind of
// data the predictor learns from.
Bytes samples(size_t count, int channels, uint32_t seed)
{
    Bytes noise = randomBytes(count, seed);
    Bytes s(count);
    for (size_t i = 0; i < count; ++i) {
        double t = static_cast<double>(i / static_cast<size_t>(channels));
        int c = static_cast<int>(i % static_cast<size_t>(channels));
        double v = 128 + 90 * std::sin(t * (0.02 + 0.013 * c)) + 20 * std::sin(t * 0.31 + c);
        s[i] = static_cast<unsigned char>(static_cast<int>(v) + (noise[i] & 3));
    }
    return s;
}

Bytes text(const std::string& t)
{
    return textBytes(t);
}

// Repeats near and far: a random stretch comes back at about 300 KB
// (distance >= 0x40000) with changes, and short stretches come back right
// away; 1.3 MB in all, so matches cross the window's end.
Bytes farRepeats()
{
    Bytes r = randomBytes(300000, 3);
    Bytes d;
    while (d.size() < 1300000) {
        Bytes c = r;
        for (size_t i = 0; i < c.size(); i += 9000)
            c[i] ^= 0x55;
        d.insert(d.end(), c.begin(), c.end());
        Bytes t = randomBytes(10000, static_cast<uint32_t>(d.size()));
        d.insert(d.end(), t.begin(), t.end());
        d.insert(d.end(), t.begin(), t.end());
    }
    return d;
}

// Every length code of the full matches and of the ring matches, with its
// largest extra value, and every short-distance code.
std::vector<LzToken> everyMatchKind()
{
    std::vector<LzToken> t;
    for (char c : std::string("abcdefgh"))
        t.push_back(literal(static_cast<unsigned char>(c)));
    t.push_back(fullMatch(5, 1));  // repeats the last byte five times
    t.push_back(repeatLast());     // the same length and distance again
    t.push_back(fullMatch(3, 8));
    t.push_back(fullMatch(258, 13));
    for (int slot = 1; slot <= 4; ++slot)
        t.push_back(ringMatch(slot, 4));
    const uint32_t shortDistances[] = {1, 4, 5, 9, 17, 33, 65, 129, 193, 256};
    for (uint32_t d : shortDistances)
        t.push_back(shortMatch(d));
    const uint32_t lengthBases[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 20,
                                    24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
    for (int k = 0; k < 28; ++k) {
        uint32_t top = k + 1 < 28 ? lengthBases[k + 1] - 1 : 255;
        t.push_back(fullMatch(3 + top, 7));
        t.push_back(ringMatch(1, 2 + top));
        t.push_back(literal(static_cast<unsigned char>(k)));
    }
    return t;
}

// Lengths carry a bonus from distances 0x2000 and 0x40000 on (ring matches
// also from 0x101 on); each boundary at the shortest length it allows.
std::vector<LzToken> bonusBoundaries()
{
    return {fullMatch(3, 0x1FFF),  fullMatch(4, 0x2000),  fullMatch(4, 0x3FFFF), fullMatch(5, 0x40000),
            fullMatch(5, 0x80000), ringMatch(1, 5),       ringMatch(4, 4),       fullMatch(3, 0x100),
            ringMatch(1, 2),       fullMatch(3, 0x101),   ringMatch(1, 3),       repeatLast(),
            fullMatch(258, 0x1234), fullMatch(260, 0x45678)};
}

const StreamCase streamCases[] = {
    {"LiteralsOnly",
     [] {
         std::vector<LzToken> t;
         for (int round = 0; round < 2; ++round)
             for (int b = 0; b < 256; ++b)
                 t.push_back(literal(static_cast<unsigned char>(b)));
         return single(packedFile("literals.bin", {lzTokens(t)}));
     },
     [](const EncodeStats& s) {
         EXPECT_EQ(s.literals, 512u);
         EXPECT_EQ(s.fullMatches + s.repeats + s.shorts + s.rings[1], 0u);
     }},
    {"EveryMatchKind", [] { return single(packedFile("matches.bin", {lzTokens(everyMatchKind())})); },
     [](const EncodeStats& s) {
         EXPECT_GE(s.fullMatches, 30u);
         EXPECT_GE(s.repeats, 1u);
         for (int slot = 1; slot <= 4; ++slot)
             EXPECT_GE(s.rings[slot], 1u) << slot;
         EXPECT_GE(s.shorts, 10u);
         EXPECT_GE(s.overlapping, 2u);
     }},
    {"LengthBonusAtFarDistances",
     [] {
         return single(packedFile("far.bin", {lzData(randomBytes(0x90000, 11)), lzTokens(bonusBoundaries())}));
     },
     [](const EncodeStats& s) {
         EXPECT_GE(s.far2000, 8u);
         EXPECT_GE(s.far40000, 4u);
     }},
    {"MatchesAcrossTheWindowEnd",
     [] {
         Bytes d = farRepeats();
         Block first = lzData(Bytes(d.begin(), d.begin() + 600000));
         Block second = lzData(Bytes(d.begin() + 600000, d.end()));
         second.keepLengths = true;
         // The farthest distances the window allows, after more than 1 MB:
         // their source lies just ahead of the destination and overlaps it
         // unless the length is short.
         std::vector<LzToken> far;
         for (uint32_t length : {5u, 6u, 9u, 10u, 17u, 40u, 258u})
             for (uint32_t ahead : {1u, 2u, 7u, 8u, 9u})
                 far.push_back(fullMatch(length, 0x100000 - ahead));
         return single(packedFile("window.bin", {first, second, lzTokens(far)}));
     },
     [](const EncodeStats& s) {
         EXPECT_GE(s.wrapping, 1u);
         EXPECT_GE(s.far40000, 100u);
         EXPECT_GE(s.far2000, 100u);
         EXPECT_GE(s.repeats, 1u);
     }},
    {"NewTablesMidEntry",
     [] {
         Block a = lzData(text("first block: plain words, plain words"));
         Block b = lzData(text("SECOND BLOCK, ITS LENGTHS AS DELTAS OF THE FIRST BLOCK'S"));
         b.keepLengths = true;
         Block c = lzData(randomBytes(3000, 5));
         Block d = lzData(text("fourth block, deltas again, 0123456789 0123456789"));
         d.keepLengths = true;
         return single(packedFile("tables.txt", {a, b, c, d}));
     },
     [](const EncodeStats& s) {
         EXPECT_EQ(s.tables, 4u);
         EXPECT_EQ(s.keptTables, 2u);
     }},
    {"Audio1Channel", [] { return single(packedFile("mono.raw", {audioData(samples(4000, 1, 1), 1)})); },
     [](const EncodeStats& s) { EXPECT_EQ(s.audioBlocks[1], 1u); }},
    {"Audio2Channels", [] { return single(packedFile("stereo.raw", {audioData(samples(4000, 2, 2), 2)})); },
     [](const EncodeStats& s) { EXPECT_EQ(s.audioBlocks[2], 1u); }},
    {"Audio3Channels", [] { return single(packedFile("rgb.raw", {audioData(samples(3001, 3, 3), 3)})); },
     [](const EncodeStats& s) { EXPECT_EQ(s.audioBlocks[3], 1u); }},
    {"Audio4Channels", [] { return single(packedFile("quad.raw", {audioData(samples(4003, 4, 4), 4)})); },
     [](const EncodeStats& s) { EXPECT_EQ(s.audioBlocks[4], 1u); }},
    {"AudioAndLzSwitches",
     [] {
         // Sample counts that are no multiple of the channels, so a block
         // starts on a later channel or falls back to channel 0.
         Block lz = lzData(text("an LZ block between audio blocks, an LZ block"));
         lz.keepLengths = true;
         Block a3keep = audioData(samples(1501, 3, 7), 3);
         a3keep.keepLengths = true;
         Block a1keep = audioData(samples(700, 1, 8), 1);
         a1keep.keepLengths = true;
         return single(packedFile("mixed.raw", {audioData(samples(1001, 2, 5), 2), lz, audioData(samples(1000, 3, 6), 3),
                                                a3keep, a1keep, lzData(randomBytes(500, 9)),
                                                audioData(samples(2001, 4, 10), 4)}));
     },
     [](const EncodeStats& s) {
         EXPECT_EQ(s.audioBlocks[1] + s.audioBlocks[2] + s.audioBlocks[3] + s.audioBlocks[4], 5u);
         EXPECT_EQ(s.tables, 7u);
         EXPECT_EQ(s.keptTables, 3u);
     }},
    {"SolidEntriesReachBack",
     [] {
         Archive a;
         a.solid = true;
         Bytes base = randomBytes(20000, 21);
         a.entries.push_back(packedFile("first.bin", {lzData(base)}));
         // Starts with a match into the first entry, with its tables.
         Block reach = lzTokens({fullMatch(200, 20000), literal('!'), fullMatch(100, 15000)});
         reach.reuseTables = true;
         a.entries.push_back(packedFile("second.bin", {reach}));
         // New tables (and a mode change) at the start of a later entry.
         a.entries.push_back(packedFile("third.raw", {audioData(samples(3000, 2, 22), 2)}));
         Block restated = audioData(samples(500, 2, 23), 2);
         restated.reuseTables = true;
         restated.restateTables = true;
         a.entries.push_back(packedFile("fourth.raw", {restated}));
         a.entries.push_back(packedFile("fifth.bin", {lzData(Bytes(base.begin(), base.begin() + 5000))}));
         return a;
     },
     [](const EncodeStats& s) {
         EXPECT_EQ(s.trailingTables, 1u);
         EXPECT_GE(s.fullMatches, 2u);
     }},
    {"StoredAndZeroLength",
     [] {
         Archive a;
         a.entries.push_back(storedFile("stored.txt", text("stored as it is")));
         a.entries.push_back(storedFile("empty-stored.txt", {}));
         a.entries.push_back(packedFile("empty-packed.txt", {lzData({})}));
         a.entries.push_back(packedFile("packed.txt", {lzData(text("packed, packed, packed"))}));
         return a;
     },
     [](const EncodeStats&) {}},
    {"ManyEntries",
     [] {
         Archive a;
         for (int i = 0; i < 30; ++i) {
             std::string name = "entry-" + std::to_string(i) + ".txt";
             Bytes content = text("content number " + std::to_string(i) + std::string(static_cast<size_t>(i), 'x'));
             a.entries.push_back(i % 2 ? storedFile(name, content) : packedFile(name, {lzData(content)}));
         }
         return a;
     },
     [](const EncodeStats&) {}},
};

void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

class StreamPaths : public testing::TestWithParam<StreamCase> {};

TEST_P(StreamPaths, ModuleAndUnarUnpackTheWrittenContent)
{
    const StreamCase& c = GetParam();
    Archive archive = c.build();
    Written written = writeChecked(archive);
    c.expectPaths(written.stats);
    TempDir dir;
    std::string path = save(dir, std::string(c.name) + ".rar", written.bytes);
    expectModuleExtracts(path, archive, written);
}

INSTANTIATE_TEST_SUITE_P(Rar, StreamPaths, testing::ValuesIn(streamCases),
                         [](const testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

}  // namespace
