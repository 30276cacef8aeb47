// orvserpent_demo <path-to-plugin>
// Loads the plug-in through the stand-in host, shows what the host saw and
// runs a sample message through ECB and CBC. Exits non-zero when a round
// trip fails or the host caught a misused or leaked string.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "standin_host/serpent_class.h"
#include "standin_host/standin_host.h"

namespace {

using orv::standin::HostObject;
using orv::standin::kKeyTypeBoth;
using orv::standin::kModeCbc;
using orv::standin::kModeEcb;
using orv::standin::PluginHost;

// Whole blocks, so the round trip needs no Finish call.
constexpr std::string_view kMessage = "Serpent, through the stand-in host, ECB and CBC.";
// The message is 48 bytes, three blocks of 16. An edit that breaks the multiple stops the build
// here, before it could show up as a failed round trip.
static_assert(kMessage.size() % 16 == 0);
// Sized views: the bytes include zeros.
constexpr std::string_view kKey{"\x00\x11\x22\x33\x44\x55\x66\x77\x88\x99\xAA\xBB\xCC\xDD\xEE\xFF",
                                16};
// The last byte is zero, so a length taken from the terminator would come out as 15, not 16.
constexpr std::string_view kIv{"\x0F\x0E\x0D\x0C\x0B\x0A\x09\x08\x07\x06\x05\x04\x03\x02\x01\x00",
                               16};

// Keeps three results apart in the printout: "nil" for no string at all, "(empty)" for a string of
// no bytes, and otherwise two lowercase digits a byte, so 0x9C prints as 9c.
std::string Hex(const std::optional<std::string>& bytes) {
  if (!bytes) return "nil";
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  // Read as unsigned char because plain char may be signed: 0xFF would then be -1, and -1 >> 4
  // would index before the digit table.
  for (unsigned char byte : *bytes) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text.empty() ? "(empty)" : text;
}

// The quotes make an empty string, shown as "", differ from an absent one, shown as (none).
std::string OrNone(const std::optional<std::string>& text) {
  return text ? "\"" + *text + "\"" : "(none)";
}

// Only reads what the host recorded while loading; main calls it before any object exists, so the
// printout shows the load alone.
void ShowLoad(const PluginHost& host) {
  std::printf("Lookups, in order:\n");
  for (const std::string& name : host.lookups()) std::printf("  %s\n", name.c_str());
  std::printf("RegisterPluginVersion calls:");
  for (int32_t version : host.versionCalls()) std::printf(" %d", version);
  const orv::standin::ClassInfo info = host.classInfo();
  // The leading newline ends the line of version numbers above, which is left open so that any
  // number of calls, even none, fits on it.
  std::printf("\nClass:              %s\n", OrNone(info.name).c_str());
  std::printf("Superclass:         %s\n", OrNone(info.superclass).c_str());
  std::printf("Interfaces:         %s\n", OrNone(info.interfaces).c_str());
  std::printf("Instance data:      %d bytes, at offset %d\n", info.instanceDataSize,
              info.instanceDataOffset);
  std::printf("Methods:\n");
  for (const std::string& declaration : info.declarations) {
    std::printf("  %s\n", declaration.c_str());
  }
}

// Both key types are prepared because the same helper builds the sender, which encrypts, and the
// receiver, which decrypts.
HostObject NewSerpent(PluginHost& host, int32_t mode) {
  HostObject serpent = host.newObject();
  // ECB through the three-argument constructor, CBC through the one with an IV.
  if (mode == kModeCbc) {
    serpent.construct(kKey, kKeyTypeBoth, mode, kIv);
  } else {
    serpent.construct(kKey, kKeyTypeBoth, mode);
  }
  return serpent;
}

// A sender and a receiver, each with its own object: in CBC each object
// carries its chaining state from call to call.
bool RoundTrip(PluginHost& host, const char* modeName, int32_t mode) {
  HostObject sender = NewSerpent(host, mode);
  HostObject receiver = NewSerpent(host, mode);
  const std::optional<std::string> cipher = sender.encrypt(kMessage);
  const std::optional<std::string> finishEncrypt = sender.finishEncrypt();
  // When encryption gave nil there is nothing to decrypt: plain stays nil too and the trip counts
  // as failed.
  const std::optional<std::string> plain = cipher ? receiver.decrypt(*cipher) : std::nullopt;
  // The results of both Finish calls are printed below but have no part in the verdict.
  const std::optional<std::string> finishDecrypt = receiver.finishDecrypt();

  // The last comparison catches a cipher that hands its input back unchanged, which would
  // otherwise pass as a perfect round trip.
  const bool ok = plain && *plain == kMessage && cipher && *cipher != kMessage;
  // The strings made by Hex are temporaries that live until the whole printf call is done, so
  // their c_str() pointers hold for as long as they are read.
  std::printf("\n%s (key %s, iv %s, padding block size %d)\n", modeName,
              Hex(std::string(kKey)).c_str(),
              mode == kModeCbc ? Hex(std::string(kIv)).c_str() : "none", sender.paddingBlockSize());
  std::printf("  plaintext:      %s\n", Hex(std::string(kMessage)).c_str());
  std::printf("  ciphertext:     %s\n", Hex(cipher).c_str());
  std::printf("  decrypted:      %s\n", Hex(plain).c_str());
  std::printf("  FinishEncrypt:  %s\n", Hex(finishEncrypt).c_str());
  std::printf("  FinishDecrypt:  %s\n", Hex(finishDecrypt).c_str());
  std::printf("  round trip:     %s\n", ok ? "ok" : "FAILED");
  return ok;
}

// Meaningful only after the round trips: their HostObjects are locals of RoundTrip, so they are
// destroyed by then, even when an exception ended the trip.
bool ReportStrings(const PluginHost& host) {
  const orv::standin::StringCounts& counts = host.stringCounts();
  std::printf(
      "\nStrings: %lld made by the host, %lld by REALBuildString, %lld "
      "references dropped, %lld live\n",
      static_cast<long long>(counts.madeByHost), static_cast<long long>(counts.madeByBuildString),
      static_cast<long long>(counts.referencesDropped), static_cast<long long>(counts.live));
  for (const std::string& line : host.misuse()) std::printf("  misuse: %s\n", line.c_str());
  for (const std::string& line : host.liveStrings()) {
    std::printf("  leaked: %s\n", line.c_str());
  }
  return !host.anyMisuse() && counts.live == 0;
}

}  // namespace

// Exit status 2 is a wrong argument count; 1 covers a failed load, a failed trip and a bad string
// report.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <path-to-plugin>\n", argv[0]);
    return 2;
  }
  orv::standin::LoadResult loaded = orv::standin::LoadPlugin(argv[1]);
  if (!loaded.host) {
    std::fprintf(stderr, "%s\n", loaded.error.c_str());
    return 1;
  }
  // Borrowed from loaded, which has to stay in scope for as long as host is used.
  PluginHost& host = *loaded.host;
  ShowLoad(host);
  bool ok = true;
  try {
    // The call stands left of && so that it runs whatever ok holds: a failed ECB trip does not
    // skip CBC. A HostError does, as it leaves the try block at once.
    ok = RoundTrip(host, "ECB", kModeEcb) && ok;
    ok = RoundTrip(host, "CBC", kModeCbc) && ok;
  } catch (const orv::standin::HostError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    ok = false;
  }
  // Runs after a caught HostError as well, again with the call on the left, so the string report
  // is printed for failed runs too.
  ok = ReportStrings(host) && ok;
  return ok ? 0 : 1;
}
