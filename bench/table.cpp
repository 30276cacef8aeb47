#include "bench/table.h"

#include "bench/ours.h"
#include "bench/peers.h"
#include "cipher/block_runs.h"

namespace orv::bench {
namespace {

constexpr Operation kOperations[] = {Operation::EcbEncrypt, Operation::EcbDecrypt,
                                     Operation::CbcEncrypt, Operation::CbcDecrypt};
constexpr size_t kKeySizes[] = {16, 32};

std::vector<Column> BlockColumns(Operation op, bool wide, bool floors) {
  std::vector<Column> columns = {{kOursColumn, "ours", &ModeLayerBlocks},
                                 {kPluginColumn, "plug-in", [](const JobParams& p) {
                                    return PluginBlocks(kDefaultPlugin, p);
                                  }}};
  // CBC encryption has one routine on every path: the chosen one only.
  columns.push_back({kCoreColumn, "core", &CoreBlocks});
  // Every path's core on short messages too, where a wide kernel's set-up
  // may cost more than it saves: which path is fastest at which length.
  if (wide || floors) {
    for (const BlockRunPath* path : MachinePaths()) {
      if (op == Operation::CbcEncrypt) break;
      columns.push_back({CoreColumnFor(path->name), std::string("core [") + path->name + "]",
                         [path](const JobParams& p) { return CoreBlocksOn(*path, p); }});
    }
  }
  if (floors) {
    columns.push_back({kCallFloorColumn, "call floor", &PluginPaddingBlockSizeCall});
    columns.push_back({kStringFloorColumn, "string floor", &HostStringOfSize});
  }
  if (!wide) return columns;
  for (const std::string& label : LoadedPluginLabels()) {
    if (label == kDefaultPlugin) continue;
    columns.push_back({PluginColumnFor(label), "plug-in [" + label + "]",
                       [label](const JobParams& p) { return PluginBlocks(label, p); }});
  }
  for (const Peer& peer : Peers()) columns.push_back({peer.name, peer.name, peer.blocks});
  return columns;
}

std::vector<Column> KeyColumns() {
  std::vector<Column> columns = {
      {kPrepareKeyColumn, "PrepareKey", &PrepareKeyAlone},
      {kConstructorColumn, "constructor", &PluginConstructor},
      {kConstructorNoKeyColumn, "no-key constructor", &PluginConstructorNoKey}};
  for (const Peer& peer : Peers()) columns.push_back({peer.name, peer.name, peer.keySetup});
  return columns;
}

std::vector<Row> MakeRows() {
  std::vector<Row> rows;
  // Short messages show what a call costs beyond the cipher, against the
  // host's own part of it; the peers' per-call overhead is not what the
  // plug-in competes on. A single block with either key size.
  for (size_t bytes : kSmallSizes) {
    for (size_t keyBytes : kKeySizes) {
      if (keyBytes != 16 && bytes != 16) continue;
      for (Operation op : kOperations)
        rows.push_back(
            {RowKind::Blocks, op, keyBytes, bytes, BlockColumns(op, false, keyBytes == 16)});
    }
  }
  for (size_t bytes : {size_t{64} << 10, size_t{1} << 20}) {
    for (size_t keyBytes : kKeySizes) {
      for (Operation op : kOperations)
        rows.push_back({RowKind::Blocks, op, keyBytes, bytes, BlockColumns(op, true, false)});
    }
  }
  for (size_t keyBytes : kKeySizes)
    rows.push_back({RowKind::KeySetup, Operation::EcbEncrypt, keyBytes, 0, KeyColumns()});
  return rows;
}

std::string Compact(std::string text) {
  for (char& c : text) {
    if (c == ' ') c = '_';
  }
  return text;
}

}  // namespace

std::string CoreColumnFor(const std::string& path) { return "core@" + path; }
std::string PluginColumnFor(const std::string& path) { return "plugin@" + path; }

const std::vector<Row>& TableRows() {
  static const std::vector<Row> rows = MakeRows();
  return rows;
}

std::string RowId(const Row& row) {
  const std::string key = "key" + std::to_string(row.keyBytes);
  if (row.kind == RowKind::KeySetup) return "key_setup/" + key;
  return Compact(OperationName(row.op)) + "/" + key + "/" + Compact(SizeName(row.bytes));
}

std::string BenchmarkName(const Row& row, const std::string& columnId) {
  return RowId(row) + "/" + Compact(columnId);
}

}  // namespace orv::bench
