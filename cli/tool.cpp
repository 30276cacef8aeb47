#include "cli/tool.h"

#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cipher_run.h"
#include "cli/failure.h"
#include "cli/hex_text.h"
#include "cli/info_report.h"
#include "cli/interruption.h"
#include "cli/key_material.h"
#include "cli/options.h"
#include "cli/platform.h"
#include "cli/plugin_locator.h"
#include "cli/secret_bytes.h"
#include "cli/usage_text.h"

namespace orv::cli {

namespace {

constexpr const char kToolVersion[] = ORV_TOOL_VERSION;

HostHook gBeforeRun = nullptr;

void PrintUsage(Command command) {
  const char* name = command == Command::Decrypt ? "decrypt" : "encrypt";
  std::printf(UsageText(command), name);
}

// The process list shows the command line for as long as the process runs:
// its key and IV are blanked once parsed, and on the way out of a parse that
// failed.
class SecretArgumentsBlanked {
 public:
  SecretArgumentsBlanked(int argc, char** argv) : argc_(argc), argv_(argv) {}
  ~SecretArgumentsBlanked() { BlankSecretArguments(argc_, argv_); }
  SecretArgumentsBlanked(const SecretArgumentsBlanked&) = delete;
  SecretArgumentsBlanked& operator=(const SecretArgumentsBlanked&) = delete;

 private:
  int argc_;
  char** argv_;
};

Options ParseCommandLine(int argc, char** argv) {
  const SecretArgumentsBlanked blanked(argc, argv);
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  return ParseOptions(arguments);
}

// As --iv-file reads it: hex and a newline. The newline goes apart, so that
// the hex text is never copied into a bigger string.
void WriteIvFile(OutputSink& sink, const SecretBytes& iv) {
  std::string hex = EncodeHex(iv.view());
  sink.open();
  sink.write(hex);
  WipeString(hex);
  sink.write("\n");
  sink.commit();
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
  if (gBeforeRun != nullptr) {
    const std::string refused = gBeforeRun(*plugin.host);
    if (!refused.empty()) throw Failure(kExitUsage, refused);
  }
  // The output is looked at before the input is opened: a refusal (read-only
  // file, terminal) comes before any input is touched. So is the random IV's
  // file, which gets the output's care.
  std::optional<OutputSink> ivSink;
  if (!options.cipher.ivOut.empty()) ivSink.emplace(options.cipher.ivOut, false);
  OutputSink sink(options.cipher.output, options.cipher.force);
  InputSource input(options.cipher.input);
  sink.open();
  RunCipher(*plugin.host, job, input, sink);
  input.close();
  // The IV first: an output in place without its IV could not be decrypted.
  // Written only now, so that one temporary file at a time is guarded
  // against interruptions (interruption.h).
  if (ivSink) WriteIvFile(*ivSink, *material.iv);
  sink.commit();
  return kExitOk;
}

// The plug-in's path is the one a run would load; whether it loads is told
// but does not fail the command.
int RunVersionCommand(const Options& options) {
  std::printf("orvserpent %s\n", kToolVersion);
  std::string path;
  try {
    path = LocatePlugin(options.plugin);
    LoadedPlugin plugin = LoadPluginAt(path);
    std::printf("plug-in: %s\n", plugin.path.c_str());
  } catch (const Failure& failure) {
    if (path.empty()) {
      std::printf("plug-in: none (%s)\n", failure.what());
    } else {
      std::printf("plug-in: %s (cannot be loaded)\n", path.c_str());
    }
  }
  return std::fflush(stdout) == 0 ? kExitOk : kExitCannotWrite;
}

int RunInfoCommand(const Options& options) {
  LoadedPlugin plugin = LoadPluginFor(options.plugin);
  PrintInfo(stdout, plugin.path, *plugin.host);
  return std::fflush(stdout) == 0 ? kExitOk : kExitCannotWrite;
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(UsageText(Command::Help), stderr);
    return kExitUsage;
  }
  const Options options = ParseCommandLine(argc, argv);
  if (options.command == Command::Help || options.help) {
    PrintUsage(options.command);
    return kExitOk;
  }
  if (options.command == Command::Version) return RunVersionCommand(options);
  if (options.command == Command::Info) return RunInfoCommand(options);
  return RunCipherCommand(options);
}

// The stack below this frame, where the run's calls have been: copies of a
// key left there (a register save area of the dynamic linker's, a spilled
// temporary) are overwritten before the process goes on or ends.
__attribute__((noinline)) void WipeDeadStack() {
  volatile unsigned char area[64 * 1024];
  WipeBytes(const_cast<unsigned char*>(area), sizeof area);
}

int Report(int status) {
  WipeDeadStack();
  return status;
}

}  // namespace

int RunTool(int argc, char** argv, HostHook beforeRun) {
  gBeforeRun = beforeRun;
  // Before anything else: the command line itself may hold a key.
  KeepSecretsOutOfCoreDumps();
  UseBinaryStdio();
  InstallInterruptionHandlers();
  try {
    return Report(Run(argc, argv));
  } catch (const Failure& failure) {
    std::fprintf(stderr, "orvserpent: %s\n", failure.what());
    return Report(failure.code());
  } catch (const orv::standin::HostError& error) {
    std::fprintf(stderr, "orvserpent: plug-in: %s\n", error.what());
    return Report(kExitPlugin);
  } catch (const std::bad_alloc&) {
    // By the time it is caught the run's memory is released again, so the
    // message itself can be printed.
    std::fputs(
        "orvserpent: out of memory: the run was abandoned; an output file is left as it "
        "was\n",
        stderr);
    return Report(kExitNoMemory);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "orvserpent: internal error: %s\n", error.what());
    return Report(kExitInternal);
  }
}

}  // namespace orv::cli
