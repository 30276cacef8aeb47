/*
 * Builds jobs that call the multi-block routines directly, with the key schedule and chaining
 * value prepared when the job is made, not when it runs. CoreBlocks passes everything but CBC
 * encryption to CoreBlocksOn with the chosen path. A job shares ownership of its key and chain but
 * only borrows the input, the output and the path, which must outlive it.
 */
#include <memory>
#include <stdexcept>
#include <string>

#include "bench/ours.h"
#include "cipher/block_runs.h"
#include "cipher/serpent.h"

namespace orv::bench {

// The multi-block routines beneath the mode layer, so the table shows what
// the mode layer and the plug-in add on top of them; on any path this
// machine runs, not only the one chosen at start.
namespace {

std::shared_ptr<KeyInstance> PreparedKey(const JobParams& params) {
  auto key = std::make_shared<KeyInstance>();
  // Two hex digits per byte and room for a terminator: a 16-byte key takes 33 characters.
  std::string text(2 * params.key.size() + 1, '\0');
  BytesToHex(params.key.data(), text.data(), static_cast<int32_t>(params.key.size()));
  if (PrepareKey(key.get(), DirEncrypt, static_cast<int32_t>(8 * params.key.size()),
                 text.c_str()) != 1) {
    throw std::runtime_error("PrepareKey refused the benchmark key");
  }
  return key;
}

}  // namespace

Job CoreBlocksOn(const BlockRunPath& path, const JobParams& params) {
  auto key = PreparedKey(params);
  const JobParams s = params;
  // The division drops a partial block at the end.
  const size_t blocks = params.bytes / kBlockBytes;
  const BlockRunPath* p = &path;
  switch (params.op) {
    case Operation::EcbEncrypt:
      return [key, s, blocks, p] { EncryptBlocksWith(*p, s.in, s.out, blocks, *key); };
    case Operation::EcbDecrypt:
      return [key, s, blocks, p] { DecryptBlocksWith(*p, s.in, s.out, blocks, *key); };
    case Operation::CbcDecrypt: {
      // Held by shared pointer because the lambda's captures are const, while the routine still
      // gets a writable buffer.
      auto chain = std::make_shared<Bytes>(Reversed(params.iv));
      return [key, s, blocks, chain, p] {
        CbcDecryptBlocksWith(*p, s.in, s.out, blocks, *key, chain->data());
      };
    }
    case Operation::CbcEncrypt:
      break;
  }
  throw std::logic_error("CBC encryption has no multi-block routine");
}

Job CoreBlocks(const JobParams& params) {
  if (params.op != Operation::CbcEncrypt) return CoreBlocksOn(ChosenBlockRunPath(), params);
  auto key = PreparedKey(params);
  auto chain = std::make_shared<Bytes>(Reversed(params.iv));
  const JobParams s = params;
  const size_t blocks = params.bytes / kBlockBytes;
  return [key, s, blocks, chain] {
    SerpentCbcEncryptBlocks(s.in, s.out, blocks, key->roundKeys, chain->data());
  };
}

std::vector<const BlockRunPath*> MachinePaths() {
  size_t count = 0;
  const BlockRunPath* paths = AllBlockRunPaths(&count);
  std::vector<const BlockRunPath*> runnable;
  for (size_t i = 0; i < count; ++i) {
    // The result points into the path table and keeps its order.
    if (paths[i].supported()) runnable.push_back(&paths[i]);
  }
  return runnable;
}

}  // namespace orv::bench
