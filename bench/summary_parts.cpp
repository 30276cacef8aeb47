/*
 * Turns stored rates into the figures that tables and goals show. A lookup finds the table row for
 * an operation, key and size, joins it with a column into a benchmark name, and converts that
 * benchmark's rate to MB/s or nanoseconds. Whatever is absent travels on as an empty optional and
 * prints as "-", so one unmeasured benchmark does not stop the summary.
 */
#include "bench/summary_parts.h"

#include <cstdio>

namespace orv::bench {
namespace {

const Row* FindRow(RowKind kind, Operation op, size_t keyBytes, size_t bytes) {
  for (const Row& row : TableRows()) {
    if (row.kind != kind || row.keyBytes != keyBytes) continue;
    // Key set-up rows match on key size alone, which is why keyNs can pass an arbitrary operation
    // and zero bytes.
    if (kind == RowKind::KeySetup || (row.op == op && row.bytes == bytes)) return &row;
  }
  return nullptr;
}

}  // namespace

std::string Cell(std::optional<double> value, const char* format) {
  if (!value) return "-";
  char text[32];
  std::snprintf(text, sizeof text, format, *value);
  return text;
}

std::optional<double> Ratio(std::optional<double> a, std::optional<double> b) {
  // A divisor of zero or less counts as not measured, so no infinite ratio reaches a goal.
  if (!a || !b || *b <= 0) return std::nullopt;
  return *a / *b;
}

std::string Where(Operation op, size_t keyBytes, size_t bytes) {
  return std::string(OperationName(op)) + " " + std::to_string(keyBytes) + "B " + SizeName(bytes);
}

std::optional<double> Megabytes(const MeasuredMap& measured, const Row& row,
                                const std::string& column) {
  auto found = measured.find(BenchmarkName(row, column));
  if (found == measured.end() || found->second.bytesPerSecond <= 0) return std::nullopt;
  return found->second.bytesPerSecond / 1e6;
}

std::optional<double> Nanoseconds(const MeasuredMap& measured, const Row& row,
                                  const std::string& column) {
  auto found = measured.find(BenchmarkName(row, column));
  if (found == measured.end()) return std::nullopt;
  // A call rate is used first; otherwise the time is that of one call over the row's bytes: 1024
  // bytes at 512 MB/s take 2000 ns.
  if (found->second.callsPerSecond > 0) return 1e9 / found->second.callsPerSecond;
  if (found->second.bytesPerSecond > 0)
    return 1e9 * static_cast<double>(row.bytes) / found->second.bytesPerSecond;
  return std::nullopt;
}

std::optional<double> Lookup::mbps(Operation op, size_t keyBytes, size_t bytes,
                                   const std::string& column) const {
  const Row* row = FindRow(RowKind::Blocks, op, keyBytes, bytes);
  return row == nullptr ? std::nullopt : Megabytes(measured, *row, column);
}

std::optional<double> Lookup::callNs(Operation op, size_t keyBytes, size_t bytes,
                                     const std::string& column) const {
  const Row* row = FindRow(RowKind::Blocks, op, keyBytes, bytes);
  return row == nullptr ? std::nullopt : Nanoseconds(measured, *row, column);
}

std::optional<double> Lookup::keyNs(size_t keyBytes, const std::string& column) const {
  const Row* row = FindRow(RowKind::KeySetup, Operation::EcbEncrypt, keyBytes, 0);
  return row == nullptr ? std::nullopt : Nanoseconds(measured, *row, column);
}

std::optional<double> OwnNs(const Lookup& at, Operation op, size_t bytes) {
  const std::optional<double> plugin = at.callNs(op, 16, bytes, kPluginColumn);
  const std::optional<double> call = at.callNs(op, 16, bytes, kCallFloorColumn);
  const std::optional<double> string = at.callNs(op, 16, bytes, kStringFloorColumn);
  if (!plugin || !call || !string) return std::nullopt;
  // Takes both floors off the plug-in's time: 500 - 60 - 40 leaves 400 ns. Noise can push this
  // below zero, so check it before dividing.
  return *plugin - *call - *string;
}

const DllMeasurement* FindDll(const std::vector<DllMeasurement>& dll, const std::string& path,
                              Operation op, size_t bytes) {
  for (const DllMeasurement& m : dll) {
    // The first matching row wins, and the pointer is good only while `dll` is unchanged.
    if (m.path == path && m.op == op && m.bytes == bytes) return &m;
  }
  return nullptr;
}

}  // namespace orv::bench
