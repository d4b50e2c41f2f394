/*
 * Encrypts and decrypts with TEA and with a chained padding mode built on it. The block functions
 * read 8 data bytes and 16 key bytes as big-endian 32-bit words and write the result back the same
 * way. qqTeaEncrypt lays out a header, the data and a zero tail, then chains teaEncryptBlock over
 * each 8-byte block. qqTeaDecrypt undoes the chain with teaDecryptBlock, then checks and strips
 * the header and the tail.
 */
#include "store/QQTea.h"

#include <cstring>

namespace store {
namespace {

constexpr std::uint32_t kDelta = 0x9E3779B9u;

std::uint32_t word(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]);
}

void putWord(std::uint32_t w, std::uint8_t* p)
{
    p[0] = std::uint8_t(w >> 24);
    p[1] = std::uint8_t(w >> 16);
    p[2] = std::uint8_t(w >> 8);
    p[3] = std::uint8_t(w);
}

void xor8(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out)
{
    for (int i = 0; i < 8; ++i)
        out[i] = std::uint8_t(a[i] ^ b[i]);
}

}  // namespace

void teaEncryptBlock(const std::uint8_t in[8], const std::uint8_t key[16], std::uint8_t out[8], int cycles)
{
    // Each cycle raises sum before updating y from z and then z from the new y, so the cycle count
    // alone fixes the final sum.
    std::uint32_t y = word(in), z = word(in + 4), sum = 0;
    const std::uint32_t k0 = word(key), k1 = word(key + 4), k2 = word(key + 8), k3 = word(key + 12);
    for (int i = 0; i < cycles; ++i) {
        sum += kDelta;
        y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    }
    putWord(y, out);
    putWord(z, out + 4);
}

void teaDecryptBlock(const std::uint8_t in[8], const std::uint8_t key[16], std::uint8_t out[8], int cycles)
{
    // Starts from the sum that encryption ends with, wrapping modulo 2^32 like the additions. It
    // then undoes each cycle in reverse order: z before y, and sum lowered last.
    std::uint32_t y = word(in), z = word(in + 4), sum = kDelta * std::uint32_t(cycles);
    const std::uint32_t k0 = word(key), k1 = word(key + 4), k2 = word(key + 8), k3 = word(key + 12);
    for (int i = 0; i < cycles; ++i) {
        z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
        y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
        sum -= kDelta;
    }
    putWord(y, out);
    putWord(z, out + 4);
}

namespace {
constexpr int kQQCycles = 16;
}

QByteArray qqTeaEncrypt(const QByteArray& plain, const QByteArray& key, const QByteArray& fill)
{
    if (key.size() != 16)
        return QByteArray();
    const auto* k = reinterpret_cast<const std::uint8_t*>(key.constData());
    // Chooses pad so that the header byte, pad fill bytes, 2 salt bytes, the data and 7 zero bytes
    // fill whole blocks. For 5 data bytes, (8 − 15 % 8) % 8 = 1, and 1 + 1 + 2 + 5 + 7 = 16.
    const int pad = (8 - (plain.size() + 10) % 8) % 8;
    QByteArray in(1 + pad + 2, '\0');
    for (int i = 0; i < in.size(); ++i)
        in[i] = fill.isEmpty() ? '\0' : fill[i % fill.size()];
    // Keeps the upper five bits from the fill and stores pad in the low three, where qqTeaDecrypt
    // reads it.
    in[0] = char((std::uint8_t(in[0]) & 0xF8) | pad);
    in += plain;
    in += QByteArray(7, '\0');
    QByteArray out(in.size(), '\0');
    std::uint8_t prevIn[8] = {}, prevOut[8] = {}, mixed[8], enc[8];
    // Each block is XORed with the previous output before encryption, and the result is XORed with
    // the previous block's encrypted input. Both start as zeros for the first block.
    for (int at = 0; at < in.size(); at += 8) {
        xor8(reinterpret_cast<const std::uint8_t*>(in.constData()) + at, prevOut, mixed);
        teaEncryptBlock(mixed, k, enc, kQQCycles);
        xor8(enc, prevIn, prevOut);
        std::memcpy(out.data() + at, prevOut, 8);
        std::memcpy(prevIn, mixed, 8);
    }
    return out;
}

bool qqTeaDecrypt(const QByteArray& cipher, const QByteArray& key, QByteArray* plain)
{
    plain->clear();
    if (key.size() != 16 || cipher.size() < 16 || cipher.size() % 8 != 0)
        return false;
    const auto* k = reinterpret_cast<const std::uint8_t*>(key.constData());
    const auto* c = reinterpret_cast<const std::uint8_t*>(cipher.constData());
    QByteArray out(cipher.size(), '\0');
    std::uint8_t prevMixed[8] = {}, prevCipher[8] = {}, in[8], mixed[8];
    // Reverses the chain. XOR with the previous mixed block recovers the TEA output, and after
    // decryption, XOR with the previous ciphertext block recovers the data.
    for (int at = 0; at < cipher.size(); at += 8) {
        xor8(c + at, prevMixed, in);
        teaDecryptBlock(in, k, mixed, kQQCycles);
        xor8(mixed, prevCipher, reinterpret_cast<std::uint8_t*>(out.data()) + at);
        std::memcpy(prevMixed, mixed, 8);
        std::memcpy(prevCipher, c + at, 8);
    }
    // With at least 16 bytes, end is at least 9 and start at most 10. So start > end occurs only
    // for 16 bytes with a pad of 7.
    const int start = 1 + (std::uint8_t(out[0]) & 7) + 2;
    const int end = out.size() - 7;
    if (start > end)
        return false;
    for (int i = end; i < out.size(); ++i)
        if (out[i] != '\0')
            return false;
    *plain = out.mid(start, end - start);
    return true;
}

}  // namespace store
