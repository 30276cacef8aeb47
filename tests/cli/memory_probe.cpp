// The tool run in this process, then this process's memory searched for the
// key and IV it was given: every copy the tool made must have been wiped by
// the time the run's work is done (freed memory included), and core dumps
// must be off.
//
//   ORV_PROBE_SECRETS=name:HEX[,name:HEX...] memory_probe <tool arguments>
//
// HEX is each secret's bytes XORed with 0x5a, so that neither the
// environment nor the probe ever holds a secret itself: the comparisons undo
// the XOR a byte at a time, in registers. Each secret is looked for as its
// bytes and as lower- and upper-case hex text, each form as two halves (a
// copy of most of a key is a leak too). Prints "memory probe: clean" or
// each find, and exits with the tool's status, or 70 on a find.
// Also exits 70 when ORV_PROBE_NO_DUMPS is set and the process may still
// leave a core dump.
//
// C++ memory is never handed out again here (operator delete keeps it): a
// copy freed without a wipe then stays to be found, instead of being
// overwritten, by luck, by whatever the allocator puts there next.
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "cli/tool.h"

namespace {

constexpr unsigned char kMask = 0x5a;
constexpr int kFoundStatus = 70;
// Bigger mappings are reservations (a sanitizer's shadow memory), not data.
constexpr uint64_t kLargestRegion = uint64_t{256} << 20;
constexpr std::size_t kChunk = std::size_t{1} << 20;

struct Pattern {
  std::string name;
  std::vector<unsigned char> masked;  // the bytes looked for, XORed with kMask
};

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The masked secret's three forms, each as two halves.
void AddForms(const std::string& name, const std::vector<unsigned char>& maskedBytes,
              std::vector<Pattern>& patterns) {
  static const char kLower[] = "0123456789abcdef";
  static const char kUpper[] = "0123456789ABCDEF";
  std::vector<unsigned char> lower;
  std::vector<unsigned char> upper;
  for (unsigned char masked : maskedBytes) {
    const unsigned byte = static_cast<unsigned char>(masked ^ kMask);
    lower.push_back(static_cast<unsigned char>(kLower[byte >> 4] ^ kMask));
    lower.push_back(static_cast<unsigned char>(kLower[byte & 15] ^ kMask));
    upper.push_back(static_cast<unsigned char>(kUpper[byte >> 4] ^ kMask));
    upper.push_back(static_cast<unsigned char>(kUpper[byte & 15] ^ kMask));
  }
  const std::pair<const char*, const std::vector<unsigned char>*> forms[] = {
      {"bytes", &maskedBytes}, {"hex", &lower}, {"HEX", &upper}};
  for (const auto& [form, masked] : forms) {
    const std::size_t half = masked->size() / 2;
    patterns.push_back({name + " " + form + " (first half)",
                        std::vector<unsigned char>(masked->begin(), masked->begin() + half)});
    patterns.push_back({name + " " + form + " (second half)",
                        std::vector<unsigned char>(masked->begin() + half, masked->end())});
  }
}

std::vector<Pattern> PatternsFromEnvironment() {
  std::vector<Pattern> patterns;
  const char* text = std::getenv("ORV_PROBE_SECRETS");
  if (text == nullptr) return patterns;
  std::string all(text);
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find(',', start);
    if (end == std::string::npos) end = all.size();
    const std::string item = all.substr(start, end - start);
    const std::size_t colon = item.find(':');
    std::vector<unsigned char> masked;
    for (std::size_t i = colon + 1; colon != std::string::npos && i + 1 < item.size(); i += 2) {
      masked.push_back(static_cast<unsigned char>(HexValue(item[i]) * 16 + HexValue(item[i + 1])));
    }
    if (colon == std::string::npos || masked.size() < 4) {
      std::fprintf(stderr, "memory probe: bad ORV_PROBE_SECRETS item\n");
      std::exit(2);
    }
    AddForms(item.substr(0, colon), masked, patterns);
    start = end + 1;
  }
  return patterns;
}

struct Region {
  uint64_t begin = 0;
  uint64_t end = 0;
  std::string line;
};

std::vector<Region> ReadableRegions() {
  std::vector<Region> regions;
  std::FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return regions;
  char line[4096];
  while (std::fgets(line, sizeof line, maps) != nullptr) {
    Region region;
    char permissions[8] = {};
    if (std::sscanf(line, "%lx-%lx %7s", reinterpret_cast<unsigned long*>(&region.begin),
                    reinterpret_cast<unsigned long*>(&region.end), permissions) != 3) {
      continue;
    }
    if (permissions[0] != 'r' || std::strstr(line, "[vvar]") != nullptr ||
        std::strstr(line, "[vsyscall]") != nullptr || region.end - region.begin > kLargestRegion) {
      continue;
    }
    region.line = line;
    if (!region.line.empty() && region.line.back() == '\n') region.line.pop_back();
    regions.push_back(region);
  }
  std::fclose(maps);
  return regions;
}

__attribute__((noinline)) bool MatchesAt(const unsigned char* bytes, const Pattern& pattern) {
  for (std::size_t j = 0; j < pattern.masked.size(); ++j) {
    if (static_cast<unsigned char>(bytes[j] ^ kMask) != pattern.masked[j]) return false;
  }
  return true;
}

// process_vm_readv rather than reading through pointers: a page that cannot
// be read (a file mapped past its end, a guard page) is an error, not a crash.
int ScanRegion(const Region& region, unsigned char* chunk, const std::vector<Pattern>& patterns,
               std::size_t longest) {
  int finds = 0;
  for (uint64_t at = region.begin; at < region.end;) {
    const std::size_t want = static_cast<std::size_t>(std::min<uint64_t>(kChunk, region.end - at));
    iovec local = {chunk, want};
    iovec remote = {reinterpret_cast<void*>(at), want};
    const ssize_t got = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (got <= 0) {
      at += 4096;  // skip the page that failed
      continue;
    }
    const std::size_t count = static_cast<std::size_t>(got);
    for (const Pattern& pattern : patterns) {
      for (std::size_t i = 0; i + pattern.masked.size() <= count; ++i) {
        if (!MatchesAt(chunk + i, pattern)) continue;
        std::fprintf(stderr, "memory probe: found the %s at %#lx in %s\n", pattern.name.c_str(),
                     static_cast<unsigned long>(at + i), region.line.c_str());
        ++finds;
        break;
      }
    }
    // Overlap, so a copy across two chunks is seen whole.
    at += count > longest ? count - longest + 1 : count;
  }
  return finds;
}

bool MayDumpCore() {
  struct rlimit limit;
  return prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0 ||
         (getrlimit(RLIMIT_CORE, &limit) == 0 && limit.rlim_cur != 0);
}

}  // namespace

void* operator new(std::size_t size) {
  void* memory = std::malloc(size == 0 ? 1 : size);
  if (memory == nullptr) throw std::bad_alloc();
  return memory;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void*) noexcept {}
void operator delete[](void*) noexcept {}
void operator delete(void*, std::size_t) noexcept {}
void operator delete[](void*, std::size_t) noexcept {}

int main(int argc, char** argv) {
  const std::vector<Pattern> patterns = PatternsFromEnvironment();
  std::size_t longest = 1;
  for (const Pattern& pattern : patterns) longest = std::max(longest, pattern.masked.size());
  // Made before the run and left out of the search: it holds what it read.
  void* mapped = mmap(nullptr, kChunk, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) return 2;
  auto* chunk = static_cast<unsigned char*>(mapped);

  const int status = orv::cli::RunTool(argc, argv);
  std::fflush(stdout);

  int finds = 0;
  const auto chunkBegin = reinterpret_cast<uint64_t>(chunk);
  for (const Region& region : ReadableRegions()) {
    if (region.begin <= chunkBegin && chunkBegin < region.end) {
      // The search buffer's own mapping may have merged with a neighbour.
      Region before = region;
      before.end = chunkBegin;
      Region after = region;
      after.begin = chunkBegin + kChunk;
      if (before.begin < before.end) finds += ScanRegion(before, chunk, patterns, longest);
      if (after.begin < after.end) finds += ScanRegion(after, chunk, patterns, longest);
      continue;
    }
    finds += ScanRegion(region, chunk, patterns, longest);
  }
  if (std::getenv("ORV_PROBE_NO_DUMPS") != nullptr && MayDumpCore()) {
    std::fprintf(stderr, "memory probe: the process may still leave a core dump\n");
    ++finds;
  }
  if (finds > 0) return kFoundStatus;
  std::fprintf(stderr, "memory probe: clean\n");
  return status;
}
