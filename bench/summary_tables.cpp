/*
 * Prints the summary's tables to standard output and writes the chart's CSV, from figures that are
 * already measured. Most tables walk TableRows(), or the operations and short sizes directly, look
 * each figure up by row and column id, and hand the optional result to Cell and Ratio, so a column
 * without a measurement travels as an empty value rather than a zero. The DLL table alone works
 * from its own list of measurements. TableRows() is built once, on first use, so the plug-ins must
 * be loaded before any of these functions runs.
 */
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>

#include "bench/ours.h"
#include "bench/peers.h"
#include "bench/summary_parts.h"
#include "cipher/block_runs.h"

namespace orv::bench {
namespace {

// The processor, and those of its features that decide which paths exist.
std::string MachineLine() {
  // If the file cannot be opened the loop never runs, and the result is "unknown processor; no
  // SIMD features listed".
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, model = "unknown processor", flags;
  while (std::getline(cpuinfo, line)) {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    // Keys are padded with tabs before the colon, so "model name\t: X" must be trimmed to "model
    // name" to match below. The value starts two characters after the colon, past the space; a
    // line that ends at its colon yields an empty value instead of an out-of-range substr.
    const std::string key = line.substr(0, line.find_last_not_of(" \t", colon - 1) + 1);
    const std::string value = colon + 2 <= line.size() ? line.substr(colon + 2) : "";
    // The file repeats these entries for each logical processor. The first of each is kept, and
    // the loop stops once both are found.
    if (key == "model name" && model == "unknown processor") model = value;
    if (key == "flags" && flags.empty()) flags = value;
    if (model != "unknown processor" && !flags.empty()) break;
  }
  // Whole words go into a set because a substring search would find "avx" inside "avx2".
  std::set<std::string> present;
  std::istringstream words(flags);
  for (std::string w; words >> w;) present.insert(w);
  std::string shown;
  for (const char* f : {"sse2", "ssse3", "sse4_1", "avx", "avx2", "bmi2", "avx512f", "avx512vl",
                        "avx512dq", "avx512bw"}) {
    // Features appear in the order of the list above, not in the order the kernel reports them.
    if (present.count(f)) shown += std::string(shown.empty() ? "" : " ") + f;
  }
  return model + "; " + (shown.empty() ? "no SIMD features listed" : shown);
}

}  // namespace

void PrintWhichPaths(const std::string& chosen) {
  std::printf("machine: %s\n", MachineLine().c_str());
  std::printf("our block paths on this machine:");
  for (const BlockRunPath* path : MachinePaths()) std::printf(" %s", path->name);
  std::printf("; CPUID chooses %s (ours, plug-in and core columns)\n", chosen.c_str());
  std::printf("plug-ins with a pinned path:");
  bool any = false;
  for (const std::string& label : LoadedPluginLabels()) {
    // The default plug-in has no pinned path, so it does not count: with it alone loaded, the line
    // ends in "none".
    if (label == kDefaultPlugin) continue;
    std::printf(" %s", label.c_str());
    any = true;
  }
  std::printf("%s\n", any ? "" : " none (bench/run.sh builds them)");
  std::printf("peers, as each library reports itself:\n");
  for (const Peer& peer : Peers()) std::printf("  %-9s %s\n", peer.name, peer.whichPath().c_str());
}

void PrintBlockTable(const MeasuredMap& measured, const std::string& chosen) {
  std::printf(
      "\nThroughput in MB/s (10^6 bytes per second). ours: the mode layer; plug-in: Encrypt or\n"
      "Decrypt on host strings through the stand-in host; core: the multi-block routines\n"
      "beneath the mode layer; all three on the path CPUID chose [%s]; x: ours / that column\n",
      chosen.c_str());
  std::printf("%-12s %-4s %-7s %7s %7s %5s %7s", "operation", "key", "size", "ours", "plug-in",
              "p/o", "core");
  for (const Peer& peer : Peers()) std::printf(" | %9s %5s", peer.name, "x");
  std::printf(" | %-9s %5s\n", "best peer", "x");
  for (const Row& row : TableRows()) {
    // Keeps the single block and the wide sizes. 16 passes the first test and 65536 the second,
    // while 64 to 4096 bytes are left to PrintSmallMessageTable.
    if (row.kind != RowKind::Blocks || (row.bytes > 16 && row.bytes < kWideSizes[0])) continue;
    const std::optional<double> ours = Megabytes(measured, row, kOursColumn);
    const std::optional<double> plugin = Megabytes(measured, row, kPluginColumn);
    std::printf("%-12s %-4s %-7s %7s %7s %5s %7s", OperationName(row.op),
                (std::to_string(row.keyBytes) + "B").c_str(), SizeName(row.bytes).c_str(),
                Cell(ours, "%.0f").c_str(), Cell(plugin, "%.0f").c_str(),
                Cell(Ratio(plugin, ours), "%.2f").c_str(),
                Cell(Megabytes(measured, row, kCoreColumn), "%.0f").c_str());
    // Single-block rows are built without peer columns. When no peer has a figure, best stays
    // empty and the name stays "-".
    std::optional<double> best;
    std::string bestName = "-";
    for (const Peer& peer : Peers()) {
      const std::optional<double> theirs = Megabytes(measured, row, peer.name);
      std::printf(" | %9s %5s", Cell(theirs, "%.0f").c_str(),
                  Cell(Ratio(ours, theirs), "%.2f").c_str());
      // Throughput, so larger wins; the strict comparison leaves a tie with the peer listed first.
      if (theirs && (!best || *theirs > *best)) {
        best = theirs;
        bestName = peer.name;
      }
    }
    std::printf(" | %-9s %5s\n", bestName.c_str(), Cell(Ratio(ours, best), "%.2f").c_str());
  }
}

// Every path side by side: the core routines in this process, and the
// plug-ins built with that path pinned.
void PrintPathTable(const MeasuredMap& measured) {
  // One list of names serves both the headings and the cells, which keeps the two groups of
  // columns in the same order.
  std::vector<std::string> paths;
  for (const BlockRunPath* path : MachinePaths()) paths.push_back(path->name);
  std::printf(
      "\nEvery path, MB/s: core [path] in this process, plug-in [path] built pinned to it\n");
  std::printf("%-12s %-4s %-7s", "operation", "key", "size");
  for (const std::string& p : paths) std::printf(" %14s", ("core [" + p + "]").c_str());
  for (const std::string& p : paths) std::printf(" %16s", ("plug-in [" + p + "]").c_str());
  std::printf("\n");
  for (const Row& row : TableRows()) {
    // Columns for pinned plug-ins exist in the wide rows only. CBC encryption rows have no
    // per-path core column, because that operation has one routine on every path.
    if (row.kind != RowKind::Blocks || row.bytes < kWideSizes[0]) continue;
    std::printf("%-12s %-4s %-7s", OperationName(row.op),
                (std::to_string(row.keyBytes) + "B").c_str(), SizeName(row.bytes).c_str());
    for (const std::string& p : paths)
      std::printf(" %14s", Cell(Megabytes(measured, row, CoreColumnFor(p)), "%.0f").c_str());
    for (const std::string& p : paths)
      std::printf(" %16s", Cell(Megabytes(measured, row, PluginColumnFor(p)), "%.0f").c_str());
    std::printf("\n");
  }
}

// Which path's multi-block routines run a short message fastest: the
// crossover between the wide kernels' set-up and their width.
namespace {

// Relies on the short rows with a 16-byte key carrying a core column for each path; the 32-byte
// short row does not have them.
void PrintShortPathTable(const Lookup& at) {
  std::printf(
      "\nShort messages, the multi-block routines alone on each path, ns per call (16-byte key)\n");
  std::printf("%-12s %-6s", "operation", "size");
  for (const BlockRunPath* path : MachinePaths()) std::printf(" %14s", path->name);
  std::printf("  fastest\n");
  for (Operation op : kAllOperations) {
    if (op == Operation::CbcEncrypt) continue;  // one routine on every path
    for (size_t bytes : kSmallSizes) {
      std::printf("%-12s %-6s", OperationName(op), SizeName(bytes).c_str());
      std::optional<double> best;
      std::string bestName = "-";
      for (const BlockRunPath* path : MachinePaths()) {
        const std::optional<double> ns = at.callNs(op, 16, bytes, CoreColumnFor(path->name));
        std::printf(" %14s", Cell(ns, "%.0f").c_str());
        // Times, so smaller wins, the reverse of the peer comparison in PrintBlockTable; a tie
        // stays with the earlier path.
        if (ns && (!best || *ns < *best)) {
          best = ns;
          bestName = path->name;
        }
      }
      std::printf("  %s\n", bestName.c_str());
    }
  }
}

}  // namespace

// Short messages through the host, 16-byte key, ns per call: the call, its
// floors (a PaddingBlockSize call through the host; the host making, taking
// as a result and dropping a string of that size), the plug-in's own share (the call
// less both floors), the multi-block routines alone on the same bytes, and
// the plug-in's own rate against its rate over 1 MiB.
void PrintSmallMessageTable(const Lookup& at) {
  std::printf(
      "\nShort messages through the stand-in host, 16-byte key, ns per call. own = plug-in less\n"
      "the call floor (PaddingBlockSize through the host) and the string floor (the host making,\n"
      "taking as a result and dropping the result string); over core = own less the multi-block\n"
      "routines alone; own/1MiB = own rate against the plug-in's rate over 1 MiB\n");
  std::printf("%-12s %-6s %8s %6s %7s %8s %8s %8s %8s %8s\n", "operation", "size", "plug-in",
              "call", "string", "own", "core", "over", "own MB/s", "own/1MiB");
  for (Operation op : kAllOperations) {
    // The plug-in's rate over 1 MiB, fetched once per operation as the yardstick for each short
    // size below.
    const std::optional<double> wide = at.mbps(op, 16, kMiB, kPluginColumn);
    for (size_t bytes : kSmallSizes) {
      // With a call of 300 ns, a call floor of 40 and a string floor of 60, own is 200 ns; if the
      // core takes 150 of those, over is 50.
      const std::optional<double> own = OwnNs(at, op, bytes);
      const std::optional<double> core = at.callNs(op, 16, bytes, kCoreColumn);
      std::optional<double> ownRate;
      // Bytes per ns times 1000 is MB/s: 1024 bytes in 512 ns is 2 bytes per ns, or 2000 MB/s. Own
      // is a difference of separate measurements and can come out at zero or below, where a rate
      // would mean nothing, so it stays empty.
      if (own && *own > 0) ownRate = 1e3 * static_cast<double>(bytes) / *own;
      std::optional<double> over;
      // May be negative when the two figures lie close together; it is printed as it is.
      if (own && core) over = *own - *core;
      std::printf("%-12s %-6s %8s %6s %7s %8s %8s %8s %8s %8s\n", OperationName(op),
                  SizeName(bytes).c_str(),
                  Cell(at.callNs(op, 16, bytes, kPluginColumn), "%.0f").c_str(),
                  Cell(at.callNs(op, 16, bytes, kCallFloorColumn), "%.0f").c_str(),
                  Cell(at.callNs(op, 16, bytes, kStringFloorColumn), "%.0f").c_str(),
                  Cell(own, "%.0f").c_str(), Cell(core, "%.0f").c_str(), Cell(over, "%.0f").c_str(),
                  Cell(ownRate, "%.0f").c_str(), Cell(Ratio(ownRate, wide), "%.2f").c_str());
    }
  }
  PrintShortPathTable(at);
}

void PrintDllTable(const std::vector<DllMeasurement>& dll) {
  std::printf(
      "\nThe 32-bit DLL under Wine against the x86-64 plug-in, same path pinned in both, MB/s,\n"
      "16-byte key (plain throughput tool, the two taking turns): plug-in through the stand-in\n"
      "host, out of place; kernel: the multi-block routines alone, in place\n");
  // The heading is already out, so a run without the DLL still shows the table and how to fill it.
  if (dll.empty()) {
    std::printf("  not measured in this run (./dev.sh bench measures it)\n");
    return;
  }
  std::printf("  %-13s %-12s %-7s %9s %9s %7s | %9s %9s %7s\n", "path", "operation", "size",
              "x64 plug", "DLL plug", "DLL/x64", "x64 kern", "DLL kern", "DLL/x64");
  // Rows follow the order of the list. Both ratios put the DLL on top, so 0.80 means it reaches
  // 80% of the x86-64 rate.
  for (const DllMeasurement& m : dll) {
    std::printf("  %-13s %-12s %-7s %9s %9s %7s | %9s %9s %7s\n", m.path.c_str(),
                OperationName(m.op), SizeName(m.bytes).c_str(), Cell(m.x86Plugin, "%.0f").c_str(),
                Cell(m.dllPlugin, "%.0f").c_str(),
                Cell(Ratio(m.dllPlugin, m.x86Plugin), "%.2f").c_str(),
                Cell(m.x86Kernel, "%.0f").c_str(), Cell(m.dllKernel, "%.0f").c_str(),
                Cell(Ratio(m.dllKernel, m.x86Kernel), "%.2f").c_str());
  }
}

void PrintKeyTable(const MeasuredMap& measured) {
  std::printf(
      "\nKey set-up in ns per key (constructor: Serpent(key, 2, ECB) through the host, both\n"
      "directions' schedules plus the host's key string; no-key constructor: the same with\n"
      "keyType -1, which prepares no key, so the rest of the call); x = peer ns / PrepareKey ns\n");
  for (const Row& row : TableRows()) {
    if (row.kind != RowKind::KeySetup) continue;
    // The divisor for each peer in this row, taken from the same key size.
    const std::optional<double> prepare = Nanoseconds(measured, row, kPrepareKeyColumn);
    std::printf("%2zu-byte key:", row.keyBytes);
    for (const Column& column : row.columns) {
      const std::optional<double> ns = Nanoseconds(measured, row, column.id);
      // Peers are recognised by exclusion. Another column of our own added to the key rows must be
      // excluded here too, or it gets a peer's ratio. An x of 2.00 means the peer takes twice as
      // long as PrepareKey.
      const bool peer = column.id != kPrepareKeyColumn && column.id != kConstructorColumn &&
                        column.id != kConstructorNoKeyColumn;
      std::printf("  %s %s", column.title.c_str(), Cell(ns, "%.0f").c_str());
      if (peer) std::printf(" (x %s)", Cell(Ratio(ns, prepare), "%.2f").c_str());
    }
    std::printf("\n");
  }
}

// Every median, for the chart: block rows in MB/s, key rows in ns.
void WriteCsv(const std::string& file, const MeasuredMap& measured) {
  // Walks each row's own columns, so it also covers the short sizes, floors and per-path columns
  // that the block table leaves out.
  std::ofstream out(file);
  out << "kind,operation,key_bytes,bytes,column,title,value\n";
  for (const Row& row : TableRows()) {
    for (const Column& column : row.columns) {
      const bool blocks = row.kind == RowKind::Blocks;
      const std::optional<double> value =
          blocks ? Megabytes(measured, row, column.id) : Nanoseconds(measured, row, column.id);
      // A column without a figure gets no line at all, rather than an empty field.
      if (!value) continue;
      // Fields are not quoted, so column ids and titles must stay free of commas. Key rows carry
      // ECB encrypt merely as a filler operation, hence the fixed text in its place.
      out << (blocks ? "MBps" : "ns") << ',' << (blocks ? OperationName(row.op) : "key set-up")
          << ',' << row.keyBytes << ',' << row.bytes << ',' << column.id << ',' << column.title
          << ',' << *value << '\n';
    }
  }
  // A failed open leaves the stream in its failed state and the writes above do nothing, so one
  // check here is enough; the run goes on.
  if (!out) std::fprintf(stderr, "could not write %s\n", file.c_str());
}

}  // namespace orv::bench
