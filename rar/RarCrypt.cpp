/*
 * Turns a password into cipher state and uses that state to decrypt 16-byte blocks in place.
 * Keying shuffles the substitution table with the password, then encrypts the password itself so
 * that its ciphertext stirs the four key words. Decryption runs the same rounds and stirs the keys
 * with the same ciphertext bytes, so both directions stay in step. The state lives in the caller's
 * RarCipher and moves on with each block, so blocks must be decrypted once each, in stream order,
 * after keying.
 */
#include "rar/RarCrypt.h"

#include "system/Bytes.h"
#include "system/SystemFile.h"

#include <cstring>
#include <libdeflate.h>

namespace demokit::internal {

namespace {

const uint32_t rarInitialKey[4] = {0xD3A3B879u, 0x3F6D12F7u, 0x7515A235u, 0xA4E7F123u};

const unsigned char rarInitialTable[256] = {
    215, 19, 149, 35, 73, 197, 192, 205, 249, 28, 16, 119, 48, 221, 2, 42,
    232, 1, 177, 233, 14, 88, 219, 25, 223, 195, 244, 90, 87, 239, 153, 137,
    255, 199, 147, 70, 92, 66, 246, 13, 216, 40, 62, 29, 217, 230, 86, 6,
    71, 24, 171, 196, 101, 113, 218, 123, 93, 91, 163, 178, 202, 67, 44, 235,
    107, 250, 75, 234, 49, 167, 125, 211, 83, 114, 157, 144, 32, 193, 143, 36,
    158, 124, 247, 187, 89, 214, 141, 47, 121, 228, 61, 130, 213, 194, 174, 251,
    97, 110, 54, 229, 115, 57, 152, 94, 105, 243, 212, 55, 209, 245, 63, 11,
    164, 200, 31, 156, 81, 176, 227, 21, 76, 99, 139, 188, 127, 17, 248, 51,
    207, 120, 189, 210, 8, 226, 41, 72, 183, 203, 135, 165, 166, 60, 98, 7,
    122, 38, 155, 170, 69, 172, 252, 238, 39, 134, 59, 128, 236, 27, 240, 80,
    131, 3, 85, 206, 145, 79, 154, 142, 159, 220, 201, 133, 74, 64, 20, 129,
    224, 185, 138, 103, 173, 182, 43, 34, 254, 82, 198, 151, 231, 180, 58, 10,
    118, 26, 102, 12, 50, 132, 22, 191, 136, 111, 162, 179, 45, 4, 148, 108,
    161, 56, 78, 126, 242, 222, 15, 175, 146, 23, 33, 241, 181, 190, 77, 225,
    0, 46, 169, 186, 68, 95, 237, 65, 53, 208, 253, 168, 9, 18, 100, 52,
    116, 184, 160, 96, 109, 37, 30, 106, 140, 104, 150, 5, 204, 117, 112, 84,
};

// A multiple of four, so each of the four key words serves in eight rounds.
const int rarCryptRounds = 32;

// The cipher mixes in entries of the standard CRC-32 table. Entry b is the
// CRC register after byte b from an all-zero start; libdeflate_crc32 inverts
// the register before and after, hence the inversions here.
struct RarCrcTable {
    uint32_t entry[256];
};

RarCrcTable rarMakeCrcTable()
{
    RarCrcTable t;
    for (unsigned b = 0; b < 256; ++b) {
        const unsigned char byte = static_cast<unsigned char>(b);
        t.entry[b] = ~libdeflate_crc32(0xFFFFFFFFu, &byte, 1);
    }
    return t;
}

const RarCrcTable rarCrcTable = rarMakeCrcTable();

uint32_t rarRotateLeft(uint32_t x, unsigned n)
{
    // n must be 1 to 31, since a shift by 32 is undefined.
    return (x << n) | (x >> (32 - n));
}

uint32_t rarSubstitute(const RarCipher& cipher, uint32_t t)
{
    return static_cast<uint32_t>(cipher.table[t & 0xFF])
         | static_cast<uint32_t>(cipher.table[(t >> 8) & 0xFF]) << 8
         | static_cast<uint32_t>(cipher.table[(t >> 16) & 0xFF]) << 16
         | static_cast<uint32_t>(cipher.table[(t >> 24) & 0xFF]) << 24;
}

// After each block the key words take in the CRC-table entries of the
// block's encrypted bytes.
void rarUpdateKeys(RarCipher& cipher, const unsigned char* encrypted)
{
    const uint32_t* crcTable = rarCrcTable.entry;
    // Key word j takes in bytes j, j + 4, j + 8 and j + 12, so key[1] depends on bytes 1, 5, 9 and
    // 13.
    for (int i = 0; i < 16; i += 4)
        for (int j = 0; j < 4; ++j)
            cipher.key[j] ^= crcTable[encrypted[i + j]];
}

// Encryption and decryption run the same round function, forwards or
// backwards through the round keys.
void rarCryptRounds16(const RarCipher& cipher, unsigned char* block, bool decrypt)
{
    uint32_t a = loadLE32(block) ^ cipher.key[0];
    uint32_t b = loadLE32(block + 4) ^ cipher.key[1];
    uint32_t c = loadLE32(block + 8) ^ cipher.key[2];
    uint32_t d = loadLE32(block + 12) ^ cipher.key[3];
    for (int n = 0; n < rarCryptRounds; ++n) {
        // Encryption uses key words 0, 1, 2, 3, 0 and so on; decryption starts at round 31, thus
        // with word 3, and counts down.
        int round = decrypt ? rarCryptRounds - 1 - n : n;
        uint32_t key = cipher.key[round & 3];
        uint32_t ta = a ^ rarSubstitute(cipher, (c + rarRotateLeft(d, 11)) ^ key);
        uint32_t tb = b ^ rarSubstitute(cipher, (d ^ rarRotateLeft(c, 17)) + key);
        a = c;
        b = d;
        c = ta;
        d = tb;
    }
    // The halves are stored swapped, which cancels the last round's exchange. That is why the same
    // routine, with the key order reversed, undoes itself.
    storeLE32(block, c ^ cipher.key[0]);
    storeLE32(block + 4, d ^ cipher.key[1]);
    storeLE32(block + 8, a ^ cipher.key[2]);
    storeLE32(block + 12, b ^ cipher.key[3]);
}

void rarCryptEncryptBlock(RarCipher& cipher, unsigned char* block)
{
    rarCryptRounds16(cipher, block, false);
    rarUpdateKeys(cipher, block);
}

} // namespace

void rarCryptSetKey(RarCipher& cipher, const unsigned char* password, unsigned passwordBufferSize)
{
    // Starting from the constants drops any earlier password's state; an empty password leaves
    // exactly these values.
    memcpy(cipher.key, rarInitialKey, sizeof cipher.key);
    memcpy(cipher.table, rarInitialTable, sizeof cipher.table);
    const uint32_t* crcTable = rarCrcTable.entry;
    unsigned length = static_cast<unsigned>(strnlen(reinterpret_cast<const char*>(password), passwordBufferSize - 1));
    // The pairs reach one byte past an odd-length text: the terminating zero.
    for (unsigned j = 0; j < 256; ++j) {
        for (unsigned i = 0; i < length; i += 2) {
            unsigned stop = crcTable[(password[i + 1] + j) & 0xFF] & 0xFF;
            unsigned k = 1;
            // Swaps run from n up to stop, wrapping at 256, and none happen when the two are
            // equal. With i = 0, n = 254 and stop = 1, the pairs are 254 and 255, 255 and 1, 0 and
            // 3.
            for (unsigned n = crcTable[(password[i] - j) & 0xFF] & 0xFF; n != stop; n = (n + 1) & 0xFF, ++k) {
                unsigned other = (n + i + k) & 0xFF;
                unsigned char t = cipher.table[n];
                cipher.table[n] = cipher.table[other];
                cipher.table[other] = t;
            }
        }
    }
    unsigned char scratch[16];
    // Only the key changes matter here; the encrypted text is dropped. A 20-byte password takes
    // two blocks, the second filled up with 12 padding zeros. The table must be complete before
    // this, as the rounds read it.
    for (unsigned i = 0; i < length; i += 16) {
        memcpy(scratch, password + i, 16);
        rarCryptEncryptBlock(cipher, scratch);
    }
    wipeSecret(scratch, sizeof scratch);
}

void rarCryptDecryptBlock(RarCipher& cipher, unsigned char* block)
{
    // The rounds overwrite block, but the key update needs the ciphertext, so it is saved first.
    unsigned char encrypted[16];
    memcpy(encrypted, block, 16);
    rarCryptRounds16(cipher, block, true);
    rarUpdateKeys(cipher, encrypted);
}

} // namespace demokit::internal
