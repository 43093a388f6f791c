#pragma once

// Reads RAR archives of the 2.x generation: lists their file entries and
// extracts one named entry whole into a heap block, checked with CRC-32.
// Plain and solid archives, stored and compressed entries, and RAR 2.0
// encryption are handled; self-extracting and multi-volume archives, other
// unpack versions and sub-headers are not.
//
// Every call keeps its working state to itself, so calls may run on several
// threads at once, on the same archive or on different ones. Reasons for
// failures go to its debug log (see rar/RarLog.h), never to the console,
// except for an entry larger than the library-wide decode limit
// (system/DecodeLimit.h), which every reader reports through the message
// sink (system/Message.h).

#include <cstdint>

// One listed file entry; the list is singly linked in archive order and
// every node and name comes from malloc.
struct RarEntryNode {
    char* name;                // zero-terminated copy of the stored name
    uint16_t nameSize;         // kept length, at most 259
    uint32_t packedSize;
    uint32_t unpackedSize;
    uint8_t hostSystem;
    uint32_t fileCrc;
    uint32_t fileTime;         // as stored (DOS date and time)
    uint8_t unpackVersion;
    uint8_t method;
    uint32_t attributes;
    RarEntryNode* next;
};

// Lists the archive's file entries up to the end or the first sub-header.
// Returns their number; *first receives the first node, and is left alone
// when the archive cannot be read, so callers set it to null beforehand.
// A listing that reaches the archive's end logs how many entries it found;
// one cut short by a header that cannot be read whole logs the I/O error.
int rarListEntries(const char* archivePath, RarEntryNode** first);

// Frees every node of a list and its name.
void rarFreeEntryList(RarEntryNode* first);

// Extracts the entry whose name matches entryName, ignoring letter case and
// treating '/', '\\' and '_' alike. password may be null or empty; an
// encrypted entry then fails at once, logging that it needs one. Returns 1
// with a new malloc block (owned by the caller) and its length, or 0 with
// *block null and *size 0. The archive path may have at most 255 bytes, the
// name 259 and the password 255; longer texts fail.
int rarExtractToMemory(unsigned char** block, uint32_t* size, const char* entryName,
                       const char* archivePath, const char* password);
