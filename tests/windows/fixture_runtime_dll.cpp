// A DLL linked the way MinGW links any other: the C runtime's start-up, the
// static C++ and thread runtimes. It stands for the plug-in with its runtime
// back in, for the DLL check to reject.
#include <string>

extern "C" __declspec(dllexport) int REALPluginMain(const char* text) {
  static const std::string kept(text);
  return static_cast<int>(kept.size());
}
