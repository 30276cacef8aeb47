// A loadable library that is not a plug-in: it exports no REALPluginMain.
#if defined(_WIN32)
extern "C" __declspec(dllexport) int NotAPlugin() { return 0; }
#else
extern "C" __attribute__((visibility("default"))) int NotAPlugin() { return 0; }
#endif
