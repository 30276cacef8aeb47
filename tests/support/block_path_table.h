// cipher/block_paths.table as the tests read it: a reader of their own,
// apart from the generator the build makes the cipher's path list with, so
// that a fault in either shows as a difference.
#ifndef ORV_TESTS_SUPPORT_BLOCK_PATH_TABLE_H
#define ORV_TESTS_SUPPORT_BLOCK_PATH_TABLE_H

#include <cstddef>
#include <string>
#include <vector>

namespace orv::test {

struct TableKernel {
  std::string record;  // kAvx2X1Kernel
  size_t blocksPerStep;
};

struct BlockPathRow {
  std::string name;
  std::vector<std::string> needs;  // sse2, avx2, avx512; empty for none
  std::vector<TableKernel> encrypt, decrypt;
};

// The rows of `build` (x86-64, x86 or other) in the table's order. Returns
// false, with `error` set, when the table cannot be read or a row does not
// parse.
bool ReadBlockPathRows(const std::string& build, std::vector<BlockPathRow>* rows,
                       std::string* error);

}  // namespace orv::test

#endif  // ORV_TESTS_SUPPORT_BLOCK_PATH_TABLE_H
