// The canaries' subject: calls each canary of one set with the secrets of
// one class, marking each call for the tracer.
//
//   ct_trace_canary_subject <canary module> avx512|avx2|scalar|pin <class>
#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tests/ct/trace/secret_classes.h"

namespace {

using Canary = void (*)(const uint8_t* secret, uint8_t* out, const uint8_t* table);

const std::vector<std::string> kLeaks = {"branch",     "row_by_add",       "spilled_lane",
                                         "mask_store", "convert_lea_load", "divide"};

alignas(64) uint8_t gSecret[64];
alignas(64) uint8_t gOut[64];
alignas(64) uint8_t gTable[16 * 64];

#ifdef _WIN32
void* OpenModule(const char* path) { return reinterpret_cast<void*>(LoadLibraryA(path)); }
void* Find(void* module, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}
const char* WhyNot() { return "LoadLibrary failed"; }
#else
// RTLD_NOW binds the module's symbols before dlopen returns, so no lazy binding runs inside a
// marked call.
void* OpenModule(const char* path) { return dlopen(path, RTLD_NOW); }
void* Find(void* module, const char* name) { return dlsym(module, name); }
const char* WhyNot() { return dlerror(); }
#endif

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <canary module> avx512|avx2|scalar|pin <class>\n", argv[0]);
    return 2;
  }
  void* module = OpenModule(argv[1]);
  if (module == nullptr) {
    std::fprintf(stderr, "%s\n", WhyNot());
    return 1;
  }
  const std::string set = argv[2];
  const orv::trace::SecretClass secretClass = orv::trace::ParseSecretClass(argv[3]);
  // Any set other than scalar and pin gets the vector list, so a mistyped one stops at its first
  // symbol lookup.
  const std::vector<std::string> names =
      set == "scalar" ? std::vector<std::string>{"table", "copy_row", "rare_byte", "rotate_by_data"}
      : set == "pin"  ? std::vector<std::string>{"portable_branch"}
                      : kLeaks;
  // Seven is odd, so 256 entries in a row hold each byte value once; entry 37 holds 259 - 256 = 3.
  for (size_t i = 0; i < sizeof gTable; ++i) gTable[i] = static_cast<uint8_t>(i * 7);
  for (const std::string& name : names) {
    const std::string symbol = "canary_" + set + "_" + name;
    const auto canary = reinterpret_cast<Canary>(Find(module, symbol.c_str()));
    if (canary == nullptr) {
      std::fprintf(stderr, "no %s in the canary module\n", symbol.c_str());
      return 1;
    }
    // Once with the class's secret, then over the byte sweep in its first
    // 32 bytes; the canary is caught if any of its calls differs.
    for (int call = -1; call < orv::trace::SweepCalls(32); ++call) {
      // Bytes 32 to 63 keep this fill in the sweep calls too. SweepCalls(32) is 8, hence nine
      // calls per canary. In class 3, call 7 puts 7 * 32 + 11 + 3 * 37 = 346, that is 0x5A, at
      // byte 11, where rare_byte branches on it; the baseline has it at byte 26 of call 2, past
      // the 16 bytes read.
      orv::trace::FillSecret(gSecret, sizeof gSecret, secretClass, 0);
      if (call >= 0) orv::trace::FillSweep(gSecret, 32, call, secretClass);
      std::memset(gOut, 0, sizeof gOut);
      const orv::trace::TraceMark mark{reinterpret_cast<uintptr_t>(canary),
                                       reinterpret_cast<uintptr_t>(symbol.c_str())};
      // The memory clobber makes the compiler store the mark and the buffers before the trap. With
      // no tracer attached, the trap ends the process.
      __asm__ __volatile__("int3" : : "a"(&mark) : "memory");
      canary(gSecret, gOut, gTable);
    }
  }
  return 0;
}
