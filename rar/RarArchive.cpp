/*
 * Lists the entries of a RAR archive and unpacks one chosen entry into memory. Both public calls
 * copy their arguments into one static state object, open the archive, check its marker, skip the
 * main header and then walk the blocks one by one. Extraction sets the shared rarEntry fields and
 * copies stored data itself or hands the window to rarDecompress; rarReadPacked hands out the
 * entry's packed bytes, decrypted when needed. In a solid archive the entries ahead of the wanted
 * one are unpacked too, because later ones build on their history. The state is shared and
 * unlocked, so two calls must not overlap.
 */
#include "rar/RarArchive.h"

#include "rar/RarCrypt.h"
#include "rar/RarLog.h"
#include "rar/RarUnpack.h"
#include "system/Bytes.h"
#include "system/SystemFile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>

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

// What the block walk stopped at. rarHeaderEnd stands for the plain end of the archive as well as
// for a short read, a bad size or a failed seek, so callers can't tell these apart.
enum RarHeaderKind { rarHeaderEnd, rarHeaderFile, rarHeaderSub };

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

struct RarArchiveState {
    // The open archive's descriptor, -1 while none is open.
    int archive;
    // Zero when the size can't be read, which makes rarEntrySizesFit refuse every entry that isn't
    // empty.
    int64_t archiveSize;
    char archivePath[256];
    char wantedName[rarMaxNameLength + 1];
    unsigned char password[256];

    uint16_t mainFlags;
    uint16_t mainHeaderSize;

    RarFileHeader header;
    // File offsets of the current block and of the one after it. Seeks go to these absolute
    // offsets, so it doesn't matter how far a header read or the unpacking moved the file
    // position.
    int64_t blockStart;
    int64_t nextBlock;
    // Whether the current entry is the wanted one; rarUnpackEntry gives out the output block only
    // then.
    bool found;

    unsigned char* output;
    unsigned char* window;
    // Packed bytes of the current entry not yet read; rarReadPacked never reads past them into the
    // next block.
    uint32_t packedRemaining;

    // Zero when the current entry is not to be decrypted, otherwise its unpack version.
    // rarReadPacked decrypts from 20 upwards.
    int cryptVersion;
    RarCipher cipher;

    // Holds the largest possible rest: a 16-bit header size is at most 65535, which leaves 65503
    // bytes after the fixed 32.
    unsigned char headerRest[65536];
    // The size is a multiple of 16, as rarReadPacked needs for encrypted data: 8192 is 512 blocks.
    unsigned char storedBuffer[8192];
};

RarArchiveState rar;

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

// Clears the password and key state; both public calls run it before they return from an archive
// they have read.
void rarWipeSecrets()
{
    RarArchiveState& a = rar;
    wipeSecret(a.password, sizeof a.password);
    wipeSecret(&a.cipher, sizeof a.cipher);
    a.cryptVersion = 0;
}

bool rarOpenArchive()
{
    RarArchiveState& a = rar;
    a.archive = openForReading(a.archivePath);
    if (a.archive < 0) {
        RAR_LOG("Error opening file.");
        return false;
    }
    const int64_t size = fileSize(a.archive);
    a.archiveSize = size > 0 ? size : 0;
    return true;
}

void rarCloseArchive()
{
    RarArchiveState& a = rar;
    closeFile(a.archive);
    a.archive = -1;
}

// Reads the 7 marker bytes and the 13 of the main header, so it must directly follow the opening.
// It leaves the file at offset 20, where rarSkipMainHeader carries on.
bool rarCheckMarker()
{
    RarArchiveState& a = rar;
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

bool rarSkipMainHeader()
{
    RarArchiveState& a = rar;
    // 13 bytes of the main header are already read, so only the excess is skipped: a size of 20
    // moves on by 7, a size of 13 by nothing.
    if (a.mainHeaderSize <= rarMainHeaderSize)
        return true;
    return seekBy(a.archive, a.mainHeaderSize - rarMainHeaderSize) >= 0;
}

// Reads what follows the fixed 32 bytes of a file header: the name and any
// further fields, all of which the header CRC covers.
RarHeaderKind rarReadFileHeaderRest(const unsigned char* fixed, size_t got)
{
    RarArchiveState& a = rar;
    RarFileHeader& h = a.header;
    uint16_t storedNameSize = loadLE16(fixed + 26);
    // The header must have room for the whole stored name, or the copy below would take bytes that
    // were not read. With a name of 8 bytes, a header size of 40 passes and 39 is refused.
    if (got < rarFileHeaderSize || h.headerSize < rarFileHeaderSize + storedNameSize) {
        RAR_LOG("file header broken");
        return rarHeaderEnd;
    }
    size_t restSize = h.headerSize - rarFileHeaderSize;
    if (readFully(a.archive, a.headerRest, restSize) != static_cast<int64_t>(restSize))
        return rarHeaderEnd;
    // The sum starts at byte 2 because the first two bytes hold the checksum itself; only the low
    // 16 bits of the CRC-32 are compared.
    uint32_t crc = libdeflate_crc32(0, fixed + 2, rarFileHeaderSize - 2);
    crc = libdeflate_crc32(crc, a.headerRest, restSize);
    if ((crc & 0xFFFF) != h.headerCrc)
        RAR_LOG("file header broken");
    // Longer names are cut to 259 bytes so that the terminator still fits.
    h.nameSize = storedNameSize < rarMaxNameLength ? storedNameSize : rarMaxNameLength;
    memcpy(h.name, a.headerRest, h.nameSize);
    h.name[h.nameSize] = 0;
    return rarHeaderFile;
}

// Steps over blocks until the next file header or sub-header. Every block
// is read with the file-header layout; only its size, and its packed size
// when the long-block flag is set, matter for blocks of other types.
RarHeaderKind rarFindFileHeader()
{
    RarArchiveState& a = rar;
    RarFileHeader& h = a.header;
    for (;;) {
        int64_t start = filePosition(a.archive);
        // Zeroed because a short block at the end of the file may give fewer than 32 bytes; the
        // fields beyond it then read as 0.
        unsigned char fixed[rarFileHeaderSize] = {};
        int64_t got = start < 0 ? 0 : readFully(a.archive, fixed, sizeof fixed);
        // The first 7 bytes hold the checksum, type, flags and header size, the least needed to
        // step over a block.
        if (got < 7)
            return rarHeaderEnd;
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
        // A smaller size can't even cover the common fields. Refusing it also means each step
        // moves forward by at least 7 bytes, so the walk can't loop on the same block.
        if (h.headerSize < 7)
            return rarHeaderEnd;
        a.blockStart = start;
        // Summed in 64 bits, as start is an int64_t, so a packed size near 4 GB doesn't wrap.
        a.nextBlock = start + h.headerSize + ((h.flags & rarFlagLongBlock) ? h.packedSize : 0);
        if (h.type == rarTypeSub)
            return rarHeaderSub;
        if (h.type == rarTypeFile)
            return rarReadFileHeaderRest(fixed, static_cast<size_t>(got));
        if (seekTo(a.archive, a.nextBlock) < 0)
            return rarHeaderEnd;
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

// Copies an entry packed without compression. Without an output block there is nothing to do:
// stored data doesn't go through the window, and the caller seeks to the next block anyway.
void rarCopyStored()
{
    RarArchiveState& a = rar;
    if (!rarEntry.output)
        return;
    while (rarEntry.outputCount < rarEntry.unpackedSize) {
        uint32_t got = rarReadPacked(a.storedBuffer, sizeof a.storedBuffer);
        if (got == 0)
            return;
        // The packed data may be longer than the entry, for instance when padded for encryption:
        // of 32 packed bytes for an entry of 20, only 20 are copied.
        uint32_t room = rarEntry.unpackedSize - rarEntry.outputCount;
        uint32_t take = got < room ? got : room;
        memcpy(rarEntry.output + rarEntry.outputCount, a.storedBuffer, take);
        rarEntry.outputCount += take;
    }
}

// A header that promises more output than its packed data inside the file
// can hold is refused before the output block is allocated.
bool rarEntrySizesFit()
{
    const RarArchiveState& a = rar;
    const RarFileHeader& h = a.header;
    int64_t dataStart = a.blockStart + h.headerSize;
    uint64_t inFile = a.archiveSize > dataStart ? static_cast<uint64_t>(a.archiveSize - dataStart) : 0;
    // The packed size is only a claim, so it is capped by what the file holds after the header.
    // With 100 bytes left and a claimed 1000, a stored entry may have at most 100 bytes and a
    // compressed one 208000. The product fits easily in 64 bits.
    uint64_t available = h.packedSize < inFile ? h.packedSize : inFile;
    uint64_t most = h.method == rarMethodStored ? available : available * rarMaxExpansion;
    return h.unpackedSize <= most;
}

// Runs for each entry before its first packed byte is read. Decryption needs both a password and
// the entry's encrypted flag, so a password given for a plain entry has no effect.
void rarStartCipher()
{
    RarArchiveState& a = rar;
    const RarFileHeader& h = a.header;
    a.cryptVersion = a.password[0] != 0 && (h.flags & rarFlagEncrypted) ? h.unpackVersion : 0;
    if (a.cryptVersion == 0)
        return;
    if (a.cryptVersion < 20)
        RAR_LOG("Old Crypt() not supported!");
    else
        rarCryptSetKey(a.cipher, a.password, sizeof a.password);
}

// Unpacks the current entry (for its output, or only for the history of a
// solid archive); false when the entry cannot be unpacked at all.
bool rarUnpackEntry(bool& decodedBefore)
{
    RarArchiveState& a = rar;
    const RarFileHeader& h = a.header;
    if (h.unpackVersion < 13 || h.unpackVersion > 20) {
        RAR_LOG("unknown compression method");
        return false;
    }
    // The walk has read the header, but the data is sought explicitly from the block start so that
    // the header size alone decides where it begins.
    if (seekTo(a.archive, a.blockStart + h.headerSize) < 0)
        return false;
    rarStartCipher();
    a.packedRemaining = h.packedSize;
    rarEntry.unpackedSize = h.unpackedSize;
    // Null for entries unpacked only to fill the window.
    rarEntry.output = a.found ? a.output : nullptr;
    rarEntry.outputCount = 0;
    if (h.method == rarMethodStored) {
        rarCopyStored();
        return true;
    }
    // A continuation flag on the first entry unpacked in this call has no
    // history to continue from.
    rarEntry.continuesSolid = (h.flags & rarFlagSolid) && decodedBefore;
    // A true result only says that decoding was run; rarExtractEntry judges the outcome by the
    // byte count and the CRC.
    rarDecompress(a.window);
    decodedBefore = true;
    return true;
}

// Walks the archive until the first entry with the wanted name and unpacks it into a.output. It
// returns from many places without releasing anything: rarExtractToMemory closes the file and
// frees the window, and the output too on failure.
bool rarExtractEntry()
{
    RarArchiveState& a = rar;
    a.found = false;
    if (!rarOpenArchive())
        return false;
    if (!rarCheckMarker()) {
        RAR_LOG("Not a RAR file");
        return false;
    }
    a.window = static_cast<unsigned char*>(malloc(RAR_WINDOW_SIZE));
    if (!a.window) {
        RAR_LOG("Can't allocate memory for decompression!");
        return false;
    }
    if (!rarSkipMainHeader())
        return false;
    bool solid = (a.mainFlags & rarMainSolid) != 0;
    // Becomes true after the first compressed entry. If A, B and C are solid and C is wanted, A
    // starts afresh while B and C continue from the window.
    bool decodedBefore = false;
    for (;;) {
        RarHeaderKind kind = rarFindFileHeader();
        if (kind == rarHeaderEnd)
            return false;
        if (kind == rarHeaderSub) {
            RAR_LOG("Sorry, sub-headers not supported.");
            return false;
        }
        const RarFileHeader& h = a.header;
        a.found = rarNamesEqual(a.wantedName, h.name);
        if (a.found) {
            if (!rarEntrySizesFit()) {
                RAR_LOG("Entry sizes don't fit the archive.");
                return false;
            }
            // malloc(0) may answer null; an empty entry still gets a block.
            a.output = static_cast<unsigned char*>(malloc(h.unpackedSize ? h.unpackedSize : 1));
            if (!a.output) {
                RAR_LOG("can't allocate memory for the file decompression");
                return false;
            }
        }
        // Without the solid flag, entries that don't match are stepped over undecoded.
        if (solid || a.found) {
            if (!rarUnpackEntry(decodedBefore))
                return false;
            if (a.found) {
                // The count is compared first, so the CRC is taken only over a fully written
                // block.
                if (rarEntry.outputCount != h.unpackedSize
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

} // namespace

uint32_t demokit::internal::rarReadPacked(unsigned char* buffer, uint32_t count)
{
    RarArchiveState& a = rar;
    // Clipping keeps the read inside the entry: asking for 8192 bytes with 100 left reads 100, of
    // which the first 96 are decrypted if the entry is encrypted.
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

// Builds a linked list of the file entries in archive order and returns their number. *first is
// written only once the marker check has passed. An error later on keeps the nodes gathered so
// far, and the caller releases them with rarFreeEntryList.
int rarListEntries(const char* archivePath, RarEntryNode** first)
{
    rarLogStart();
    RarArchiveState& a = rar;
    if (!archivePath || !first)
        return 0;
    if (!rarCopyText(a.archivePath, sizeof a.archivePath, archivePath)) {
        RAR_LOG("Archive path too long.");
        return 0;
    }
    if (!rarOpenArchive())
        return 0;
    if (!rarCheckMarker()) {
        RAR_LOG("Not a RAR file");
        rarCloseArchive();
        return 0;
    }
    *first = nullptr;
    int count = 0;
    RarEntryNode** tail = first;
    bool more = rarSkipMainHeader();
    while (more) {
        RarHeaderKind kind = rarFindFileHeader();
        if (kind == rarHeaderEnd) {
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
        // Either allocation may have failed alone; free accepts the null one.
        if (!node || !name) {
            free(node);
            free(name);
            break;
        }
        memcpy(name, h.name, h.nameSize + 1u);
        *node = RarEntryNode {name,          h.nameSize, h.packedSize,    h.unpackedSize, h.hostSystem, h.fileCrc,
                              h.fileTime,    h.unpackVersion, h.method,   h.attributes,   nullptr};
        *tail = node;
        // tail points at the link to fill next, first the caller's pointer and then each node's
        // next, so appending needs no special case for the first node.
        tail = &node->next;
        ++count;
        more = seekTo(a.archive, a.nextBlock) >= 0;
    }
    rarWipeSecrets();
    rarCloseArchive();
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

// Returns 1 and hands over a malloc block that the caller must free, or returns 0 with *block null
// and *size zero. An empty entry gives a non-null block with size 0.
int rarExtractToMemory(unsigned char** block, uint32_t* size, const char* entryName, const char* archivePath,
                       const char* password)
{
    rarLogStart();
    if (!block || !size)
        return 0;
    *block = nullptr;
    *size = 0;
    RarArchiveState& a = rar;
    // Reset before anything can fail, so that the cleanup below never meets a descriptor or
    // pointer left from an earlier call.
    a.archive = -1;
    a.window = nullptr;
    a.output = nullptr;
    if (!entryName || !archivePath || !rarCopyText(a.wantedName, sizeof a.wantedName, entryName)
        || !rarCopyText(a.archivePath, sizeof a.archivePath, archivePath)
        || !rarCopyText(reinterpret_cast<char*>(a.password), sizeof a.password, password ? password : "")) {
        rarWipeSecrets();
        RAR_LOG("Entry name, archive path or password too long.");
        return 0;
    }
    char message[sizeof a.wantedName + sizeof a.archivePath + 64];
    // The precisions match the longest texts the two buffers hold, 259 and 255 characters.
    snprintf(message, sizeof message, "Extracting \"%.259s\" from \"%.255s\".", a.wantedName, a.archivePath);
    RAR_LOG(message);

    bool ok = rarExtractEntry();
    // Done for success and failure alike, so the password doesn't outlive the call.
    rarWipeSecrets();
    rarCloseArchive();
    free(a.window);
    a.window = nullptr;

    if (!ok) {
        free(a.output);
        a.output = nullptr;
        snprintf(message, sizeof message, "Couldn't extract \"%.259s\".", a.wantedName);
        RAR_LOG(message);
        return 0;
    }
    snprintf(message, sizeof message, "Extracted %u Bytes.", static_cast<unsigned>(rarEntry.outputCount));
    RAR_LOG(message);
    *block = a.output;
    *size = rarEntry.outputCount;
    // The block now belongs to the caller, so the shared state lets go of it.
    a.output = nullptr;
    return 1;
}
