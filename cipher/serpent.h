// Serpent cipher core: the key text codec, the key schedule and the block
// transform. This header is the contract; the sources do not repeat it.
//
// Conventions used throughout:
//   - Block: 16 bytes taken as four 32-bit words, word j from bytes 4j..4j+3,
//     least significant byte first, on every machine and at any address.
//   - Key text: zero-terminated hexadecimal digits, two per key byte. The text
//     spells one big-endian number, so key word 0 holds the last four key
//     bytes with the last byte lowest (the reverse of the block layout).
//   - Lengths here are in bits; results are signed 32-bit codes.
//
// Timing classes:
//   [constant time]  operations and memory addresses do not depend on the
//                    secret arguments (key bytes, key text, round keys, data).
//   [public length]  as above, but the work done depends on a length, which
//                    is public.
#ifndef ORV_CIPHER_SERPENT_H
#define ORV_CIPHER_SERPENT_H

#include <cstddef>
#include <cstdint>

namespace orv {

// Direction recorded in a KeyInstance. The round keys are the same for both.
enum : uint8_t { DirEncrypt = 0, DirDecrypt = 1 };

constexpr int kBlockBytes = 16;
constexpr int kRoundKeyCount = 33;
constexpr int kRoundKeyWords = 4 * kRoundKeyCount;  // 132
constexpr int kMaxKeyBits = 256;

// A prepared key. Only the two round-key tables are read outside the key
// schedule; the other fields record how the key was prepared.
//
// preRotatedKeys is roundKeys with words 0 and 2 of K1..K31 rotated right by
// 5 and by 22 bits: the form in which the SSE2 and AVX2 encryption kernels mix
// a round key into the linear transformation (cipher/bitslice.h). It is made
// with the round keys, once per key, rather than by every call that runs such
// a kernel, and it is key material like them: whoever wipes the record wipes
// both.
struct KeyInstance {
  uint8_t direction;                        // DirEncrypt or DirDecrypt
  int32_t keyLength;                        // bits, 1..256
  char keyText[65];                         // copy of the key text given, zero padded
  uint32_t keyWords[8];                     // first ceil(keyLength/32) words written
  uint32_t roundKeys[kRoundKeyWords];       // K0..K32, round key i at 4i..4i+3
  uint32_t preRotatedKeys[kRoundKeyWords];  // roundKeys, partly rotated (above)
};

// BytesToHex: writes exactly 2*count characters into `out` (no terminator):
// for each byte, the digit of its high nibble then of its low nibble, from
// "0123456789ABCDEF". A count of 0 or less writes nothing.
// [constant time] in the byte values; [public length].
void BytesToHex(const uint8_t* bytes, char* out, int32_t count);

// HexToWords: reads the first m = (bitLength + 3) / 4 characters of the
// zero-terminated `text` as one unsigned number, first digit most
// significant, and stores it in 32-bit words, word 0 the least significant.
// Digits are cut into groups of eight from the end of the m taken digits;
// group j becomes words[j] (the leading group may be shorter). Characters
// after the first m are never read.
// Returns the number of words written, ceil(bitLength / 32), or -1 (and
// writes nothing) when bitLength is negative, the text is shorter than m, or
// one of its first m characters is not 0-9, A-F or a-f. Bits the leading
// digit spells at or above bitLength are kept as they are.
// `words` must have room for ceil(bitLength / 32) words.
// [constant time] in the digit values: only whether a character is a digit
// decides anything, and reading stops at the first character that is not.
int32_t HexToWords(int32_t bitLength, const char* text, uint32_t* words);

// PrepareKey: fills `key` from a key text of bitLength bits (1..256).
//   1  prepared: direction, length, text, key words and both round-key tables
//      set.
//  -1  direction neither DirEncrypt nor DirDecrypt; nothing stored.
//  -2  bitLength outside 1..256, nothing stored; or the text is refused by
//      HexToWords, with direction, length and text stored but key words and
//      both round-key tables left as they were.
// A key shorter than 256 bits is padded with a single one bit directly above
// its top bit, as the published cipher does. No heap; the local scratch is
// wiped before returning.
// [constant time] from the key words on; only bitLength steers the padding.
int32_t PrepareKey(KeyInstance* key, uint8_t direction, int32_t bitLength, const char* keyText);

// PrepareKeyPair: the same as PrepareKey(encryptKey, DirEncrypt, ...) and
// then PrepareKey(decryptKey, DirDecrypt, ...) on the same length and text,
// field for field (what each record keeps of its earlier content included),
// but the schedule is computed once and copied. Returns the result both
// calls would give; the two records must not overlap.
// [constant time] as PrepareKey.
int32_t PrepareKeyPair(KeyInstance* encryptKey, KeyInstance* decryptKey, int32_t bitLength,
                       const char* keyText);

// SetRoundKeys: stores a round-key table of any 132 words into `key`, both
// forms, as PrepareKey does with the schedule's; nothing else of the record
// changes. For running the multi-block routines on tables no key schedule
// made. [constant time]
void SetRoundKeys(KeyInstance* key, const uint32_t* roundKeys);

// SerpentEncrypt / SerpentDecrypt: one 16-byte block through the 32 rounds
// with the 132-word round-key table of a KeyInstance (any 132 words are
// accepted). Both take the same table, and Decrypt undoes Encrypt. `in` and
// `out` may be the same block and need no alignment.
// [constant time]: straight-line code; every block and key touches the same
// addresses in the same order.
void SerpentEncrypt(const uint8_t* in, uint8_t* out, const uint32_t* roundKeys);
void SerpentDecrypt(const uint8_t* in, uint8_t* out, const uint32_t* roundKeys);

// SerpentEncryptBlocks / SerpentDecryptBlocks: `blocks` consecutive blocks,
// each on its own (ECB), exactly as the single-block routines would give
// them with key->roundKeys. SerpentCbcEncryptBlocks /
// SerpentCbcDecryptBlocks: CBC over `blocks` blocks; `chain` (16 bytes in
// block layout) holds the ciphertext block before the first (the IV at the
// start) and leaves holding the last one. CBC encryption is serial and runs
// one block at a time on the round-key table. The other three run several
// blocks at once in vector registers where the processor offers them (chosen
// once, from CPUID), give bit-for-bit the same result on every path, and take
// the whole record, whose tables PrepareKey or SetRoundKeys filled: some
// kernels read the pre-rotated form. `out` may equal `in`.
// [constant time], [public length].
void SerpentEncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks, const KeyInstance* key);
void SerpentDecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks, const KeyInstance* key);
void SerpentCbcEncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks,
                             const uint32_t* roundKeys, uint8_t* chain);
void SerpentCbcDecryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks, const KeyInstance* key,
                             uint8_t* chain);

// SecureWipe: zeroes `size` bytes in a way the compiler may not remove, for
// secrets whose memory is about to be freed or left behind.
void SecureWipe(void* data, size_t size);

}  // namespace orv

#endif  // ORV_CIPHER_SERPENT_H
