// The Serpent object through the stand-in host, driven by whatever call
// sequence the input spells: constructors with any key, keyType, mode and
// IV (nil included), Encrypt and Decrypt of any data or nil, both Finish
// methods, and string requests the host refuses. Every result is checked
// against the stream model and undone on a second object; after each input
// every string must have been released exactly once.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/soundness/model_check.h"

namespace orv::soundness {
namespace {

constexpr size_t kMaxCalls = 48;
constexpr uint16_t kMaxData = 1100;  // past the widest kernel group and a tail

Text ConsumeText(FuzzedDataProvider& provider, uint16_t maxLength) {
  if (provider.ConsumeIntegralInRange<uint8_t>(0, 15) == 0) return std::nullopt;
  return provider.ConsumeBytesAsString(provider.ConsumeIntegralInRange<uint16_t>(0, maxLength));
}

// Mostly the values that mean something, now and then any 32-bit value.
int32_t ConsumeChoice(FuzzedDataProvider& provider, int32_t low, int32_t high) {
  if (provider.ConsumeIntegralInRange<uint8_t>(0, 15) == 0)
    return provider.ConsumeIntegral<int32_t>();
  return provider.ConsumeIntegralInRange<int32_t>(low, high);
}

std::vector<Call> DecodeCalls(FuzzedDataProvider& provider) {
  std::vector<Call> calls;
  while (provider.remaining_bytes() > 0 && calls.size() < kMaxCalls) {
    Call call;
    call.kind = static_cast<CallKind>(provider.ConsumeIntegralInRange<int>(0, 5));
    call.stringRefused = provider.ConsumeIntegralInRange<uint8_t>(0, 7) == 0;
    if (call.kind == CallKind::Construct || call.kind == CallKind::ConstructWithIv) {
      call.key = ConsumeText(provider, 40);
      call.keyType = ConsumeChoice(provider, -1, 3);
      call.mode = ConsumeChoice(provider, 0, 3);
      if (call.kind == CallKind::ConstructWithIv) call.iv = ConsumeText(provider, 24);
    } else if (call.kind == CallKind::Encrypt || call.kind == CallKind::Decrypt) {
      call.data = ConsumeText(provider, kMaxData);
    }
    calls.push_back(call);
  }
  return calls;
}

standin::PluginHost& Host() {
  static std::unique_ptr<standin::PluginHost> host = [] {
    standin::LoadResult loaded = standin::LoadPlugin(ORV_FUZZ_PLUGIN_PATH);
    if (!loaded.host) {
      std::fprintf(stderr, "plug-in not loaded: %s\n", loaded.error.c_str());
      std::abort();
    }
    return std::move(loaded.host);
  }();
  return *host;
}

void Fail(const std::vector<Call>& calls, const std::string& problem) {
  std::fprintf(stderr, "%s\nthe calls:\n", problem.c_str());
  for (size_t i = 0; i < calls.size(); ++i)
    std::fprintf(stderr, "  %zu: %s\n", i + 1, Describe(calls[i]).c_str());
  std::abort();
}

}  // namespace
}  // namespace orv::soundness

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace orv::soundness;
  FuzzedDataProvider provider(data, size);
  const std::vector<Call> calls = DecodeCalls(provider);
  orv::standin::PluginHost& host = Host();
  const std::string problem = CheckAgainstModel(host, calls);
  if (!problem.empty()) Fail(calls, problem);
  const std::string accounting = CheckStringAccounting(host);
  if (!accounting.empty()) Fail(calls, accounting);
  host.discardDeadStrings();
  return 0;
}
