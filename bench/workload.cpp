/*
 * Builds the keys, IV and two buffers that the measurements share, and names operations and sizes
 * for the tables. SharedWorkload() makes them on first use and returns the same object from then
 * on, with KeyOfSize() picking a key out of it.
 */
#include "bench/workload.h"

#include <cstdlib>
#include <random>

namespace orv::bench {
namespace {

Bytes RandomBytes(std::mt19937& rng, size_t count) {
  Bytes bytes(count);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(rng());
  return bytes;
}

// aligned_alloc needs a size that is a multiple of the alignment: 1 MiB is 16384 times 64.
uint8_t* RandomBuffer(std::mt19937& rng) {
  // Never freed: the buffers live as long as the process.
  auto* buffer = static_cast<uint8_t*>(std::aligned_alloc(64, kLargestBuffer));
  if (buffer == nullptr) std::abort();
  for (size_t i = 0; i < kLargestBuffer; ++i) buffer[i] = static_cast<uint8_t>(rng());
  return buffer;
}

Workload MakeWorkload() {
  // All draws come from one generator, so reordering or resizing them changes the bytes of
  // whatever is drawn later.
  std::mt19937 rng(20240605);
  Workload w;
  w.key16 = RandomBytes(rng, 16);
  w.key32 = RandomBytes(rng, 32);
  w.iv = RandomBytes(rng, 16);
  w.input = RandomBuffer(rng);
  w.output = RandomBuffer(rng);
  return w;
}

}  // namespace

const char* OperationName(Operation op) {
  switch (op) {
    case Operation::EcbEncrypt:
      return "ECB encrypt";
    case Operation::EcbDecrypt:
      return "ECB decrypt";
    case Operation::CbcEncrypt:
      return "CBC encrypt";
    case Operation::CbcDecrypt:
      return "CBC decrypt";
  }
  return "?";
}

bool IsCbc(Operation op) { return op == Operation::CbcEncrypt || op == Operation::CbcDecrypt; }
bool IsEncrypt(Operation op) { return op == Operation::EcbEncrypt || op == Operation::CbcEncrypt; }

const Workload& SharedWorkload() {
  static const Workload workload = MakeWorkload();
  return workload;
}

const Bytes& KeyOfSize(size_t keyBytes) {
  // Any size other than 16 yields the 32-byte key.
  return keyBytes == 16 ? SharedWorkload().key16 : SharedWorkload().key32;
}

Bytes Reversed(const Bytes& bytes) { return Bytes(bytes.rbegin(), bytes.rend()); }

std::string SizeName(size_t bytes) {
  // Only exact multiples take the larger unit: 65536 is "64 KiB", but 1536 stays "1536 B".
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) {
    return std::to_string(bytes >> 20) + " MiB";
  }
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " B";
}

}  // namespace orv::bench
