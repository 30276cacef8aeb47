/*
 * Holds one reference to a host string and gives it back through the pool when the handle ends.
 * openHandles rises for a non-null string and falls in reset; moving transfers the reference
 * without touching the count.
 */
#include "standin_host/host_state.h"

namespace orv::standin {

OwnedString::OwnedString(HostState* state, HostString* string) : state_(state), string_(string) {
  if (string_ != nullptr) ++state_->openHandles;
}

OwnedString::OwnedString(OwnedString&& other) noexcept
    : state_(other.state_), string_(other.string_) {
  other.string_ = nullptr;
}

OwnedString& OwnedString::operator=(OwnedString&& other) noexcept {
  if (this != &other) {
    // Releases the reference held so far, which the next lines would otherwise overwrite and leak.
    reset();
    state_ = other.state_;
    string_ = other.string_;
    other.string_ = nullptr;
  }
  return *this;
}

OwnedString::~OwnedString() { reset(); }

void OwnedString::reset() {
  if (string_ == nullptr) return;
  state_->strings.Release(string_, "host");
  string_ = nullptr;
  --state_->openHandles;
}

std::string_view OwnedString::bytes() const {
  if (string_ == nullptr) return {};
  return state_->strings.Read(string_, "OwnedString::bytes");
}

char* OwnedString::writableBytes() {
  if (string_ == nullptr) return nullptr;
  return reinterpret_cast<char*>(state_->strings.WritableBytes(string_));
}

}  // namespace orv::standin
