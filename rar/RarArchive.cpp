#include "rar/RarArchive.h"

#include "rar/RarCrypt.h"
#include "rar/RarLog.h"
#include "rar/RarUnpack.h"
#include "system/Bytes.h"
#include "system/DecodeLimit.h"
#include "system/SystemFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <new>

using namespace demokit::internal;

namespace {

// Longest name kept, without its terminator; the name buffers are one byte larger.
const uint32_t rarMaxNameLength = 259;
const unsigned char rarMarker[7] = {'R', 'a', 'r', '!', 0x1A, 0x07, 0x00};
const unsigned char rarAlternativeMarker[7] = {'K', 'o', 'b', 'r', 'a', 'x', '!'};
const unsigned char rarOldSignature[4] = {'R', 'E', '~', '^'};
const uint32_t rarMainHeaderSize = 13;
const uint32_t rarFileHeaderSize = 32;

const uint8_t rarTypeFile = 0x74;
const uint8_t rarTypeSub = 0x77;
const uint16_t rarMainSolid = 0x08;
const uint16_t rarFlagEncrypted = 0x04;
const uint16_t rarFlagSolid = 0x10;
const uint16_t rarFlagLongBlock = 0x8000;
const uint8_t rarMethodStored = 0x30;

// A symbol takes at least one bit and yields at most 260 bytes, so no
// entry unpacks to more than this many bytes per packed byte.
const uint64_t rarMaxExpansion = 8 * 260;

// What the next block of the archive is: none (the archive ends exactly
// where the last block does), one that cannot be read whole, a file header
// or a sub-header.
enum RarHeaderKind { rarHeaderEnd, rarHeaderBroken, rarHeaderFile, rarHeaderSub };

// The fields of the current block, filled one at a time from their byte offsets, so this layout
// need not match the one on disk. The name is set only for file blocks, and nameSize is its length
// after clipping, not the length stored in the archive.
struct RarFileHeader {
    uint16_t headerCrc;
    uint8_t type;
    uint16_t flags;
    uint16_t headerSize;
    uint32_t packedSize;
    uint32_t unpackedSize;
    uint8_t hostSystem;
    uint32_t fileCrc;
    uint32_t fileTime;
    uint8_t unpackVersion;
    uint8_t method;
    uint16_t nameSize;
    uint32_t attributes;
    char name[rarMaxNameLength + 1];
};

} // namespace

// Everything one entry-point call works with; each call makes its own, so
// calls on several threads share nothing.
struct demokit::internal::RarArchiveReader {
    // The open archive's descriptor, -1 while none is open.
    int archive = -1;
    int64_t archiveSize = 0;
    char archivePath[256] = {};
    char wantedName[rarMaxNameLength + 1] = {};
    unsigned char password[256] = {};

    uint16_t mainFlags = 0;
    uint16_t mainHeaderSize = 0;

    RarFileHeader header = {};
    int64_t blockStart = 0;
    int64_t nextBlock = 0;
    bool found = false;

    unsigned char* output = nullptr;
    // Made for an extraction, with the decompressor's window.
    RarUnpackState* unpack = nullptr;
    RarCurrentEntry entry = {};
    uint32_t packedRemaining = 0;

    int cryptVersion = 0;
    RarCipher cipher = {};

    unsigned char headerRest[65536] = {};
    unsigned char storedBuffer[8192] = {};
};

namespace {

using RarReader = demokit::internal::RarArchiveReader;

// Copies a zero-terminated text into a fixed buffer; false when it does not
// fit.
bool rarCopyText(char* buffer, size_t size, const char* text)
{
    // strnlen stops at the buffer size, so a result equal to size means there is no room for the
    // terminator. A 256-byte buffer takes texts of up to 255 characters.
    size_t n = strnlen(text, size);
    if (n >= size)
        return false;
    memcpy(buffer, text, n + 1);
    return true;
}

void rarWipeSecrets(RarReader& a)
{
    wipeSecret(a.password, sizeof a.password);
    wipeSecret(&a.cipher, sizeof a.cipher);
    a.cryptVersion = 0;
}

bool rarOpenArchive(RarReader& a)
{
    a.archive = openForReading(a.archivePath);
    if (a.archive < 0) {
        RAR_LOG("Error opening file.");
        return false;
    }
    const int64_t size = fileSize(a.archive);
    a.archiveSize = size > 0 ? size : 0;
    return true;
}

void rarCloseArchive(RarReader& a)
{
    closeFile(a.archive);
    a.archive = -1;
}

bool rarCheckMarker(RarReader& a)
{
    unsigned char marker[7];
    if (readFully(a.archive, marker, sizeof marker) != sizeof marker)
        return false;
    if (memcmp(marker, rarOldSignature, sizeof rarOldSignature) == 0) {
        RAR_LOG("Attention: format as OLD detected! Can't handel archive!");
        return false;
    }
    if (memcmp(marker, rarMarker, sizeof marker) != 0 && memcmp(marker, rarAlternativeMarker, sizeof marker) != 0) {
        RAR_LOG("unknown archive type (only plain RAR supported (normal and solid archives), SFX and Volumes are NOT "
                "supported!)");
        return false;
    }
    unsigned char mainHeader[rarMainHeaderSize];
    if (readFully(a.archive, mainHeader, sizeof mainHeader) != sizeof mainHeader)
        return false;
    a.mainFlags = loadLE16(mainHeader + 3);
    a.mainHeaderSize = loadLE16(mainHeader + 5);
    return true;
}

bool rarSkipMainHeader(RarReader& a)
{
    if (a.mainHeaderSize <= rarMainHeaderSize)
        return true;
    return seekBy(a.archive, a.mainHeaderSize - rarMainHeaderSize) >= 0;
}

// Reads what follows the fixed 32 bytes of a file header: the name and any
// further fields, all of which the header CRC covers.
RarHeaderKind rarReadFileHeaderRest(RarReader& a, const unsigned char* fixed, size_t got)
{
    RarFileHeader& h = a.header;
    uint16_t storedNameSize = loadLE16(fixed + 26);
    if (got < rarFileHeaderSize || h.headerSize < rarFileHeaderSize + storedNameSize) {
        RAR_LOG("file header broken");
        return rarHeaderBroken;
    }
    size_t restSize = h.headerSize - rarFileHeaderSize;
    if (readFully(a.archive, a.headerRest, restSize) != static_cast<int64_t>(restSize))
        return rarHeaderBroken;
    uint32_t crc = libdeflate_crc32(0, fixed + 2, rarFileHeaderSize - 2);
    crc = libdeflate_crc32(crc, a.headerRest, restSize);
    if ((crc & 0xFFFF) != h.headerCrc)
        RAR_LOG("file header broken");
    h.nameSize = storedNameSize < rarMaxNameLength ? storedNameSize : rarMaxNameLength;
    memcpy(h.name, a.headerRest, h.nameSize);
    h.name[h.nameSize] = 0;
    return rarHeaderFile;
}

// Steps over blocks until the next file header or sub-header. Every block
// is read with the file-header layout; only its size, and its packed size
// when the long-block flag is set, matter for blocks of other types.
RarHeaderKind rarFindFileHeader(RarReader& a)
{
    RarFileHeader& h = a.header;
    for (;;) {
        int64_t start = filePosition(a.archive);
        unsigned char fixed[rarFileHeaderSize] = {};
        int64_t got = start < 0 ? -1 : readFully(a.archive, fixed, sizeof fixed);
        if (got == 0 && start == a.archiveSize)
            return rarHeaderEnd;
        if (got < 7)
            return rarHeaderBroken;
        h.headerCrc = loadLE16(fixed);
        h.type = fixed[2];
        h.flags = loadLE16(fixed + 3);
        h.headerSize = loadLE16(fixed + 5);
        h.packedSize = loadLE32(fixed + 7);
        h.unpackedSize = loadLE32(fixed + 11);
        h.hostSystem = fixed[15];
        h.fileCrc = loadLE32(fixed + 16);
        h.fileTime = loadLE32(fixed + 20);
        h.unpackVersion = fixed[24];
        h.method = fixed[25];
        h.attributes = loadLE32(fixed + 28);
        if (h.headerSize < 7)
            return rarHeaderBroken;
        a.blockStart = start;
        a.nextBlock = start + h.headerSize + ((h.flags & rarFlagLongBlock) ? h.packedSize : 0);
        if (h.type == rarTypeSub)
            return rarHeaderSub;
        if (h.type == rarTypeFile)
            return rarReadFileHeaderRest(a, fixed, static_cast<size_t>(got));
        if (seekTo(a.archive, a.nextBlock) < 0)
            return rarHeaderBroken;
    }
}

// Folds both slashes to an underscore and lower-case ASCII letters to upper case, so "data/a.txt",
// "Data\A.TXT" and "DATA_A.TXT" all count as the same name.
char rarNameKey(char c)
{
    if (c == '\\' || c == '/')
        return '_';
    if (c >= 'a' && c <= 'z')
        return static_cast<char>(c - 'a' + 'A');
    return c;
}

bool rarNamesEqual(const char* a, const char* b)
{
    for (;; ++a, ++b) {
        char ca = rarNameKey(*a);
        if (ca != rarNameKey(*b))
            return false;
        // Both keys are equal here, so a zero means both names ended together.
        if (ca == 0)
            return true;
    }
}

void rarCopyStored(RarReader& a)
{
    if (!a.entry.output)
        return;
    while (a.entry.outputCount < a.entry.unpackedSize) {
        uint32_t got = rarReadPacked(a, a.storedBuffer, sizeof a.storedBuffer);
        if (got == 0)
            return;
        uint32_t room = a.entry.unpackedSize - a.entry.outputCount;
        uint32_t take = got < room ? got : room;
        memcpy(a.entry.output + a.entry.outputCount, a.storedBuffer, take);
        a.entry.outputCount += take;
    }
}

// A header that promises more output than its packed data inside the file
// can hold is refused before the output block is allocated.
bool rarEntrySizesFit(const RarReader& a)
{
    const RarFileHeader& h = a.header;
    int64_t dataStart = a.blockStart + h.headerSize;
    uint64_t inFile = a.archiveSize > dataStart ? static_cast<uint64_t>(a.archiveSize - dataStart) : 0;
    uint64_t available = h.packedSize < inFile ? h.packedSize : inFile;
    uint64_t most = h.method == rarMethodStored ? available : available * rarMaxExpansion;
    return h.unpackedSize <= most;
}

// False for an encrypted entry when no password was given: its data would
// only be taken as it is and fail the CRC test, which says nothing of why.
bool rarStartCipher(RarReader& a)
{
    const RarFileHeader& h = a.header;
    if ((h.flags & rarFlagEncrypted) && a.password[0] == 0) {
        RAR_LOG("Entry is encrypted and no password was given.");
        return false;
    }
    a.cryptVersion = (h.flags & rarFlagEncrypted) ? h.unpackVersion : 0;
    if (a.cryptVersion == 0)
        return true;
    if (a.cryptVersion < 20)
        RAR_LOG("Old Crypt() not supported!");
    else
        rarCryptSetKey(a.cipher, a.password, sizeof a.password);
    return true;
}

// Unpacks the current entry (for its output, or only for the history of a
// solid archive); false when the entry cannot be unpacked at all.
bool rarUnpackEntry(RarReader& a, bool& decodedBefore)
{
    const RarFileHeader& h = a.header;
    if (h.unpackVersion < 13 || h.unpackVersion > 20) {
        RAR_LOG("unknown compression method");
        return false;
    }
    if (seekTo(a.archive, a.blockStart + h.headerSize) < 0 || !rarStartCipher(a))
        return false;
    a.packedRemaining = h.packedSize;
    a.entry.reader = &a;
    a.entry.unpackedSize = h.unpackedSize;
    a.entry.output = a.found ? a.output : nullptr;
    a.entry.outputCount = 0;
    if (h.method == rarMethodStored) {
        rarCopyStored(a);
        return true;
    }
    // A continuation flag on the first entry unpacked in this call has no
    // history to continue from.
    a.entry.continuesSolid = (h.flags & rarFlagSolid) && decodedBefore;
    rarDecompress(*a.unpack, a.entry);
    decodedBefore = true;
    return true;
}

bool rarExtractEntry(RarReader& a)
{
    a.found = false;
    if (!rarOpenArchive(a))
        return false;
    if (!rarCheckMarker(a)) {
        RAR_LOG("Not a RAR file");
        return false;
    }
    a.unpack = rarNewUnpackState();
    if (!a.unpack) {
        RAR_LOG("Can't allocate memory for decompression!");
        return false;
    }
    if (!rarSkipMainHeader(a))
        return false;
    bool solid = (a.mainFlags & rarMainSolid) != 0;
    bool decodedBefore = false;
    for (;;) {
        RarHeaderKind kind = rarFindFileHeader(a);
        if (kind == rarHeaderEnd || kind == rarHeaderBroken)
            return false;
        if (kind == rarHeaderSub) {
            RAR_LOG("Sorry, sub-headers not supported.");
            return false;
        }
        const RarFileHeader& h = a.header;
        a.found = rarNamesEqual(a.wantedName, h.name);
        if (a.found) {
            if (!rarEntrySizesFit(a)) {
                RAR_LOG("Entry sizes don't fit the archive.");
                return false;
            }
            if (!withinDecodeLimit(h.unpackedSize, a.archivePath)) {
                RAR_LOG("Entry larger than the decode limit.");
                return false;
            }
            // malloc(0) may answer null; an empty entry still gets a block.
            a.output = static_cast<unsigned char*>(malloc(h.unpackedSize ? h.unpackedSize : 1));
            if (!a.output) {
                RAR_LOG("can't allocate memory for the file decompression");
                return false;
            }
            adviseLargeBlock(a.output, h.unpackedSize);
        }
        if (solid || a.found) {
            if (!rarUnpackEntry(a, decodedBefore))
                return false;
            if (a.found) {
                if (a.entry.outputCount != h.unpackedSize
                    || libdeflate_crc32(0, a.output, h.unpackedSize) != h.fileCrc) {
                    RAR_LOG("CRC32 error - file couldn't be decompressed correctly!");
                    return false;
                }
                return true;
            }
        }
        if (seekTo(a.archive, a.nextBlock) < 0)
            return false;
    }
}

// The reader of one call, released with its secrets wiped, its archive
// closed and its buffers freed, however the call ends.
struct RarCall {
    RarCall() : reader(new (std::nothrow) RarReader()) {}
    ~RarCall()
    {
        if (!reader)
            return;
        rarWipeSecrets(*reader);
        rarCloseArchive(*reader);
        rarDeleteUnpackState(reader->unpack);
        free(reader->output);
        delete reader;
    }
    RarCall(const RarCall&) = delete;
    RarCall& operator=(const RarCall&) = delete;
    RarReader* reader;
};

} // namespace

uint32_t demokit::internal::rarReadPacked(RarArchiveReader& a, unsigned char* buffer, uint32_t count)
{
    if (count > a.packedRemaining)
        count = a.packedRemaining;
    if (count == 0)
        return 0;
    const int64_t read = readFully(a.archive, buffer, count);
    uint32_t got = read > 0 ? static_cast<uint32_t>(read) : 0;
    a.packedRemaining -= got;
    // Encrypted data comes in whole 16-byte blocks and every caller asks for
    // a multiple of 16; a cut-off tail of damaged data stays as read.
    if (a.cryptVersion >= 20)
        for (uint32_t offset = 0; offset + 16 <= got; offset += 16)
            rarCryptDecryptBlock(a.cipher, buffer + offset);
    return got;
}

int rarListEntries(const char* archivePath, RarEntryNode** first)
{
    rarLogStart();
    if (!archivePath || !first)
        return 0;
    RarCall call;
    if (!call.reader) {
        RAR_LOG("Can't allocate memory for the listing.");
        return 0;
    }
    RarReader& a = *call.reader;
    if (!rarCopyText(a.archivePath, sizeof a.archivePath, archivePath)) {
        RAR_LOG("Archive path too long.");
        return 0;
    }
    if (!rarOpenArchive(a))
        return 0;
    if (!rarCheckMarker(a)) {
        RAR_LOG("Not a RAR file");
        return 0;
    }
    *first = nullptr;
    int count = 0;
    RarEntryNode** tail = first;
    bool more = rarSkipMainHeader(a);
    while (more) {
        RarHeaderKind kind = rarFindFileHeader(a);
        if (kind == rarHeaderEnd) {
            char message[64];
            snprintf(message, sizeof message, "Listed %d file %s.", count, count == 1 ? "entry" : "entries");
            RAR_LOG(message);
            break;
        }
        if (kind == rarHeaderBroken) {
            RAR_LOG("Couldn't read next filename from archive (I/O error).");
            break;
        }
        if (kind == rarHeaderSub) {
            RAR_LOG("Sorry, sub-headers not supported.");
            break;
        }
        const RarFileHeader& h = a.header;
        RarEntryNode* node = static_cast<RarEntryNode*>(malloc(sizeof(RarEntryNode)));
        char* name = static_cast<char*>(malloc(h.nameSize + 1u));
        if (!node || !name) {
            free(node);
            free(name);
            break;
        }
        memcpy(name, h.name, h.nameSize + 1u);
        *node = RarEntryNode {name,          h.nameSize, h.packedSize,    h.unpackedSize, h.hostSystem, h.fileCrc,
                              h.fileTime,    h.unpackVersion, h.method,   h.attributes,   nullptr};
        *tail = node;
        tail = &node->next;
        ++count;
        more = seekTo(a.archive, a.nextBlock) >= 0;
    }
    return count;
}

// Releases a list from rarListEntries with its names; null is an empty list.
void rarFreeEntryList(RarEntryNode* first)
{
    while (first) {
        // Read before the node is freed, as it can't be read afterwards.
        RarEntryNode* next = first->next;
        free(first->name);
        free(first);
        first = next;
    }
}

int rarExtractToMemory(unsigned char** block, uint32_t* size, const char* entryName, const char* archivePath,
                       const char* password)
{
    rarLogStart();
    if (!block || !size)
        return 0;
    *block = nullptr;
    *size = 0;
    RarCall call;
    if (!call.reader) {
        RAR_LOG("Can't allocate memory for decompression!");
        return 0;
    }
    RarReader& a = *call.reader;
    if (!entryName || !archivePath || !rarCopyText(a.wantedName, sizeof a.wantedName, entryName)
        || !rarCopyText(a.archivePath, sizeof a.archivePath, archivePath)
        || !rarCopyText(reinterpret_cast<char*>(a.password), sizeof a.password, password ? password : "")) {
        RAR_LOG("Entry name, archive path or password too long.");
        return 0;
    }
    char message[sizeof a.wantedName + sizeof a.archivePath + 64];
    snprintf(message, sizeof message, "Extracting \"%.259s\" from \"%.255s\".", a.wantedName, a.archivePath);
    RAR_LOG(message);

    if (!rarExtractEntry(a)) {
        snprintf(message, sizeof message, "Couldn't extract \"%.259s\".", a.wantedName);
        RAR_LOG(message);
        return 0;
    }
    snprintf(message, sizeof message, "Extracted %u Bytes.", static_cast<unsigned>(a.entry.outputCount));
    RAR_LOG(message);
    *block = a.output;
    *size = a.entry.outputCount;
    a.output = nullptr;
    return 1;
}
