/*
 * Encrypts CBC runs through whichever table entry suits the processor. The first call finds the
 * cached pointer null, asks each entry's CPU test in table order and stores the winner; later
 * calls load that pointer and jump straight to its function. Selection takes the table as an
 * argument, so it works on lists other than the built-in one.
 */
#include "cipher/cbc_encrypt.h"

#include <atomic>

#include "cipher/cpu_features.h"
#include "cipher/serpent.h"

namespace orv {
namespace {

bool Always() { return true; }

// Why BMI first: docs/performance.md (serial CBC encryption).
constexpr CbcEncryptVariant kVariants[] = {
#if defined(ORV_X86_KERNELS)
    {"bmi", CpuHasBmi1AndBmi2, CbcEncryptBlocksBmi, "BMI1 and BMI2"},
#endif
    {"portable", Always, CbcEncryptBlocksPortable, "nothing"},
};

}  // namespace

const CbcEncryptVariant* AllCbcEncryptVariants(size_t* count) {
  *count = sizeof kVariants / sizeof kVariants[0];
  return kVariants;
}

const CbcEncryptVariant& FirstSupportedCbcEncryptVariant(const CbcEncryptVariant* variants,
                                                         size_t count) {
  // The last entry is returned without asking its test, so it must run on every machine, and count
  // must be at least 1. With two entries only variants[0] is tested; with one the loop does not
  // run.
  for (size_t i = 0; i + 1 < count; ++i) {
    if (variants[i].supported()) return variants[i];
  }
  return variants[count - 1];
}

const CbcEncryptVariant& ChosenCbcEncryptVariant() {
  // As ChosenBlockRunPath: a race only repeats the same choice.
  static std::atomic<const CbcEncryptVariant*> chosen{nullptr};
  const CbcEncryptVariant* variant = chosen.load(std::memory_order_acquire);
  if (variant == nullptr) {
    size_t count = 0;
    const CbcEncryptVariant* all = AllCbcEncryptVariants(&count);
    variant = &FirstSupportedCbcEncryptVariant(all, count);
    chosen.store(variant, std::memory_order_release);
  }
  return *variant;
}

void SerpentCbcEncryptBlocks(const uint8_t* in, uint8_t* out, size_t blocks,
                             const uint32_t* roundKeys, uint8_t* chain) {
  ChosenCbcEncryptVariant().run(in, out, blocks, roundKeys, chain);
}

}  // namespace orv
