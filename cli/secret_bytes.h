// Key material held by the tool: wiped when it goes away, so no copy of a
// key outlives its use in the tool's own memory.
#ifndef ORV_CLI_SECRET_BYTES_H
#define ORV_CLI_SECRET_BYTES_H

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace orv::cli {

// Overwrites memory in a way the optimiser may not drop.
void WipeBytes(void* bytes, std::size_t count);
void WipeString(std::string& text);

class SecretBytes {
 public:
  SecretBytes() = default;
  explicit SecretBytes(std::string bytes) : bytes_(std::move(bytes)) {}
  // One copy, made straight into the storage that is wiped.
  explicit SecretBytes(std::string_view bytes) : bytes_(bytes) {}
  SecretBytes(SecretBytes&& other) noexcept;
  SecretBytes& operator=(SecretBytes&& other) noexcept;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { WipeString(bytes_); }

  std::string_view view() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  std::string bytes_;
};

}  // namespace orv::cli

#endif  // ORV_CLI_SECRET_BYTES_H
