/*
 * Finds a loaded ELF object by part of its path, reads its dynamic section for two relocation
 * tables, and overwrites the slot of each relocation that names the wanted symbol. dl_iterate_phdr
 * drives the search, and a Request carries the names in and the outcome back. On other platforms
 * the one public function just returns a refusal.
 */
#include "tests/support/plugin_imports.h"

#if defined(__ELF__)
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#endif

namespace orv::test {

#if defined(__ELF__)
namespace {

#if defined(__x86_64__) || defined(__aarch64__)
using Relocation = ElfW(Rela);
// Rela entries carry an addend and are larger than Rel entries, so the struct must match the
// tables or the walk would step wrongly through them.
constexpr ElfW(Sxword) kRelocationTable = DT_RELA;
constexpr ElfW(Sxword) kRelocationTableSize = DT_RELASZ;
#define ORV_RELOCATION_SYMBOL(info) ELF64_R_SYM(info)
#else
using Relocation = ElfW(Rel);
constexpr ElfW(Sxword) kRelocationTable = DT_REL;
constexpr ElfW(Sxword) kRelocationTableSize = DT_RELSZ;
#define ORV_RELOCATION_SYMBOL(info) ELF32_R_SYM(info)
#endif

struct Request {
  const char* library;
  const char* symbol;
  void* replacement;
  bool found = false;
  int redirected = 0;
  std::string error;
};

// The dynamic section's entries hold addresses already relocated by the
// loader for the tables used here.
ElfW(Addr) DynamicEntry(const ElfW(Dyn) * dynamic, ElfW(Sxword) tag) {
  // Gives 0 for an absent tag. Sizes are read through d_ptr as well, which works because it shares
  // a union with d_val of the same width.
  for (const ElfW(Dyn)* d = dynamic; d->d_tag != DT_NULL; ++d) {
    if (d->d_tag == tag) return d->d_un.d_ptr;
  }
  return 0;
}

bool WriteSlot(void** slot, void* value) {
  const long page = sysconf(_SC_PAGESIZE);
  // mprotect needs a page-aligned start: with 4096-byte pages, slot 0x5018 gives 0x5000. The page
  // stays writable afterwards.
  const uintptr_t start = reinterpret_cast<uintptr_t>(slot) & ~static_cast<uintptr_t>(page - 1);
  // Slots of symbols bound at load lie in the part made read-only after it.
  if (mprotect(reinterpret_cast<void*>(start), page, PROT_READ | PROT_WRITE) != 0) return false;
  *slot = value;
  return true;
}

void RedirectIn(const dl_phdr_info& object, const ElfW(Dyn) * dynamic, Request* request) {
  const auto* symbols = reinterpret_cast<const ElfW(Sym)*>(DynamicEntry(dynamic, DT_SYMTAB));
  const auto* names = reinterpret_cast<const char*>(DynamicEntry(dynamic, DT_STRTAB));
  if (symbols == nullptr || names == nullptr) return;
  const struct {
    ElfW(Addr) table;
    ElfW(Addr) size;
  } tables[] = {
      {DynamicEntry(dynamic, DT_JMPREL), DynamicEntry(dynamic, DT_PLTRELSZ)},
      {DynamicEntry(dynamic, kRelocationTable), DynamicEntry(dynamic, kRelocationTableSize)},
  };
  // Both tables are searched to the end, since one symbol may have a jump slot for calls and
  // another slot for its address.
  for (const auto& t : tables) {
    const auto* relocations = reinterpret_cast<const Relocation*>(t.table);
    for (size_t i = 0; t.table != 0 && i < t.size / sizeof(Relocation); ++i) {
      const size_t index = ORV_RELOCATION_SYMBOL(relocations[i].r_info);
      // Index 0 means a relocation without a symbol, so there is no name to compare.
      if (index == 0 || std::strcmp(names + symbols[index].st_name, request->symbol) != 0) continue;
      void** slot = reinterpret_cast<void**>(object.dlpi_addr + relocations[i].r_offset);
      if (WriteSlot(slot, request->replacement)) {
        ++request->redirected;
      } else {
        request->error = "cannot make an import slot writable";
      }
    }
  }
}

int VisitObject(dl_phdr_info* object, size_t, void* data) {
  auto* request = static_cast<Request*>(data);
  if (object->dlpi_name == nullptr || std::strstr(object->dlpi_name, request->library) == nullptr)
    return 0;
  request->found = true;
  for (ElfW(Half) i = 0; i < object->dlpi_phnum; ++i) {
    if (object->dlpi_phdr[i].p_type != PT_DYNAMIC) continue;
    const auto* dynamic =
        reinterpret_cast<const ElfW(Dyn)*>(object->dlpi_addr + object->dlpi_phdr[i].p_vaddr);
    RedirectIn(*object, dynamic, request);
  }
  // A nonzero return stops dl_iterate_phdr, so only the first object whose path matches is
  // changed.
  return 1;
}

}  // namespace

std::string RedirectImport(const char* library, const char* symbol, void* replacement) {
  Request request{library, symbol, replacement, false, 0, ""};
  dl_iterate_phdr(VisitObject, &request);
  if (!request.found) return std::string("no loaded object named like ") + library;
  // An error outranks the count: it is reported even if other slots were redirected, and those
  // keep the replacement.
  if (!request.error.empty()) return request.error;
  if (request.redirected == 0) return std::string(library) + " does not import " + symbol;
  return "";
}

#else

std::string RedirectImport(const char*, const char*, void*) {
  return "imports can be redirected only in ELF objects";
}

#endif

}  // namespace orv::test
