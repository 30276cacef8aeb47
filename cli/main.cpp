// orvserpent: encrypt, decrypt and inspect with the OrvSerpent plug-in,
// loaded through the stand-in host, so every byte written has gone through
// the plug-in's own Serpent class.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "cli/cipher_run.h"
#include "cli/failure.h"
#include "cli/info_report.h"
#include "cli/interruption.h"
#include "cli/key_material.h"
#include "cli/options.h"
#include "cli/platform.h"
#include "cli/plugin_locator.h"
#include "cli/secret_bytes.h"
#include "cli/usage_text.h"
#ifdef ORV_TOOL_FAULT_ENVIRONMENT
#include "standin_host/fault_environment.h"
#endif

namespace {

using namespace orv::cli;

constexpr const char kToolVersion[] = ORV_TOOL_VERSION;

void PrintUsage(Command command) {
  const char* name = command == Command::Decrypt ? "decrypt" : "encrypt";
  std::printf(UsageText(command), name);
}

// The process list shows the command line for as long as the process runs;
// the key's text there is blanked once it has been read.
void BlankKeyArguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--key-hex") == 0 && i + 1 < argc) {
      WipeBytes(argv[i + 1], std::strlen(argv[i + 1]));
    } else if (std::strncmp(argv[i], "--key-hex=", 10) == 0) {
      WipeBytes(argv[i] + 10, std::strlen(argv[i] + 10));
    }
  }
}

int RunCipherCommand(const Options& options) {
  CipherJob job;
  job.direction = options.command == Command::Encrypt ? Direction::Encrypt : Direction::Decrypt;
  job.mode = *options.cipher.mode;
  job.padding = options.cipher.padding;
  job.keyType = options.cipher.keyType.value_or(DefaultKeyType(job.direction));
  CheckKeyType(job.direction, job.keyType);
  job.quiet = options.cipher.quiet;
  const KeyMaterial material = ReadKeyMaterial(options.cipher);
  job.material = &material;

  LoadedPlugin plugin = LoadPluginFor(options.plugin);
#ifdef ORV_TOOL_FAULT_ENVIRONMENT
  const std::string faults = orv::standin::ApplyStringFaultsFromEnvironment(*plugin.host);
  if (!faults.empty()) throw Failure(kExitUsage, faults);
#endif
  // The output is looked at before the input is opened: a refusal (read-only
  // file, terminal) comes before any input is touched.
  OutputSink sink(options.cipher.output, options.cipher.force);
  InputSource input(options.cipher.input);
  sink.open();
  RunCipher(*plugin.host, job, input, sink);
  input.close();
  sink.commit();
  return kExitOk;
}

// The plug-in's path is the one a run would load; whether it loads is told
// but does not fail the command.
int RunVersionCommand(const Options& options) {
  std::printf("orvserpent %s\n", kToolVersion);
  const std::string path = LocatePlugin(options.plugin);
  try {
    LoadedPlugin plugin = LoadPluginFor(options.plugin);
    std::printf("plug-in: %s\n", plugin.path.c_str());
  } catch (const Failure&) {
    std::printf("plug-in: %s (cannot be loaded)\n", path.c_str());
  }
  return std::fflush(stdout) == 0 ? kExitOk : kExitCannotWrite;
}

int RunInfoCommand(const Options& options) {
  LoadedPlugin plugin = LoadPluginFor(options.plugin);
  PrintInfo(stdout, plugin.path, *plugin.host);
  return std::fflush(stdout) == 0 ? kExitOk : kExitCannotWrite;
}

int Run(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.empty()) {
    std::fputs(UsageText(Command::Help), stderr);
    return kExitUsage;
  }
  Options options = ParseOptions(arguments);
  for (std::string& argument : arguments) WipeString(argument);
  BlankKeyArguments(argc, argv);
  if (options.command == Command::Help || options.help) {
    PrintUsage(options.command);
    return kExitOk;
  }
  int status = kExitOk;
  if (options.command == Command::Version) {
    status = RunVersionCommand(options);
  } else if (options.command == Command::Info) {
    status = RunInfoCommand(options);
  } else {
    status = RunCipherCommand(options);
  }
  WipeString(options.cipher.keyArgument);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  UseBinaryStdio();
  InstallInterruptionHandlers();
  try {
    return Run(argc, argv);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "orvserpent: %s\n", failure.what());
    return failure.code();
  } catch (const orv::standin::HostError& error) {
    std::fprintf(stderr, "orvserpent: plug-in: %s\n", error.what());
    return kExitPlugin;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvserpent: %s\n", error.what());
    return 1;
  }
}
