/*
 * Runs archives through the module and through lsar and unar, and compares both results with what
 * the test writer says they hold. A static initialiser redirects the log's cache directory before
 * the test bodies run, and the log helpers read from that same directory. Archives pass from
 * writeChecked, which has the outside tools confirm them, to expectModuleExtracts, which unpacks
 * them by name through extract. Mismatches are recorded as gtest failures rather than returned.
 */
#include "tests/rar/RarTestSupport.h"

#include "rar/RarArchive.h"
#include "rar/RarLog.h"
#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

using namespace demokit::internal;

namespace rartest {

namespace {

// Created before main, removed at exit.
std::unique_ptr<TempDir> cacheHome = [] {
    std::unique_ptr<TempDir> dir(new TempDir);
    const std::string entry = cacheEnvironment(dir->path());
    // Splits at the first '=' only, so a path that itself contains one stays whole:
    // "XDG_CACHE_HOME=/tmp/a=b" gives the value "/tmp/a=b".
    const size_t equals = entry.find('=');
    setEnvironment(entry.substr(0, equals), entry.substr(equals + 1).c_str());
    return dir;
}();

std::string peerName(std::string name)
{
    for (char& c : name)
        if (c == '\\')
            c = '/';
    return name;
}

}  // namespace

Extracted extract(const std::string& archivePath, const std::string& name, const char* password)
{
    Extracted e;
    // Not null beforehand, so that a failure visibly stores null.
    unsigned char* block = reinterpret_cast<unsigned char*>(&e);
    e.result = rarExtractToMemory(&block, &e.size, name.c_str(), archivePath.c_str(), password);
    e.blockNull = block == nullptr;
    // Only a result of 1 lets the block be read and freed; after a failure it may still point at
    // e, which free must not get.
    if (e.result == 1 && block) {
        e.bytes.assign(block, block + e.size);
        free(block);
    }
    return e;
}

Listed list(const std::string& archivePath)
{
    Listed l;
    RarEntryNode* first = nullptr;
    l.count = rarListEntries(archivePath.c_str(), &first);
    for (const RarEntryNode* n = first; n; n = n->next)
        l.names.push_back(n->name);
    // The names are std::string copies by now, so the nodes can go.
    rarFreeEntryList(first);
    return l;
}

std::string cacheEnvironment(const std::string& cache)
{
#ifdef _WIN32
    return "LOCALAPPDATA=" + std::filesystem::absolute(cache).string();
#else
    return "XDG_CACHE_HOME=" + cache;
#endif
}

std::string rarLogFile()
{
    return cacheHome->path() + "/demokit/rar.log";
}

LogWatch::LogWatch()
{
    rarLogStart();
    // Measured after rarLogStart, so what that call has already written stays out of text().
    start = readFileBytes(rarLogFile()).size();
}

std::string LogWatch::text() const
{
    std::string all = readFileBytes(rarLogFile());
    // A log no longer than the starting size gives an empty string; substr would throw for a start
    // past the end.
    return all.size() > start ? all.substr(start) : std::string();
}

std::string save(const TempDir& dir, const std::string& name, const Bytes& bytes)
{
    return dir.write(name, bytes);
}

namespace {

void expectPeerAgrees(const std::string& archivePath, const Archive& archive, const Written& written)
{
    ProcessResult listed = runProcess({"lsar", archivePath});
    // ASSERT leaves only this helper; writeChecked still returns the archive to its caller.
    ASSERT_EQ(listed.exitStatus, 0) << listed.err;
    std::string expected = archivePath + ": RAR\n";
    for (const Entry& e : archive.entries)
        expected += peerName(e.name) + "\n";
    EXPECT_EQ(listed.out, expected);

    ProcessResult tested = runProcess({"lsar", "-t", archivePath});
    EXPECT_EQ(tested.exitStatus, 0) << tested.out;
    EXPECT_NE(tested.out.find(std::to_string(archive.entries.size()) + " passed, 0 failed."), std::string::npos)
        << tested.out;

    for (size_t i = 0; i < archive.entries.size(); ++i) {
        // Selects the entry by zero-based index, so this check does not depend on names.
        ProcessResult unpacked = runProcess({"unar", "-q", "-o", "-", "-i", archivePath, std::to_string(i)});
        EXPECT_EQ(unpacked.exitStatus, 0);
        const Bytes& want = written.contents[i];
        // Compared inside EXPECT_TRUE so that a failure prints the sizes instead of dumping both
        // byte vectors.
        EXPECT_TRUE(Bytes(unpacked.out.begin(), unpacked.out.end()) == want)
            << "unar differs on entry " << i << " (" << archive.entries[i].name << "): " << unpacked.out.size()
            << " bytes instead of " << want.size();
    }
}

}  // namespace

Written writeChecked(const Archive& archive)
{
    Written written = writeArchive(archive);
    TempDir scratch;
    expectPeerAgrees(save(scratch, "peer.rar", written.bytes), archive, written);
    return written;
}

void expectModuleExtracts(const std::string& archivePath, const Archive& archive, const Written& written)
{
    for (size_t i = 0; i < archive.entries.size(); ++i) {
        Extracted e = extract(archivePath, archive.entries[i].name);
        EXPECT_EQ(e.result, 1) << archive.entries[i].name;
        EXPECT_TRUE(e.bytes == written.contents[i]) << "entry " << i << " (" << archive.entries[i].name << "): "
                                                     << e.bytes.size() << " bytes instead of "
                                                     << written.contents[i].size();
    }
}

}  // namespace rartest
