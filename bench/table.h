// The rows of the comparison and the columns measured in each. Build them
// only after every plug-in is loaded: the per-path columns depend on it. Benchmarks
// are registered row by row, so the columns of a row run back to back and
// their ratios are not skewed by the clock drifting over the whole run.
#ifndef ORV_BENCH_TABLE_H
#define ORV_BENCH_TABLE_H

#include <cstddef>
#include <string>
#include <vector>

#include "bench/workload.h"

namespace orv::bench {

enum class RowKind { Blocks, KeySetup };

// Column ids the summary refers to.
inline constexpr const char* kOursColumn = "ours";
inline constexpr const char* kCoreColumn = "core";
inline constexpr const char* kPluginColumn = "plugin";
inline constexpr const char* kPrepareKeyColumn = "PrepareKey";
inline constexpr const char* kConstructorColumn = "constructor";
inline constexpr const char* kConstructorNoKeyColumn = "constructor_no_key";
// Floors of a short message's call, in its row: a PaddingBlockSize call
// through the host, and the host making and dropping a string of the row's
// size.
inline constexpr const char* kCallFloorColumn = "call_floor";
inline constexpr const char* kStringFloorColumn = "string_floor";

// The short messages measured with their floors (16-byte key).
inline constexpr size_t kSmallSizes[] = {16, 64, 256, 1024, 4096};

// Per-path columns: the multi-block core on a path this machine runs, and a
// plug-in built with that path pinned (when one was loaded).
std::string CoreColumnFor(const std::string& path);
std::string PluginColumnFor(const std::string& path);

struct Column {
  std::string id;
  std::string title;
  JobMaker make;
};

struct Row {
  RowKind kind;
  Operation op;  // Blocks rows only
  size_t keyBytes;
  size_t bytes;  // Blocks rows only
  std::vector<Column> columns;
};

const std::vector<Row>& TableRows();
std::string RowId(const Row& row);
std::string BenchmarkName(const Row& row, const std::string& columnId);

}  // namespace orv::bench

#endif  // ORV_BENCH_TABLE_H
