#include "cli/pkcs7.h"

#include "cli/key_material.h"

namespace orv::cli {

std::string Pkcs7Padding(uint64_t length) {
  const std::size_t count = kBlockBytes - static_cast<std::size_t>(length % kBlockBytes);
  return std::string(count, static_cast<char>(count));
}

// Every byte of the block is looked at whatever the verdict, so the time
// taken does not tell how much of the padding was right.
std::optional<std::size_t> Pkcs7PaddingLength(std::string_view lastBlock) {
  if (lastBlock.size() != kBlockBytes) return std::nullopt;
  const unsigned count = static_cast<unsigned char>(lastBlock[kBlockBytes - 1]);
  unsigned bad = (count == 0) | (count > kBlockBytes);
  for (std::size_t i = 0; i < kBlockBytes; ++i) {
    const bool inPadding = i >= kBlockBytes - count;
    bad |= inPadding & (static_cast<unsigned char>(lastBlock[i]) != count);
  }
  if (bad) return std::nullopt;
  return count;
}

}  // namespace orv::cli
