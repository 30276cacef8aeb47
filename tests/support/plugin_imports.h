// Points a loaded shared object's calls of one imported function at a test's
// own, so that a test sees (and may refuse) exactly the plug-in's heap
// requests and no one else's: the plug-in takes its memory from the C
// library, which the whole process shares.
#ifndef ORV_TESTS_SUPPORT_PLUGIN_IMPORTS_H
#define ORV_TESTS_SUPPORT_PLUGIN_IMPORTS_H

#include <string>

namespace orv::test {

// Rewrites the import slots for `symbol` in the loaded object whose path
// contains `library`. Returns what went wrong, or "" once at least one slot
// points at `replacement`. ELF only; elsewhere it always reports that it
// cannot. The slots keep the replacement until the object is unloaded.
std::string RedirectImport(const char* library, const char* symbol, void* replacement);

}  // namespace orv::test

#endif  // ORV_TESTS_SUPPORT_PLUGIN_IMPORTS_H
