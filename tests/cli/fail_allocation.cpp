// Preloaded into the tool: every malloc of one size, ORV_FAIL_ALLOCATION_SIZE
// bytes, fails, so that a test can make one of the run's allocations find no
// memory (group out_of_memory). Every other size is glibc's own malloc.
#include <cstddef>
#include <cstdlib>

extern "C" {

void* __libc_malloc(std::size_t size);

namespace {
std::size_t failingSize = 0;
bool sizeRead = false;
}  // namespace

void* malloc(std::size_t size) {
  if (!sizeRead) {
    // getenv and strtoul allocate nothing: no recursion into malloc.
    const char* text = std::getenv("ORV_FAIL_ALLOCATION_SIZE");
    failingSize = text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
    sizeRead = true;
  }
  if (failingSize != 0 && size == failingSize) return nullptr;
  return __libc_malloc(size);
}

}  // extern "C"
