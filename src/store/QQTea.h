#pragma once
// TEA (Wheeler and Needham's Tiny Encryption Algorithm) on 64-bit blocks with big-endian
// words, and the chaining mode QQ wraps around it: a padding-length byte, 0 to 7 fill bytes
// and 2 salt bytes before the data, 7 zero bytes after, each block mixed with the previous
// block's input and output. QQ runs 16 cycles; the published cipher runs 32.
#include <QByteArray>

#include <cstdint>

namespace store {

// One block; `key` is 16 bytes, `cycles` the number of TEA cycles (each two Feistel rounds).
void teaEncryptBlock(const std::uint8_t in[8], const std::uint8_t key[16], std::uint8_t out[8], int cycles);
void teaDecryptBlock(const std::uint8_t in[8], const std::uint8_t key[16], std::uint8_t out[8], int cycles);

// QQ's chaining mode with 16 cycles. `fill` gives the padding and salt bytes (as many as
// needed are taken, cycling; zeros when empty), so a caller can make the output repeatable.
QByteArray qqTeaEncrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& fill = QByteArray());

// The inverse; false (and *plain empty) when the key is not 16 bytes, the length is not a
// multiple of 8 of at least 16, or the padding or the 7 trailing zero bytes do not check.
bool qqTeaDecrypt(const QByteArray& cipher, const QByteArray& key, QByteArray* plain);

}  // namespace store
