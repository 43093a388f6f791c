// Archives made by genuine RAR 2.x archivers, read from the shared fixture
// folder (never copied into the project); each behaves as its MANIFEST row
// says. Skipped when the folder is absent.

#include "tests/rar/RarTestSupport.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace rartest;

namespace {

// Extracts and lists real archives and compares the outcome with fixed tables. The parameterised
// test takes one row per run, extracts the named entry and then goes one of two ways: a refusal is
// judged by its empty result and its log text, a success by size, CRC32 and SHA-256. The listing
// test walks its own table and checks the count, the names in order and the last log line. Both
// tests ask for the manifest first and skip when it can't be found.
std::string fixture(const std::string& name)
{
    return std::string(DEMOKIT_SHARED_FIXTURES) + "/rar/" + name;
}

// Only the manifest is looked for, so an archive missing beside it does not lead to a skip.
bool haveFixtures()
{
    struct stat info {};
    return stat(fixture("MANIFEST.md").c_str(), &info) == 0;
}

// Feeds the bytes to the sha256sum tool and keeps the 64 hex digits in front of the file name it
// prints. Empty output gives an empty string, which matches no row.
std::string sha256(const Bytes& bytes)
{
    ProcessOptions options;
    options.input.assign(bytes.begin(), bytes.end());
    ProcessResult r = runProcess({"sha256sum"}, options);
    return r.out.substr(0, 64);
}

struct Row {
    const char* archive;
    const char* entry;
    // Null passes no password; the empty string is a case of its own, expected to be answered like
    // a missing one.
    const char* password;
    bool extracts;
    uint32_t size;
    uint32_t crc;
    // Read only when the row extracts, and must be set then; log is its counterpart for the rows
    // that don't.
    const char* sha;
    const char* log;  // on failure
};

// These strings must stay above the table: rows stores their c_str() pointers, and globals of one
// file are initialised in order of definition.
const std::string crcError = "CRC32 error - file couldn't be decompressed correctly!";
const std::string needsPassword = "Entry is encrypted and no password was given.";
const char* secretSha = "5f54eef9cd91775c101946d1e9133737a17ae8a6448b38ca8aedf53a49800915";

const Row rows[] = {
    {"lz20-wav.rar", "BoatModernEnglish.wav", nullptr, true, 56464, 0x82d2ed89,
     "0aeeb3c12f01d7089ca83eb321d5a54673ba0e6011231f5bc1fa10102ea3d797", nullptr},
    {"lz20-wav.rar", "LICENSE.txt", nullptr, true, 107, 0x8eaf20c4,
     "ad43c21d4e68b2dcd345bf2dfe6f40082d1a54f8ba9e61b629ad5adcefa01ff1", nullptr},
    {"enc20-compressed.rar", "SECRET.TXT", "password", true, 87, 0x967e05a2, secretSha, nullptr},
    {"enc20-compressed.rar", "SECRET.TXT", nullptr, false, 0, 0, nullptr, needsPassword.c_str()},
    {"enc20-compressed.rar", "SECRET.TXT", "passwort", false, 0, 0, nullptr, crcError.c_str()},
    {"enc20-stored.rar", "SECRET.TXT", "password", true, 87, 0x967e05a2, secretSha, nullptr},
    {"enc20-stored.rar", "secret.txt", "", false, 0, 0, nullptr, needsPassword.c_str()},
    {"subheader-v20.rar", "file.txt", nullptr, true, 4, 0x7e3265a8,
     "b5bb9d8014a0f9b1d61e21e796d78dccdf1352f23cd32812f4850b878ae4944c", nullptr},
    {"damaged-v20.rar", "void20", nullptr, false, 0, 0, nullptr, crcError.c_str()},
};

// GoogleTest finds this by argument-dependent lookup and uses it to describe a row. The password's
// text is not printed.
void PrintTo(const Row& r, std::ostream* os)
{
    *os << r.archive << " " << r.entry << (r.password ? " with a password" : "");
}

class RarFixture : public testing::TestWithParam<Row> {};

TEST_P(RarFixture, BehavesAsItsManifestRowSays)
{
    if (!haveFixtures())
        GTEST_SKIP() << "no shared RAR fixtures";
    const Row& r = GetParam();
    LogWatch log;
    Extracted e = extract(fixture(r.archive), r.entry, r.password);
    if (!r.extracts) {
        EXPECT_EQ(e.result, 0);
        EXPECT_TRUE(e.blockNull);
        EXPECT_EQ(e.size, 0u);
        EXPECT_NE(log.text().find(r.log), std::string::npos) << log.text();
        // A missing password is said as such, not as damaged data.
        if (r.log == needsPassword) {
            EXPECT_EQ(log.text().find(crcError), std::string::npos) << log.text();
        }
        return;
    }
    ASSERT_EQ(e.result, 1) << log.text();
    EXPECT_EQ(e.size, r.size);
    EXPECT_EQ(crc32Of(e.bytes), r.crc);
    EXPECT_EQ(sha256(e.bytes), r.sha);
}

INSTANTIATE_TEST_SUITE_P(Rar, RarFixture, testing::ValuesIn(rows));

TEST(RarFixtureListing, CountsAndOrder)
{
    if (!haveFixtures())
        GTEST_SKIP() << "no shared RAR fixtures";
    struct Case {
        const char* archive;
        std::vector<std::string> names;
        const char* lastLog;
    } cases[] = {
        {"lz20-wav.rar", {"BoatModernEnglish.wav", "LICENSE.txt"}, "Listed 2 file entries."},
        {"enc20-compressed.rar", {"SECRET.TXT"}, "Listed 1 file entry."},
        {"enc20-stored.rar", {"SECRET.TXT"}, "Listed 1 file entry."},
        {"subheader-v20.rar", {"file.txt"}, "Sorry, sub-headers not supported."},
        {"damaged-v20.rar", {"void20"}, "Listed 1 file entry."},
    };
    for (const Case& c : cases) {
        LogWatch log;
        Listed l = list(fixture(c.archive));
        EXPECT_EQ(l.count, static_cast<int>(c.names.size())) << c.archive;
        EXPECT_EQ(l.names, c.names) << c.archive;
        std::string text = log.text();
        // The expected line must close the log: for "- Listed 1 file entry." and its line feed, 23
        // characters, a log of 100 must have its last match at 77.
        std::string last = std::string("- ") + c.lastLog + "\n";
        EXPECT_EQ(text.rfind(last), text.size() - last.size()) << c.archive << "\n" << text;
    }
}

}  // namespace
