// A shared object linked the usual way, for the check that the plug-in needs
// nothing beyond the C library: each construct below asks for the C++
// runtime or for code that runs at load, and the check must name it.
#include <cstdlib>
#include <stdexcept>

namespace {

int Seed() {
  static const int seed = std::rand();  // a guarded function-local static
  return seed;
}

struct AtLoad {
  AtLoad() { std::srand(7); }
};
AtLoad gAtLoad;  // a static constructor

}  // namespace

extern "C" int FixtureNeedsRuntime(int x) {
  if (x < 0) throw std::invalid_argument("negative");  // unwinder, personality
  return x + Seed();
}
