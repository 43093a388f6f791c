// The extraction module's archive handling: listing, name lookup, solid
// archives, and every failure with its log entry. Archives come from the
// test writer (and are checked with unar) or are laid out byte by byte where
// a case needs a header no archiver writes.

#include "rar/RarArchive.h"
#include "system/Bytes.h"
#include "tests/rar/RarTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <libdeflate.h>

using namespace demokit::internal;

using namespace rartest;

namespace {

const size_t firstHeader = 7 + 13;

// Recomputes the CRC of the header at offset after a field was changed.
void refreshHeaderCrc(Bytes& b, size_t at)
{
    size_t size = b[at + 5] | (b[at + 6] << 8);
    uint32_t crc = libdeflate_crc32(0, b.data() + at + 2, size - 2);
    b[at] = static_cast<unsigned char>(crc);
    b[at + 1] = static_cast<unsigned char>(crc >> 8);
}

// Where each block header starts, following sizes and packed sizes.
std::vector<size_t> headerOffsets(const Bytes& b)
{
    std::vector<size_t> offsets;
    for (size_t at = firstHeader; at + 11 <= b.size();) {
        offsets.push_back(at);
        size_t size = b[at + 5] | (b[at + 6] << 8);
        uint32_t packed = b[at + 7] | (b[at + 8] << 8) | (b[at + 9] << 16) | (static_cast<uint32_t>(b[at + 10]) << 24);
        at += size + ((b[at + 4] & 0x80) ? packed : 0);
    }
    return offsets;
}

void expectLogInOrder(const std::string& log, const std::vector<std::string>& texts)
{
    size_t at = 0;
    for (const std::string& t : texts) {
        size_t found = log.find("- " + t + "\n", at);
        EXPECT_NE(found, std::string::npos) << "missing \"" << t << "\" in the log:\n" << log;
        if (found != std::string::npos)
            at = found + t.size();
    }
}

Entry storedEntryOf(const std::string& name, const std::string& content)
{
    return storedFile(name, textBytes(content));
}

Entry packedEntryOf(const std::string& name, const Bytes& content)
{
    return packedFile(name, {lzData(content)});
}

TEST(RarListing, GivesEveryFileEntryInArchiveOrderWithItsFields)
{
    Archive a;
    a.entries = {storedEntryOf("one.txt", "first"), packedEntryOf("dir\\two.bin", textBytes("second second second")),
                 storedEntryOf("three.txt", "")};
    Written w = writeChecked(a);
    TempDir dir;
    std::string path = save(dir, "list.rar", w.bytes);

    LogWatch log;
    RarEntryNode* first = nullptr;
    ASSERT_EQ(rarListEntries(path.c_str(), &first), 3);
    const RarEntryNode* n = first;
    struct Want {
        const char* name;
        uint32_t size;
        uint8_t method;
    } want[] = {{"one.txt", 5, '0'}, {"dir\\two.bin", 20, '3'}, {"three.txt", 0, '0'}};
    // The compressed entry's packed size differs from its unpacked size, so
    // taking one for the other shows.
    ASSERT_NE(w.packedSizes[1], want[1].size);
    for (size_t i = 0; i < 3; ++i, n = n->next) {
        ASSERT_NE(n, nullptr);
        EXPECT_STREQ(n->name, want[i].name);
        EXPECT_EQ(n->nameSize, strlen(want[i].name));
        EXPECT_EQ(n->unpackedSize, want[i].size);
        EXPECT_EQ(n->packedSize, w.packedSizes[i]);
        EXPECT_EQ(n->method, want[i].method);
        EXPECT_EQ(n->unpackVersion, 20);
        EXPECT_EQ(n->hostSystem, 2);
        EXPECT_EQ(n->attributes, 0x20u);
        EXPECT_EQ(n->fileTime, FileHeaderFields().fileTime);
        EXPECT_EQ(n->fileCrc, crc32Of(w.contents[i]));
    }
    EXPECT_EQ(n, nullptr);
    rarFreeEntryList(first);
    // A listing that reaches the archive's end is a success: its log says
    // how many entries it found, and no error.
    std::string text = log.text();
    EXPECT_EQ(text.rfind("- Listed 3 file entries.\n"), text.size() - strlen("- Listed 3 file entries.\n")) << text;
    EXPECT_EQ(text.find("error"), std::string::npos) << text;
}

TEST(RarListing, StepsOverBlocksOfOtherTypes)
{
    // A block with packed data of its own between the entries and an end
    // block of 7 bytes after them.
    FileHeaderFields other;
    other.type = 0x7A;
    other.packedSize = 10;
    Bytes otherBlock = fileHeader(other) + Bytes(10, 0xEE);
    Bytes end = {0x3D, 0x7B, 0x7B, 0x00, 0x40, 0x07, 0x00};
    Bytes bytes = archiveOf(storedEntry("a.txt", textBytes("A")) + otherBlock + storedEntry("b.txt", textBytes("B"))
                               + end);
    TempDir dir;
    std::string path = save(dir, "blocks.rar", bytes);
    Listed l = list(path);
    EXPECT_EQ(l.count, 2);
    EXPECT_EQ(l.names, (std::vector<std::string> {"a.txt", "b.txt"}));
    EXPECT_EQ(extract(path, "b.txt").bytes, textBytes("B"));
}

TEST(RarListing, ManyEntriesAllListed)
{
    Bytes entries;
    std::vector<std::string> names;
    for (int i = 0; i < 500; ++i) {
        names.push_back("file" + std::to_string(i));
        entries = entries + storedEntry(names.back(), textBytes(std::to_string(i)));
    }
    TempDir dir;
    std::string path = save(dir, "many.rar", archiveOf(entries));
    Listed l = list(path);
    EXPECT_EQ(l.count, 500);
    EXPECT_EQ(l.names, names);
    EXPECT_EQ(extract(path, "file499").bytes, textBytes("499"));
}

// Names that differ only in letter case and in '/', '\\' and '_' are one
// name to the module: the first of them in archive order answers.
TEST(RarNames, LookupIgnoresCaseAndSeparators)
{
    Archive a;
    a.entries = {storedEntryOf("Docs\\Read_Me.txt", "first"), storedEntryOf("docs/read_me.TXT", "second"),
                 storedEntryOf("DOCS_READ\\ME.txt", "third"), storedEntryOf("other/Name.Txt", "other"),
                 packedEntryOf("plain.txt", textBytes("plain, plain"))};
    Written w = writeChecked(a);
    TempDir dir;
    std::string path = save(dir, "names.rar", w.bytes);

    struct Lookup {
        const char* name;
        const char* content;  // null: not found
    } lookups[] = {
        {"Docs\\Read_Me.txt", "first"}, {"docs/read_me.txt", "first"}, {"DOCS_READ_ME.TXT", "first"},
        {"docs\\read\\me.txt", "first"}, {"OTHER\\NAME.TXT", "other"},  {"other_name.txt", "other"},
        {"PLAIN.TXT", "plain, plain"},  {"plain", nullptr},             {"plain.txt ", nullptr},
        {"", nullptr},
    };
    for (const Lookup& l : lookups) {
        Extracted e = extract(path, l.name);
        EXPECT_EQ(e.result, l.content ? 1 : 0) << l.name;
        if (l.content)
            EXPECT_EQ(e.bytes, textBytes(l.content)) << l.name;
        else
            EXPECT_TRUE(e.blockNull && e.size == 0) << l.name;
    }
}

TEST(RarSolid, ThirdEntryUnpacksTheFirstTwoWithoutOutput)
{
    Archive a;
    a.solid = true;
    Bytes base = randomBytes(6000, 31);
    a.entries = {packedEntryOf("one.bin", base), packedEntryOf("two.bin", textBytes("two: a short text")),
                 packedEntryOf("three.bin", Bytes(base.begin() + 1000, base.begin() + 4000) + textBytes("end")),
                 packedEntryOf("four.bin", textBytes("after the wanted one"))};
    Written w = writeChecked(a);
    TempDir dir;
    std::string path = save(dir, "solid.rar", w.bytes);
    ASSERT_GE(w.stats.fullMatches, 1u);

    LogWatch log;
    Extracted e = extract(path, "three.bin");
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.bytes, w.contents[2]);
    std::string text = log.text();
    EXPECT_NE(text.find("- Extracted 3003 Bytes.\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("Extracted", text.find("Extracted") + 1), std::string::npos) << text;

    // Entries after the wanted one are never read: damage to the fourth
    // does not matter.
    size_t header = headerOffsets(w.bytes)[3];
    Bytes damaged = w.bytes;
    damaged[header + 24] = 29;
    refreshHeaderCrc(damaged, header);
    std::string damagedPath = save(dir, "solid-damaged.rar", damaged);
    EXPECT_EQ(extract(damagedPath, "three.bin").bytes, w.contents[2]);
    EXPECT_EQ(extract(damagedPath, "four.bin").result, 0);
}

// The continuation flag means "go on from the entry before": it holds only
// when an entry was decoded before in the same call. An entry that is the
// first one decoded reads its own tables whatever its flag says, instead of
// going on with what an earlier call left behind.
TEST(RarSolid, ContinuationFlagOnTheFirstEntryDecodedStartsAfresh)
{
    struct Case {
        const char* label;
        bool solid;
        std::vector<std::string> names;  // every entry carries the flag
        const char* wanted;
    };
    const Case cases[] = {
        {"the only entry", false, {"only.txt"}, "only.txt"},
        {"first entry of a solid archive", true, {"first.txt", "second.txt"}, "first.txt"},
    };
    // An earlier extraction leaves its tables and window behind.
    Archive other;
    other.entries = {packedEntryOf("other.bin", randomBytes(3000, 7))};
    TempDir dir;
    const std::string otherPath = save(dir, "other.rar", writeChecked(other).bytes);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Archive a;
        a.solid = c.solid;
        for (const std::string& name : c.names) {
            a.entries.push_back(packedEntryOf(name, textBytes(name + ": flagged as a continuation, " + name)));
            a.entries.back().extraFlags = 0x10;
        }
        const std::string path = save(dir, "flagged.rar", writeChecked(a).bytes);
        ASSERT_EQ(extract(otherPath, "other.bin").result, 1);
        Extracted e = extract(path, c.wanted);
        EXPECT_EQ(e.result, 1);
        EXPECT_EQ(e.bytes, textBytes(std::string(c.wanted) + ": flagged as a continuation, " + c.wanted));
    }
}

// A solid entry goes on with the tables of the entries before it. When the
// first entry's tables are damaged there are none: the next entry fails,
// rather than decoding with the tables an earlier call read (here the very
// ones it was coded with, from the intact archive) or with none at all.
TEST(RarSolid, EntryAfterDamagedTablesHasNoTablesToContinueWith)
{
    Archive solid;
    solid.solid = true;
    solid.entries = {packedEntryOf("first.bin", randomBytes(2000, 9))};
    std::vector<LzToken> text;
    for (unsigned char c : textBytes("coded with the first entry's tables"))
        text.push_back(literal(c));
    Block continued = lzTokens(text);
    continued.reuseTables = true;
    solid.entries.push_back(packedFile("second.bin", {continued}));
    const Written w = writeChecked(solid);
    TempDir dir;
    const std::string intact = save(dir, "solid.rar", w.bytes);

    // The first entry's data cut to one byte: its table header cannot be read.
    const size_t header = headerOffsets(w.bytes)[0];
    const size_t headerSize = w.bytes[header + 5] | (w.bytes[header + 6] << 8);
    Bytes cut(w.bytes.begin(), w.bytes.begin() + static_cast<long>(header + headerSize + 1));
    cut.insert(cut.end(), w.bytes.begin() + static_cast<long>(header + headerSize + w.packedSizes[0]), w.bytes.end());
    storeLE32(&cut[header + 7], 1);
    refreshHeaderCrc(cut, header);
    const std::string cutPath = save(dir, "cut.rar", cut);

    ASSERT_EQ(extract(intact, "second.bin").bytes, w.contents[1]);
    LogWatch log;
    Extracted e = extract(cutPath, "second.bin");
    EXPECT_EQ(e.result, 0);
    EXPECT_TRUE(e.blockNull);
    expectLogInOrder(log.text(), {"CRC32 error - file couldn't be decompressed correctly!"});
}

TEST(RarEntries, ZeroLengthEntriesGiveAnEmptyBlock)
{
    Archive a;
    a.entries = {storedEntryOf("stored-empty", ""), packedEntryOf("packed-empty", {})};
    Written w = writeChecked(a);
    TempDir dir;
    std::string path = save(dir, "empty.rar", w.bytes);
    for (const char* name : {"stored-empty", "packed-empty"}) {
        unsigned char* block = nullptr;
        uint32_t size = 7;
        EXPECT_EQ(rarExtractToMemory(&block, &size, name, path.c_str(), nullptr), 1) << name;
        EXPECT_NE(block, nullptr) << name;
        EXPECT_EQ(size, 0u) << name;
        free(block);
    }
}

// Archives that extract, some with a log entry on the way.
struct Success {
    const char* name;
    std::function<Bytes()> build;
    std::string entry;
    Bytes content;
    const char* password;
    std::vector<std::string> log;     // in order
    const char* absent;               // must not be logged
};

Bytes withExtendedTime()
{
    // An extended-time field after the name: the header is two bytes longer
    // than 32 plus the name, and its CRC covers those bytes too.
    FileHeaderFields f;
    f.flags = 0x8000 | 0x1000;
    f.name = "exttime.txt";
    f.extra = {0x00, 0x80};
    Bytes data = textBytes("data after a longer header");
    f.packedSize = f.unpackedSize = static_cast<uint32_t>(data.size());
    f.fileCrc = crc32Of(data);
    return archiveOf(fileHeader(f) + data);
}

const std::string longName = std::string(200, 'd') + "/" + std::string(99, 'n');  // 300 bytes

const Success successes[] = {
    {"AlternativeMarker",
     [] {
         Bytes b = archiveOf(storedEntry("k.txt", textBytes("kobrax")));
         std::copy_n("Kobrax!", 7, b.begin());
         return b;
     },
     "k.txt", textBytes("kobrax"), nullptr, {"Extracted 6 Bytes."}, "Not a RAR file"},
    {"HeaderCrcMismatchIsOnlyLogged",
     [] {
         Bytes b = archiveOf(storedEntry("crc.txt", textBytes("header crc")));
         b[firstHeader] ^= 0xFF;
         return b;
     },
     "crc.txt", textBytes("header crc"), nullptr, {"file header broken", "Extracted 10 Bytes."}, nullptr},
    {"LongerHeaderWithExtraFields", withExtendedTime, "exttime.txt", textBytes("data after a longer header"), nullptr,
     {"Extracted 26 Bytes."}, "file header broken"},
    {"NameLongerThan259IsCut", [] { return archiveOf(storedEntry(longName, textBytes("long"))); },
     longName.substr(0, 259), textBytes("long"), nullptr, {"Extracted 4 Bytes."}, "file header broken"},
    {"OldEncryptionUsesTheDataAsRead",
     [] {
         Bytes b = archiveOf(storedEntry("old.txt", textBytes("rar 1.5 crypt")));
         b[firstHeader + 3] |= 0x04;
         b[firstHeader + 24] = 15;
         refreshHeaderCrc(b, firstHeader);
         return b;
     },
     "old.txt", textBytes("rar 1.5 crypt"), "secret", {"Old Crypt() not supported!", "Extracted 13 Bytes."}, "secret"},
    {"PasswordIsNeverLogged", [] { return archiveOf(storedEntry("p.txt", textBytes("p"))); }, "p.txt",
     textBytes("p"), "p4ss-w0rd-in-the-log?", {"Extracted 1 Bytes."}, "p4ss-w0rd"},
};

void PrintTo(const Success& c, std::ostream* os)
{
    *os << c.name;
}

class RarSuccess : public testing::TestWithParam<Success> {};

TEST_P(RarSuccess, ExtractsWithItsLogEntries)
{
    const Success& c = GetParam();
    TempDir dir;
    std::string path = save(dir, "case.rar", c.build());
    LogWatch log;
    Extracted e = extract(path, c.entry, c.password);
    EXPECT_EQ(e.result, 1);
    EXPECT_EQ(e.bytes, c.content);
    std::string text = log.text();
    expectLogInOrder(text, c.log);
    if (c.absent) {
        EXPECT_EQ(text.find(c.absent), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Rar, RarSuccess, testing::ValuesIn(successes),
                         [](const testing::TestParamInfo<Success>& info) { return std::string(info.param.name); });

TEST(RarHeaders, LongNameIsListedCutTo259Bytes)
{
    TempDir dir;
    std::string path = save(dir, "long.rar", archiveOf(storedEntry(longName, textBytes("long"))));
    RarEntryNode* first = nullptr;
    ASSERT_EQ(rarListEntries(path.c_str(), &first), 1);
    EXPECT_EQ(std::string(first->name), longName.substr(0, 259));
    EXPECT_EQ(first->nameSize, 259);
    rarFreeEntryList(first);
}

TEST(RarHeaders, ExtraFieldsAlsoReadByUnar)
{
    Archive a;
    Entry e = packedEntryOf("exttime.bin", textBytes("packed data after an extended-time field"));
    e.extraFlags = 0x1000;
    e.extra = {0x00, 0x80};
    a.entries = {e, storedEntryOf("after.txt", "the next entry")};
    Written w = writeChecked(a);
    TempDir dir;
    std::string path = save(dir, "ext.rar", w.bytes);
    LogWatch log;
    expectModuleExtracts(path, a, w);
    EXPECT_EQ(list(path).count, 2);
    EXPECT_EQ(log.text().find("file header broken"), std::string::npos);
}

// Archives that fail: result 0, a null block, size 0, and the log says why.
struct Failure {
    const char* name;
    std::function<Bytes()> build;  // null: no archive file at all
    std::string entry;
    std::vector<std::string> log;  // in order, before the closing entry
    const char* password;
};

Bytes solidWithVersion29First()
{
    Bytes first = storedEntry("v29.txt", textBytes("new format"));
    first[24] = 29;
    refreshHeaderCrc(first, 0);
    return archiveOf(first + storedEntry("wanted.txt", textBytes("after it")), 0x08);
}

Bytes overrunArchive()
{
    // A valid entry whose header then claims fewer bytes than it unpacks to.
    Archive a;
    a.entries = {packedEntryOf("over.bin", Bytes(5000, 'o'))};
    Bytes b = writeChecked(a).bytes;
    storeLE32(&b[firstHeader + 11], 1000);
    refreshHeaderCrc(b, firstHeader);
    return b;
}

Bytes truncatedStream()
{
    // The packed data cut in half, the sizes made to fit the cut file.
    Archive a;
    a.entries = {packedEntryOf("cut.bin", randomBytes(20000, 41))};
    Bytes b = writeChecked(a).bytes;
    size_t data = firstHeader + 32 + 7;
    size_t half = (b.size() - data) / 2;
    b.resize(data + half);
    storeLE32(&b[firstHeader + 7], static_cast<uint32_t>(half));
    refreshHeaderCrc(b, firstHeader);
    return b;
}

const std::string crcError = "CRC32 error - file couldn't be decompressed correctly!";

const Failure failures[] = {
    {"MissingArchive", nullptr, "a.txt", {"Error opening file."}, nullptr},
    {"EmptyFile", [] { return Bytes(); }, "a.txt", {"Not a RAR file"}, nullptr},
    {"OldSignature", [] { return textBytes("RE~^") + Bytes(40, 0); }, "a.txt",
     {"Attention: format as OLD detected! Can't handel archive!", "Not a RAR file"}, nullptr},
    {"UnknownMarker", [] { return textBytes("PK\x03\x04zip") + Bytes(40, 0); }, "a.txt",
     {"unknown archive type (only plain RAR supported (normal and solid archives), SFX and Volumes are NOT "
      "supported!)",
      "Not a RAR file"},
     nullptr},
    {"MainHeaderShorterThan13", [] { return marker() + Bytes(12, 0); }, "a.txt", {"Not a RAR file"}, nullptr},
    {"NameNotInArchive", [] { return archiveOf(storedEntry("here.txt", textBytes("x"))); }, "there.txt", {},
     nullptr},
    {"FileCrcMismatch",
     [] {
         Bytes b = archiveOf(storedEntry("bad.txt", textBytes("content")));
         b.back() ^= 1;
         return b;
     },
     "bad.txt", {crcError}, nullptr},
    {"UnpackVersion29",
     [] {
         Bytes b = archiveOf(storedEntry("v29.txt", textBytes("new format")));
         b[firstHeader + 24] = 29;
         refreshHeaderCrc(b, firstHeader);
         return b;
     },
     "v29.txt", {"unknown compression method"}, nullptr},
    {"UnpackVersion29BeforeTheWantedSolidEntry", solidWithVersion29First, "wanted.txt",
     {"unknown compression method"}, nullptr},
    {"SubHeaderBeforeTheWantedEntry",
     [] {
         FileHeaderFields sub;
         sub.type = 0x77;
         sub.packedSize = 4;
         return archiveOf(fileHeader(sub) + Bytes(4, 0) + storedEntry("after.txt", textBytes("after")));
     },
     "after.txt", {"Sorry, sub-headers not supported."}, nullptr},
    {"HeaderTooShortForItsName",
     [] {
         Bytes b = archiveOf(storedEntry("name.txt", textBytes("n")));
         b[firstHeader + 5] = 32 + 4;
         return b;
     },
     "name.txt", {"file header broken"}, nullptr},
    {"UnpackedSizeBeyondThePackedData",
     [] {
         Bytes b = archiveOf(storedEntry("huge.bin", textBytes("tiny")));
         storeLE32(&b[firstHeader + 11], 0xFFFFFFF0u);
         refreshHeaderCrc(b, firstHeader);
         return b;
     },
     "huge.bin", {"Entry sizes don't fit the archive."}, nullptr},
    {"PackedSizeBeyondTheFile",
     [] {
         Archive a;
         a.entries = {packedEntryOf("past.bin", textBytes("packed beyond the end of the file, beyond"))};
         Bytes b = writeChecked(a).bytes;
         storeLE32(&b[firstHeader + 7], 0x7FFFFFF0u);
         storeLE32(&b[firstHeader + 11], 0x7FFFFFF0u);
         refreshHeaderCrc(b, firstHeader);
         return b;
     },
     "past.bin", {"Entry sizes don't fit the archive."}, nullptr},
    {"Overrun", overrunArchive, "over.bin", {"Fatal! Buffer overrun during decompression!", crcError}, nullptr},
    {"TruncatedStream", truncatedStream, "cut.bin", {crcError}, nullptr},
    {"NameLongerThanItsBuffer", [] { return archiveOf(storedEntry("n", textBytes("n"))); }, std::string(260, 'n'),
     {"Entry name, archive path or password too long."}, nullptr},
    {"PasswordLongerThanItsBuffer", [] { return archiveOf(storedEntry("n", textBytes("n"))); }, "n",
     {"Entry name, archive path or password too long."},
     "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "0123456789012345678901234567890123456789012345678901234567890123456789012345678901234567890123456789"
     "01234567890123456789012345678901234567890123456789012345"},
};

void PrintTo(const Failure& c, std::ostream* os)
{
    *os << c.name;
}

class RarFailure : public testing::TestWithParam<Failure> {};

TEST_P(RarFailure, GivesNullAndSizeZeroWithItsLogEntry)
{
    const Failure& c = GetParam();
    TempDir dir;
    std::string path = c.build ? save(dir, "case.rar", c.build()) : dir.file("missing.rar");
    LogWatch log;
    Extracted e = extract(path, c.entry, c.password);
    EXPECT_EQ(e.result, 0);
    EXPECT_TRUE(e.blockNull);
    EXPECT_EQ(e.size, 0u);
    std::string text = log.text();
    expectLogInOrder(text, c.log);
    // Texts too long for the module's buffers are refused before the
    // extraction starts, so no closing entry names them.
    bool textsFit = c.entry.size() <= 259 && (!c.password || strlen(c.password) <= 255);
    if (textsFit)
        expectLogInOrder(text, {"Couldn't extract \"" + c.entry + "\"."});
    EXPECT_EQ(text.find("Extracted"), std::string::npos) << text;
    if (c.password) {
        EXPECT_EQ(text.find(c.password), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Rar, RarFailure, testing::ValuesIn(failures),
                         [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST(RarFailure, ArchivePathLongerThanItsBuffer)
{
    TempDir dir;
    std::string path = dir.path();
    while (path.size() < 250)
        path += "/deeper";
    path = dir.write(path.substr(dir.path().size() + 1) + "/archive.rar", archiveOf(storedEntry("n", textBytes("n"))));
    ASSERT_GT(path.size(), 255u);
    LogWatch log;
    Extracted e = extract(path, "n");
    EXPECT_EQ(e.result, 0);
    EXPECT_TRUE(e.blockNull);
    RarEntryNode* first = nullptr;
    EXPECT_EQ(rarListEntries(path.c_str(), &first), 0);
    EXPECT_EQ(first, nullptr);
    expectLogInOrder(log.text(), {"Entry name, archive path or password too long.", "Archive path too long."});
}

TEST(RarListing, FailuresAndEndings)
{
    TempDir dir;
    struct Case {
        const char* name;
        Bytes bytes;
        int count;
        std::vector<std::string> log;
    } cases[] = {
        {"not-rar", textBytes("just some text, long enough for a marker"), 0,
         {"unknown archive type (only plain RAR supported (normal and solid archives), SFX and Volumes are NOT "
          "supported!)",
          "Not a RAR file"}},
        {"no-entries", archiveOf({}), 0, {"Listed 0 file entries."}},
        {"sub-header",
         [] {
             FileHeaderFields sub;
             sub.type = 0x77;
             return archiveOf(storedEntry("before.txt", textBytes("b")) + fileHeader(sub)
                                 + storedEntry("after.txt", textBytes("a")));
         }(),
         1, {"Sorry, sub-headers not supported."}},
        {"truncated-header", archiveOf(Bytes(20, 0x74)), 0, {"Couldn't read next filename from archive (I/O error)."}},
        // An entry whose block ends inside its 7-byte base, or one whose
        // packed data the file lacks, is no clean end either.
        {"cut-after-an-entry", archiveOf(storedEntry("a.txt", textBytes("a"))) + Bytes(3, 0), 1,
         {"Couldn't read next filename from archive (I/O error)."}},
        {"data-beyond-the-end",
         [] {
             Bytes b = archiveOf(storedEntry("a.txt", textBytes("abcdef")));
             b.resize(b.size() - 2);
             return b;
         }(),
         1, {"Couldn't read next filename from archive (I/O error)."}},
    };
    for (const Case& c : cases) {
        std::string path = save(dir, std::string(c.name) + ".rar", c.bytes);
        LogWatch log;
        RarEntryNode* first = nullptr;
        EXPECT_EQ(rarListEntries(path.c_str(), &first), c.count) << c.name;
        EXPECT_EQ(first != nullptr, c.count > 0) << c.name;
        rarFreeEntryList(first);
        expectLogInOrder(log.text(), c.log);
    }
    LogWatch log;
    RarEntryNode* first = nullptr;
    EXPECT_EQ(rarListEntries(dir.file("missing.rar").c_str(), &first), 0);
    expectLogInOrder(log.text(), {"Error opening file."});
}

// Archive paths take '\\' for '/' like every other name of the system.
TEST(RarPaths, ArchivePathsWithBackslashes)
{
    TempDir dir;
    const std::string path = save(dir, "sub/inner/a.rar", archiveOf(storedEntry("a.txt", textBytes("in a"))));
    std::string backslashed = path;
    std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
    const ScopedCurrentDir here(dir.path());
    for (const std::string& name : {std::string("sub\\inner\\a.rar"), backslashed}) {
        SCOPED_TRACE(name);
        Listed l = list(name);
        EXPECT_EQ(l.count, 1);
        EXPECT_EQ(l.names, std::vector<std::string> {"a.txt"});
        Extracted e = extract(name, "a.txt");
        EXPECT_EQ(e.result, 1);
        EXPECT_EQ(e.bytes, textBytes("in a"));
    }
}

// Only a regular file is opened as an archive, and a FIFO with no writer
// must not hold the call up: both entry points fail at once.
TEST(RarPaths, ArchiveThatIsNoRegularFileCannotBeOpened)
{
    TempDir dir;
    save(dir, "folder.rar/inside.rar", archiveOf(storedEntry("a.txt", textBytes("a"))));
    std::vector<const char*> names = {"folder.rar"};
#ifndef _WIN32
    // Windows has no FIFOs.
    ASSERT_TRUE(makeFifo(dir.file("fifo.rar")));
    names.push_back("fifo.rar");
#endif
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        LogWatch log;
        RarEntryNode* first = nullptr;
        EXPECT_EQ(rarListEntries(path.c_str(), &first), 0);
        EXPECT_EQ(first, nullptr);
        Extracted e = extract(path, "a.txt");
        EXPECT_EQ(e.result, 0);
        EXPECT_TRUE(e.blockNull);
        EXPECT_EQ(e.size, 0u);
        expectLogInOrder(log.text(), {"Error opening file.", "Error opening file.", "Couldn't extract \"a.txt\"."});
    }
}

// Bits written most significant first, then padded with zero bits.
Bytes bits(const std::string& text)
{
    Bytes b;
    int n = 0;
    for (char c : text) {
        if (c != '0' && c != '1')
            continue;
        if (n % 8 == 0)
            b.push_back(0);
        if (c == '1')
            b.back() |= static_cast<unsigned char>(0x80 >> (n % 8));
        ++n;
    }
    return b;
}

// Extracts the one entry of an archive whose packed data is stream, coded
// with method; damaged data must end in a failure with no block.
Extracted extractDamaged(const TempDir& dir, const Bytes& stream, char method, uint32_t unpackedSize)
{
    FileHeaderFields f;
    f.name = "damaged.bin";
    f.method = method;
    f.packedSize = static_cast<uint32_t>(stream.size());
    f.unpackedSize = unpackedSize;
    const std::string path = save(dir, "damaged.rar", archiveOf(fileHeader(f) + stream));
    Extracted e = extract(path, "damaged.bin");
    EXPECT_EQ(e.result, 0);
    EXPECT_TRUE(e.blockNull);
    return e;
}

// Damaged data ends in time bounded by its size. Here the tables give
// symbol 256 (repeat the last match) the all-zero code while no match has
// been made yet: each symbol then copies nothing, so only the end of the
// data ends the entry. Re-reading stale buffer bytes once the data is used
// up would go on for ever.
TEST(RarDamage, ZeroLengthRepeatsEndWithTheData)
{
    std::string codeLengthCode = "0000" "0001";  // symbols 0 and 1
    for (int i = 2; i < 18; ++i)
        codeLengthCode += "0000";
    codeLengthCode += "0001";                    // symbol 18; so 1 is "0", 18 is "1"
    std::string lengths = "1 1111111"            // 138 zeros
                          "1 1101011"            // 118 zeros: up to symbol 256
                          "0 0"                  // 256 and 257 get one bit each
                          "1 1101001";           // 116 zeros: the rest of the 374
    Bytes stream = bits("00" + codeLengthCode + lengths) + Bytes(20000, 0);
    TempDir dir;
    LogWatch log;
    // Without the end-of-data check this never returns; the test's time
    // limit turns that into a failure.
    extractDamaged(dir, stream, '3', 1000);
    expectLogInOrder(log.text(), {crcError});
}

TEST(RarDamage, LengthRepeatAtTheStartOfATable)
{
    // An LZ header, a code-length code in which symbols 0 and 16 have one
    // bit each, then symbol 16 first.
    std::string lengths = "0001";                    // symbol 0: length 1
    for (int i = 1; i < 16; ++i)
        lengths += "0000";
    lengths += "0001" "0000" "0000";                 // symbol 16: length 1
    Bytes stream = bits("00" + lengths + "1 11" + std::string(400, '0')) + Bytes(64, 0);
    TempDir dir;
    LogWatch log;
    extractDamaged(dir, stream, '3', 100);
    expectLogInOrder(log.text(), {crcError});
}

TEST(RarDamage, NoiseAsPackedDataFailsCleanly)
{
    TempDir dir;
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        extractDamaged(dir, randomBytes(3000 + seed * 97, seed), '5', 200000);
    }
}

}  // namespace
