#include "cli/secret_bytes.h"

namespace orv::cli {

void WipeBytes(void* bytes, std::size_t count) {
  volatile unsigned char* target = static_cast<volatile unsigned char*>(bytes);
  for (std::size_t i = 0; i < count; ++i) target[i] = 0;
}

// The whole capacity: a string that shrank still holds old bytes past its end.
void WipeString(std::string& text) {
  text.resize(text.capacity());
  WipeBytes(text.data(), text.size());
  text.clear();
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
  WipeString(other.bytes_);
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    WipeString(bytes_);
    bytes_ = std::move(other.bytes_);
    WipeString(other.bytes_);
  }
  return *this;
}

}  // namespace orv::cli
