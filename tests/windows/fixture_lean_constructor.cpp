// A DLL linked like the plug-in, with what such a link would drop without a
// word: a static constructor of its own, and libgcc's CPU model, which a
// constructor of libgcc fills in for __builtin_cpu_supports.
extern "C" int Seed();

static const int kSeeded = Seed();

extern "C" __declspec(dllexport) int REALPluginMain() {
  return kSeeded + __builtin_cpu_supports("avx2");
}

extern "C" int Seed() { return 7; }
