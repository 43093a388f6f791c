// Reading one 64 MB entry out of an archive. ZIP: openFile through the ZIP
// source against libdeflate and zlib inflating the same deflate stream from
// memory, each into a fresh block with the CRC-32 checked, as a reader that
// hands out the entry must, on two texts: words of a small vocabulary and
// words drawn by Zipf's law from a large one (the RAR cases' two texts).
// The peers take the allocator's block as it comes; ours also asks for huge
// pages for it (system/SystemFile.h, adviseLargeBlock), as any program
// reading large entries through it gets.
// RAR 2.x: the extraction module in this process, and our small extractor as
// a whole process, against Debian's unar as a whole process on the same
// archive, for text-like and audio-like data: text coded word by word and
// text coded by the writer's greedy matcher (short matches), 16-bit stereo
// and 8-bit four-channel samples. The archives are made at bench time in a
// scratch directory: the ZIP with zlib, the RAR archives with the tests' RAR
// writer.

#include "bench/BenchCase.h"
#include "files/FileSystem.h"
#include "files/ZipFileSystem.h"
#include "rar/RarArchive.h"
#include "tests/rar/RarTestEncoder.h"
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <set>
#include <string_view>
#include <unordered_map>
#include <zlib.h>

using namespace demokit::internal;

namespace {

const size_t entrySize = 64u << 20;
const double entryMegabytes = entrySize / 1e6;

TempDir& scratch()
{
    static TempDir dir;
    return dir;
}

// entrySize bytes of words from nextWord in sentences and lines: a capital
// after each full stop; of the words, sentencePercent end a sentence and the
// next (commaPercent - sentencePercent) percent take a comma; lines break
// after 72 columns.
template <typename NextWord>
Bytes prose(Random& random, uint32_t sentencePercent, uint32_t commaPercent, NextWord nextWord)
{
    Bytes text;
    text.reserve(entrySize + 64);
    size_t lineStart = 0;
    bool sentenceStart = true;
    while (text.size() < entrySize) {
        std::string word = nextWord();
        if (sentenceStart)
            word[0] = static_cast<char>(word[0] - 'a' + 'A');
        text.insert(text.end(), word.begin(), word.end());
        const uint32_t r = random.next() % 100;
        sentenceStart = r < sentencePercent;
        if (sentenceStart)
            text.push_back('.');
        else if (r < commaPercent)
            text.push_back(',');
        if (text.size() - lineStart > 72) {
            text.push_back('\n');
            lineStart = text.size();
        } else {
            text.push_back(' ');
        }
    }
    text.resize(entrySize);
    return text;
}

// Words of a made-up language with a skewed frequency, in sentences and
// lines: compresses about as well as prose.
Bytes textLike()
{
    Random random(5);
    std::vector<std::string> words(4000);
    for (std::string& word : words) {
        const int length = 2 + static_cast<int>(random.next() % 9);
        for (int i = 0; i < length; ++i)
            word += static_cast<char>('a' + random.next() % 26);
    }
    return prose(random, 8, 14, [&] {
        const double u = (random.next() & 0xFFFFFF) / double(0x1000000);
        return words[static_cast<size_t>(words.size() * u * u * u)];
    });
}

// 16-bit stereo samples at 44.1 kHz, little-endian, as in a WAV file: two
// chords with a slow vibrato and a little noise.
Bytes audioLike()
{
    Random random(9);
    Bytes samples(entrySize);
    const double step = 2 * M_PI / 44100;
    for (size_t i = 0; i + 4 <= entrySize; i += 4) {
        const double t = static_cast<double>(i / 4) * step;
        const double vibrato = 1 + 0.003 * std::sin(t * 5);
        const double left = 6000 * std::sin(t * 220 * vibrato) + 3000 * std::sin(t * 330 * vibrato)
                          + 1500 * std::sin(t * 441);
        const double right = 5000 * std::sin(t * 277 * vibrato) + 3500 * std::sin(t * 415)
                           + 1200 * std::sin(t * 554 * vibrato);
        const int noise = static_cast<int>(random.next() % 65) - 32;
        const int16_t l = static_cast<int16_t>(left + noise);
        const int16_t r = static_cast<int16_t>(right - noise);
        samples[i] = static_cast<unsigned char>(l);
        samples[i + 1] = static_cast<unsigned char>(l >> 8);
        samples[i + 2] = static_cast<unsigned char>(r);
        samples[i + 3] = static_cast<unsigned char>(r >> 8);
    }
    return samples;
}

// Prose-like text whose words come from a vocabulary of a million with
// Zipf's law (the word of rank r is met in proportion to 1 / r), frequent
// words short and rare ones longer, as in natural language. The writer's
// greedy matcher codes it into short matches (about 4.5 bytes) and
// literals: some 290,000 symbols per megabyte.
Bytes zipfText()
{
    Random random(17);
    std::vector<std::string> words(1000000);
    std::vector<double> cumulative(words.size());
    double total = 0;
    for (size_t r = 0; r < words.size(); ++r) {
        const int length = 1 + static_cast<int>(std::log2(r + 2.0) * 0.3) + static_cast<int>(random.next() % 4);
        for (int i = 0; i < length; ++i)
            words[r] += static_cast<char>('a' + random.next() % 26);
        total += 1.0 / static_cast<double>(r + 1);
        cumulative[r] = total;
    }
    return prose(random, 7, 12, [&] {
        const double u = random.next() / 4294967296.0 * total;
        const size_t rank = static_cast<size_t>(std::upper_bound(cumulative.begin(), cumulative.end(), u)
                                                - cumulative.begin());
        return words[std::min(rank, words.size() - 1)];
    });
}

// 8-bit samples of four channels at 44.1 kHz (unsigned, as in a WAV file),
// one voice and a little noise on each.
Bytes quadAudio()
{
    Random random(23);
    Bytes samples(entrySize);
    const double step = 2 * M_PI / 44100;
    const double pitch[4] = {196, 247, 294, 370};
    for (size_t i = 0; i + 4 <= entrySize; i += 4) {
        const double t = static_cast<double>(i / 4) * step;
        for (int c = 0; c < 4; ++c) {
            const double vibrato = 1 + 0.004 * std::sin(t * (4 + c));
            const double voice = 60 * std::sin(t * pitch[c] * vibrato) + 25 * std::sin(t * pitch[c] * 2.01)
                               + 10 * std::sin(t * pitch[c] * 3.02 * vibrato);
            const int noise = static_cast<int>(random.next() % 7) - 3;
            samples[i + c] = static_cast<unsigned char>(128 + static_cast<int>(voice) + noise);
        }
    }
    return samples;
}

// Pieces of 4 MB, each a block with its own tables, as archivers start new
// tables along a long entry: the matcher's chains then stay small.
std::vector<rartest::Block> greedyBlocks(const Bytes& data)
{
    std::vector<rartest::Block> blocks;
    const size_t piece = 4u << 20;
    for (size_t at = 0; at < data.size(); at += piece) {
        const size_t end = std::min(at + piece, data.size());
        blocks.push_back(rartest::lzData(Bytes(data.begin() + static_cast<long>(at),
                                               data.begin() + static_cast<long>(end))));
    }
    return blocks;
}

// A raw deflate stream (no zlib header or trailer), as ZIP stores it.
Bytes deflateRaw(const Bytes& data)
{
    z_stream stream = {};
    deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    Bytes packed(deflateBound(&stream, data.size()));
    stream.next_in = const_cast<unsigned char*>(data.data());
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = packed.data();
    stream.avail_out = static_cast<uInt>(packed.size());
    deflate(&stream, Z_FINISH);
    packed.resize(stream.total_out);
    deflateEnd(&stream);
    return packed;
}

// A one-entry archive around the stream: local header, data, central
// directory, end record.
Bytes zipArchive(const std::string& name, const Bytes& data, const Bytes& packed)
{
    const uint32_t crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
    const auto commonFields = [&](Bytes& b) {
        appendLE16(b, 20);  // version needed
        appendLE16(b, 0);   // flags
        appendLE16(b, 8);   // deflated
        appendLE32(b, 0);   // time and date
        appendLE32(b, crc);
        appendLE32(b, static_cast<uint32_t>(packed.size()));
        appendLE32(b, static_cast<uint32_t>(data.size()));
        appendLE16(b, static_cast<unsigned>(name.size()));
        appendLE16(b, 0);   // extra field
    };
    Bytes zip;
    appendLE32(zip, 0x04034B50);
    commonFields(zip);
    zip.insert(zip.end(), name.begin(), name.end());
    zip.insert(zip.end(), packed.begin(), packed.end());
    const uint32_t directory = static_cast<uint32_t>(zip.size());
    appendLE32(zip, 0x02014B50);
    appendLE16(zip, 20);  // made by
    commonFields(zip);
    appendLE16(zip, 0);   // comment
    appendLE16(zip, 0);   // disk
    appendLE16(zip, 0);   // internal attributes
    appendLE32(zip, 0);   // external attributes
    appendLE32(zip, 0);   // local header offset
    zip.insert(zip.end(), name.begin(), name.end());
    const uint32_t directorySize = static_cast<uint32_t>(zip.size()) - directory;
    appendLE32(zip, 0x06054B50);
    appendLE16(zip, 0);
    appendLE16(zip, 0);
    appendLE16(zip, 1);
    appendLE16(zip, 1);
    appendLE32(zip, directorySize);
    appendLE32(zip, directory);
    appendLE16(zip, 0);
    return zip;
}

struct ZipInput {
    Bytes data;
    Bytes packed;
    std::string archive;
};

void addZipCase(const std::string& kind, double zlibTarget, std::function<Bytes()> make)
{
    const std::string name = "ZIP 64 MB " + kind;
    std::string entry = kind + ".txt";
    std::replace(entry.begin(), entry.end(), ' ', '-');
    const Work work{"MB", entryMegabytes};
    auto input = lazy<ZipInput>([=] {
        ZipInput in;
        in.data = make();
        in.packed = deflateRaw(in.data);
        in.archive = scratch().write(entry + ".zip", zipArchive(entry, in.data, in.packed));
        return in;
    });
    addSide(name, "ours", work, 0, [input, entry](benchmark::State& state) {
        const ZipInput& in = input->get();
        // Once per case: sources stay registered.
        static std::set<std::string> added;
        if (added.insert(entry).second && !addZipSource(in.archive.c_str()))
            added.erase(entry);
        std::unique_ptr<FileData> first(openFile(entry.c_str()));
        if (!require(state, added.count(entry) && first && first->getLength() == static_cast<int>(entrySize)
                                && memcmp(first->getPtr(0), in.data.data(), entrySize) == 0,
                     "openFile did not give the entry"))
            return;
        first.reset();
        timeEach(state, [&] {
            std::unique_ptr<FileData> file(openFile(entry.c_str()));
            return file != nullptr;
        }, "openFile failed");
    });
    addSide(name, "libdeflate direct", work, 0.9, [input](benchmark::State& state) {
        const ZipInput& in = input->get();
        const uint32_t crc = libdeflate_crc32(0, in.data.data(), entrySize);
        libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
        timeEach(state, [&] {
            unsigned char* out = static_cast<unsigned char*>(malloc(entrySize));
            const bool ok = out && inflater
                         && libdeflate_deflate_decompress(inflater, in.packed.data(), in.packed.size(), out, entrySize,
                                                          nullptr) == LIBDEFLATE_SUCCESS
                         && libdeflate_crc32(0, out, entrySize) == crc;
            benchmark::DoNotOptimize(out);
            free(out);
            return ok;
        }, "libdeflate failed");
        libdeflate_free_decompressor(inflater);
    });
    addSide(name, "zlib raw inflate", work, zlibTarget, [input](benchmark::State& state) {
        const ZipInput& in = input->get();
        const uLong crc = crc32(0, in.data.data(), static_cast<uInt>(entrySize));
        timeEach(state, [&] {
            unsigned char* out = static_cast<unsigned char*>(malloc(entrySize));
            z_stream stream = {};
            stream.next_in = const_cast<unsigned char*>(in.packed.data());
            stream.avail_in = static_cast<uInt>(in.packed.size());
            stream.next_out = out;
            stream.avail_out = static_cast<uInt>(entrySize);
            const bool ok = out && inflateInit2(&stream, -MAX_WBITS) == Z_OK
                         && inflate(&stream, Z_FINISH) == Z_STREAM_END && stream.total_out == entrySize
                         && crc32(0, out, static_cast<uInt>(entrySize)) == crc;
            inflateEnd(&stream);
            benchmark::DoNotOptimize(out);
            free(out);
            return ok;
        }, "inflate failed");
    });
}

// A child run to the end; its output is dropped.
bool runs(const std::vector<std::string>& argv)
{
    return runProcess(argv).exitStatus == 0;
}

// A process side: the iteration time is the child's processor time, the
// wall-clock time goes beside it.
void timeProcess(benchmark::State& state, const std::vector<std::string>& argv)
{
    double wall = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ProcessResult result = runProcess(argv);
        if (result.exitStatus != 0) {
            state.SkipWithError(("failed: " + argv[0]).c_str());
            return;
        }
        state.SetIterationTime(result.cpuSeconds);
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["wall"] = benchmark::Counter(wall, benchmark::Counter::kAvgIterations);
}

bool fileHolds(const std::string& path, const Bytes& data)
{
    const std::string bytes = readFileBytes(path);
    return bytes.size() == data.size() && memcmp(bytes.data(), data.data(), data.size()) == 0;
}

// Text coded word by word: a word with the separator after it that was met
// within the window becomes a match to its last place, any other word goes
// as literals. The writer's own greedy matcher needs over a minute for 64 MB;
// this gives a stream of the same make (mostly short matches at all
// distances, literals between them) in a second.
rartest::Block wordMatches(const Bytes& text)
{
    std::unordered_map<std::string_view, size_t> last;
    std::vector<rartest::LzToken> tokens;
    for (size_t i = 0; i < text.size();) {
        size_t end = i;
        while (end < text.size() && text[end] != ' ' && text[end] != '\n')
            ++end;
        end = std::min(end + 1, text.size());
        const std::string_view word(reinterpret_cast<const char*>(&text[i]), end - i);
        const auto seen = last.find(word);
        const uint32_t length = static_cast<uint32_t>(end - i);
        const size_t distance = seen == last.end() ? 0 : i - seen->second;
        const uint32_t shortest = 3 + (distance >= 0x2000) + (distance >= 0x40000);
        if (distance > 0 && distance < 0x100000 && length >= shortest) {
            tokens.push_back(rartest::match(length, static_cast<uint32_t>(distance)));
        } else {
            for (size_t k = i; k < end; ++k)
                tokens.push_back(rartest::literal(text[k]));
        }
        last[word] = i;
        i = end;
    }
    return rartest::lzTokens(tokens);
}

struct RarInput {
    Bytes data;
    std::string archive;
};

void addRarCase(const std::string& kind, double target,
                std::function<std::vector<rartest::Block>(const Bytes&)> blocks, std::function<Bytes()> make)
{
    const std::string name = "RAR 64 MB " + kind;
    std::string entry = kind + ".bin";
    std::replace(entry.begin(), entry.end(), ' ', '-');
    const Work work{"MB", entryMegabytes};
    auto input = lazy<RarInput>([=] {
        rartest::Archive archive;
        rartest::Entry e;
        e.name = entry;
        e.blocks = blocks(make());
        archive.entries.push_back(e);
        rartest::Written written = rartest::writeArchive(archive);
        return RarInput{written.contents[0], scratch().write(entry + ".rar", written.bytes)};
    });
    const std::string outDir = scratch().file("out-" + entry);
    const std::string ourOut = scratch().file("ours-" + entry);

    // The bytes are compared once, before the timing, as for the process
    // sides; each timed extraction still checks the entry's CRC-32.
    addSide(name, "ours", work, 0, [=](benchmark::State& state) {
        const RarInput& in = input->get();
        const auto extract = [&](bool compare) {
            unsigned char* block = nullptr;
            uint32_t size = 0;
            const int ok = rarExtractToMemory(&block, &size, entry.c_str(), in.archive.c_str(), "");
            const bool same = ok && size == in.data.size()
                           && (!compare || memcmp(block, in.data.data(), size) == 0);
            free(block);
            return same;
        };
        if (!require(state, extract(true), "our extraction failed or differs"))
            return;
        timeEach(state, [&] { return extract(false); }, "our extraction failed");
    });
    const Work processWork{"MB", entryMegabytes, Clock::manual};
    // The whole process also writes the entry to a file; it is held to
    // keeping up with unar rather than to the decoder's own targets.
    addSide(name, "ours (process)", processWork, 1.0, [=](benchmark::State& state) {
        const RarInput& in = input->get();
        const std::vector<std::string> argv{DEMOKIT_BENCH_RAR_EXTRACT, in.archive, entry, ourOut};
        if (!require(state, runs(argv) && fileHolds(ourOut, in.data),
                     "our extractor failed or differs"))
            return;
        timeProcess(state, argv);
    });
    addSide(name, "unar (process)", processWork, target, [=](benchmark::State& state) {
        const RarInput& in = input->get();
        const std::vector<std::string> argv{"unar", "-q", "-f", "-D", "-o", outDir, in.archive};
        if (!require(state, runs(argv) && fileHolds(outDir + "/" + entry, in.data),
                     "unar failed or differs"))
            return;
        timeProcess(state, argv);
    });
}

void registerCases()
{
    // Each text is made once for both archive kinds.
    const auto shared = [](Bytes (*make)()) {
        auto made = lazy<Bytes>(make);
        return [made] { return made->get(); };
    };
    const auto text = shared(textLike);
    const auto zipf = shared(zipfText);
    // On the Zipf text, whose words are far less often repeated, libdeflate
    // itself is only about 1.5 times zlib, so the row holds ours to
    // libdeflate alone.
    addZipCase("text", 1.8, text);
    addZipCase("Zipf text", 0, zipf);
    const auto oneBlock = [](std::function<rartest::Block(const Bytes&)> code) {
        return [code](const Bytes& data) { return std::vector<rartest::Block>{code(data)}; };
    };
    const auto fourChannels = [](const Bytes& samples) { return rartest::audioData(samples, 4); };
    addRarCase("text", 3.0, oneBlock(wordMatches), text);
    addRarCase("audio", 2.0, oneBlock(fourChannels), audioLike);
    addRarCase("Zipf text", 3.0, greedyBlocks, zipf);
    addRarCase("4-channel audio", 2.0, oneBlock(fourChannels), quadAudio);
}

} // namespace

int main(int argc, char** argv)
{
    registerCases();
    return runBenchmarks(argc, argv);
}
