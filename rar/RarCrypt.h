#pragma once

// RAR 2.0 encryption: a 16-byte block cipher of 32 rounds whose key words
// change after every block, keyed from the password through a byte
// substitution table.

#include <cstdint>

// Internal to the RAR module (not installed).
namespace demokit::internal {

struct RarCipher {
    uint32_t key[4];
    unsigned char table[256];
};

// password is the zero-padded password buffer of passwordBufferSize bytes
// (a multiple of 16) holding a text of at most passwordBufferSize - 1 bytes.
void rarCryptSetKey(RarCipher& cipher, const unsigned char* password, unsigned passwordBufferSize);

void rarCryptDecryptBlock(RarCipher& cipher, unsigned char* block);

} // namespace demokit::internal
