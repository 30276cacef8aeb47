#include <memory>
#include <stdexcept>
#include <string>

#include "bench/ours.h"
#include "cipher/serpent.h"

namespace orv::bench {

// The multi-block routines beneath the mode layer, so the table shows what
// the mode layer and the plug-in add on top of them.
Job CoreBlocks(const JobSpec& spec) {
  auto key = std::make_shared<KeyInstance>();
  std::string text(2 * spec.key.size() + 1, '\0');
  BytesToHex(spec.key.data(), text.data(), static_cast<int32_t>(spec.key.size()));
  if (PrepareKey(key.get(), DirEncrypt, static_cast<int32_t>(8 * spec.key.size()), text.c_str()) !=
      1) {
    throw std::runtime_error("PrepareKey refused the benchmark key");
  }
  const JobSpec s = spec;
  const size_t blocks = spec.bytes / kBlockBytes;
  switch (spec.op) {
    case Operation::EcbEncrypt:
      return [key, s, blocks] { SerpentEncryptBlocks(s.in, s.out, blocks, key->roundKeys); };
    case Operation::EcbDecrypt:
      return [key, s, blocks] { SerpentDecryptBlocks(s.in, s.out, blocks, key->roundKeys); };
    case Operation::CbcDecrypt: {
      auto chain = std::make_shared<Bytes>(Reversed(spec.iv));
      return [key, s, blocks, chain] {
        SerpentCbcDecryptBlocks(s.in, s.out, blocks, key->roundKeys, chain->data());
      };
    }
    case Operation::CbcEncrypt:
      break;
  }
  throw std::logic_error("CBC encryption has no multi-block routine");
}

}  // namespace orv::bench
