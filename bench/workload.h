// What every measured library works on: the same keys, IV and buffers, and
// the operations of a table row.
#ifndef ORV_BENCH_WORKLOAD_H
#define ORV_BENCH_WORKLOAD_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orv::bench {

using Bytes = std::vector<uint8_t>;

enum class Operation { EcbEncrypt, EcbDecrypt, CbcEncrypt, CbcDecrypt };

const char* OperationName(Operation op);
bool IsCbc(Operation op);
bool IsEncrypt(Operation op);

constexpr size_t kLargestBuffer = size_t{1} << 20;

// Keys and IV in our byte order: key byte 0 is the first byte of the key
// string the plug-in is given. The peers take both reversed.
struct Workload {
  Bytes key16;
  Bytes key32;
  Bytes iv;
  uint8_t* input;   // kLargestBuffer bytes, 64-byte aligned
  uint8_t* output;  // likewise, never overlapping input
};

// Filled once from a fixed seed, so every run measures the same bytes.
const Workload& SharedWorkload();
const Bytes& KeyOfSize(size_t keyBytes);

Bytes Reversed(const Bytes& bytes);
std::string SizeName(size_t bytes);

// One measured unit of work. Block jobs process `bytes` bytes from `in` to
// `out` per call (CBC jobs chain on from call to call); key jobs prepare
// their key once per call.
struct JobParams {
  Operation op;
  Bytes key;  // our byte order
  Bytes iv;   // our byte order
  const uint8_t* in;
  uint8_t* out;
  size_t bytes;
};

using Job = std::function<void()>;
using JobMaker = std::function<Job(const JobParams& params)>;

}  // namespace orv::bench

#endif  // ORV_BENCH_WORKLOAD_H
