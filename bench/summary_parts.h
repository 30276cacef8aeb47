// What the summary's tables and its goals share: the medians by row and
// column, the ratios between them, and the printing of one cell. The
// tables live in summary_tables.cpp, the goals in summary_goals.cpp.
#ifndef ORV_BENCH_SUMMARY_PARTS_H
#define ORV_BENCH_SUMMARY_PARTS_H

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bench/summary.h"
#include "bench/table.h"
#include "bench/workload.h"

namespace orv::bench {

using MeasuredMap = std::map<std::string, Measured>;

inline constexpr size_t kMiB = size_t{1} << 20;
inline constexpr size_t kWideSizes[] = {size_t{64} << 10, kMiB};
inline constexpr size_t kKeySizes[] = {16, 32};
inline constexpr Operation kAllOperations[] = {Operation::EcbEncrypt, Operation::EcbDecrypt,
                                               Operation::CbcEncrypt, Operation::CbcDecrypt};

std::string Cell(std::optional<double> value, const char* format);
std::optional<double> Ratio(std::optional<double> a, std::optional<double> b);
std::string Where(Operation op, size_t keyBytes, size_t bytes);

// MB/s of a block row's column; ns per call of any row's column.
std::optional<double> Megabytes(const MeasuredMap& measured, const Row& row,
                                const std::string& column);
std::optional<double> Nanoseconds(const MeasuredMap& measured, const Row& row,
                                  const std::string& column);

// What the summary asks of the measurements, by row and column.
struct Lookup {
  const MeasuredMap& measured;
  std::optional<double> mbps(Operation op, size_t keyBytes, size_t bytes,
                             const std::string& column) const;
  // ns per call of a block row's column (its bytes at its rate).
  std::optional<double> callNs(Operation op, size_t keyBytes, size_t bytes,
                               const std::string& column) const;
  std::optional<double> keyNs(size_t keyBytes, const std::string& column) const;
};

// The plug-in's own time per Encrypt or Decrypt call: the call through the
// host less the host's part of it, the routine call itself (a
// PaddingBlockSize call) and making and dropping the result string.
std::optional<double> OwnNs(const Lookup& at, Operation op, size_t bytes);

// The DLL's figure for one path, operation and size, and the x86-64 one's.
const DllMeasurement* FindDll(const std::vector<DllMeasurement>& dll, const std::string& path,
                              Operation op, size_t bytes);

void PrintWhichPaths(const std::string& chosen);
void PrintBlockTable(const MeasuredMap& measured, const std::string& chosen);
void PrintPathTable(const MeasuredMap& measured);
void PrintSmallMessageTable(const Lookup& at);
void PrintDllTable(const std::vector<DllMeasurement>& dll);
void PrintKeyTable(const MeasuredMap& measured);
void PrintGoals(const Lookup& at, const std::vector<DllMeasurement>& dll);
void WriteCsv(const std::string& file, const MeasuredMap& measured);

}  // namespace orv::bench

#endif  // ORV_BENCH_SUMMARY_PARTS_H
