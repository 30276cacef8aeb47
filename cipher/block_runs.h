// The multi-block paths beneath SerpentEncryptBlocks and friends. A path is
// a list of kernels for each direction, each kernel handling whole steps of
// its width (one group of blocks per vector, x1, or two or more interleaved,
// x2, x3, x4); the *With() functions run the widest kernel while whole
// steps remain, then the narrower ones, then the single-block routines.
// Which path has which kernels, on which build and processor, is
// cipher/block_paths.table. Tests run every path through them; everything
// else uses the one chosen at start.
#ifndef ORV_CIPHER_BLOCK_RUNS_H
#define ORV_CIPHER_BLOCK_RUNS_H

#include <cstddef>
#include <cstdint>

namespace orv {

struct KeyInstance;

using GroupFn = size_t (*)(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk);
using CbcGroupFn = size_t (*)(const uint8_t* in, uint8_t* out, size_t blocks, const uint32_t* rk,
                              uint8_t* chain);

// A kernel's functions return the blocks they did: whole steps of
// encryptBlocksPerStep (encrypt) or decryptBlocksPerStep (decrypt and
// cbcDecrypt; a record may interleave more groups for encryption, whose
// rounds are the deeper ones). A run shorter than one step does not call
// them. `encrypt` takes the key's preRotatedKeys where
// encryptReadsPreRotatedKeys says so, its roundKeys otherwise; the others
// always take roundKeys.
struct BlockKernel {
  GroupFn encrypt;
  GroupFn decrypt;
  CbcGroupFn cbcDecrypt;
  size_t encryptBlocksPerStep;
  size_t decryptBlocksPerStep;
  bool encryptReadsPreRotatedKeys;
};

// A path's kernels for each direction, widest to narrowest and
// null-terminated; the single-block path has none. Decryption's list serves
// ECB and CBC decryption.
constexpr int kMaxKernelsPerPath = 5;

struct BlockRunPath {
  const char* name;
  bool (*supported)();
  const BlockKernel* encryptKernels[kMaxKernelsPerPath + 1];
  const BlockKernel* decryptKernels[kMaxKernelsPerPath + 1];
  const char* needs;  // what `supported` asks of the processor and system, for messages
};

// Every path compiled into this build, whether or not this machine runs it.
const BlockRunPath* AllBlockRunPaths(size_t* count);
// The widest path this machine runs, chosen once.
const BlockRunPath& ChosenBlockRunPath();

void EncryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                       const KeyInstance& key);
void DecryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                       const KeyInstance& key);
void CbcDecryptBlocksWith(const BlockRunPath& path, const uint8_t* in, uint8_t* out, size_t blocks,
                          const KeyInstance& key, uint8_t* chain);

}  // namespace orv

// The extern declaration of every kernel record this build's paths name
// (defined in the kernel sources, cipher/kernels_*.cpp), and the paths'
// rows, generated from cipher/block_paths.table.
#include "cipher/block_path_rows.h"

#endif  // ORV_CIPHER_BLOCK_RUNS_H
