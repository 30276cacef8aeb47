// How the plug-in's routines meet the host: the one exported entry point and
// the C calling convention every routine in the class tables uses.
#ifndef ORV_SHELL_EXPORT_H
#define ORV_SHELL_EXPORT_H

#if defined(_WIN32)
#define ORV_EXPORT __declspec(dllexport)
// The host calls with cdecl; spelling it out keeps a build with a different
// default convention (for example -mrtd) from breaking every routine.
#define ORV_HOSTCALL __cdecl
#else
#define ORV_EXPORT __attribute__((visibility("default")))
#define ORV_HOSTCALL
#endif

#endif  // ORV_SHELL_EXPORT_H
