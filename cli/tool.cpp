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
#include "cli/file_identity.h"
#include "cli/file_system.h"
#include "cli/hex_text.h"
#include "cli/info_report.h"
#include "cli/interruption.h"
#include "cli/key_material.h"
#include "cli/options.h"
#include "cli/platform.h"
#include "cli/plugin_locator.h"
#include "cli/same_file_check.h"
#include "cli/secret_bytes.h"
#include "cli/usage_text.h"

namespace orv::cli {

namespace {

constexpr const char kToolVersion[] = ORV_TOOL_VERSION;

HostHook gBeforeRun = nullptr;

// Output that nobody gets (standard output closed, a full disk) is a
// failure, not a run that printed nothing and exited 0.
int FlushStandardOutput() {
  ClearSystemError();
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return kExitOk;
  std::fprintf(stderr, "orvserpent: cannot write standard output: %s\n", LastSystemError().c_str());
  return kExitCannotWrite;
}

int PrintUsage(Command command) {
  const char* name = command == Command::Decrypt ? "decrypt" : "encrypt";
  std::printf(UsageText(command), name);
  return FlushStandardOutput();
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
// the hex text is never copied into a bigger string. Put in place later,
// with the output.
void WriteIvFile(OutputSink& sink, const SecretBytes& iv) {
  std::string hex = EncodeHex(iv.view());
  sink.open();
  sink.write(hex);
  WipeString(hex);
  sink.write("\n");
}

// Every file the run names, by what it is, not how it is spelled.
std::vector<NamedFile> FilesOfRun(const CipherOptions& cipher, const FileIdentity& input,
                                  const OutputSink& sink, const OutputSink* ivSink) {
  std::vector<NamedFile> files;
  files.push_back({"the input", input, true, false});
  files.push_back({cipher.output == "-" ? "standard output" : "the output (-o)", sink.identity(),
                   false, sink.makesFile()});
  if (cipher.keySource == KeySource::File) {
    files.push_back({"the key file (--key-file)",
                     IdentityOfPath(std::string(cipher.keyArgument.view())), false, false});
  }
  if (cipher.ivSource == IvSource::File) {
    files.push_back({"the IV file (--iv-file)",
                     IdentityOfPath(std::string(cipher.ivArgument.view())), false, false});
  }
  if (ivSink != nullptr) {
    files.push_back({"the random IV's file (--iv-out)", ivSink->identity(), false, false});
  }
  return files;
}

int RunCipherCommand(const Options& options) {
  CipherJob job;
  job.direction = options.command == Command::Encrypt ? Direction::Encrypt : Direction::Decrypt;
  job.mode = *options.cipher.mode;
  job.padding = options.cipher.padding;
  job.keyType = options.cipher.keyType.value_or(DefaultKeyType(job.direction));
  CheckKeyType(job.direction, job.keyType);
  job.quiet = options.cipher.quiet;
  const CipherOptions& cipher = options.cipher;
  // The outputs are looked at, and every file compared with every other,
  // before a key is read or the input opened: a refusal (read-only file,
  // terminal, planted file, one file under two names) comes before anything
  // is touched. The random IV's file gets the output's care.
  std::optional<OutputSink> ivSink;
  if (!cipher.ivOut.empty()) ivSink.emplace(cipher.ivOut, false);
  OutputSink sink(cipher.output, cipher.force);
  const OutputSink* ivSinkSeen = ivSink ? &*ivSink : nullptr;
  RefuseSameFiles(FilesOfRun(cipher, IdentityOfPath(cipher.input), sink, ivSinkSeen));
  job.outputIsFile = sink.makesFile();
  const KeyMaterial material = ReadKeyMaterial(cipher);
  job.material = &material;

  LoadedPlugin plugin = LoadPluginFor(options.plugin);
  if (gBeforeRun != nullptr) {
    const std::string refused = gBeforeRun(*plugin.host);
    if (!refused.empty()) throw Failure(kExitUsage, refused);
  }
  InputSource input(cipher.input);
  // Again with what was opened: the name may have changed meanwhile.
  RefuseSameFiles(FilesOfRun(cipher, input.identity(), sink, ivSinkSeen));
  sink.open();
  RunCipher(*plugin.host, job, input, sink);
  input.close();
  if (!ivSink) {
    sink.commit();
    return kExitOk;
  }
  // The IV first: an output in place without its IV could not be decrypted,
  // and an IV in place without its output would strand the old output.
  WriteIvFile(*ivSink, *material.iv);
  CommitTogether(*ivSink, sink);
  return kExitOk;
}

// Hex and a newline, as --key-file reads it, through the output's care: a
// new file is the owner's only, an existing one is replaced only when told
// (it may be a key in use), a terminal only when told.
int RunKeygenCommand(const KeygenOptions& keygen) {
  OutputSink sink(keygen.output, keygen.force);
  if (sink.replacesExisting() && !keygen.force) {
    throw Failure(kExitCannotWrite, "will not replace " + keygen.output +
                                        ": it exists, and may hold a key in use (add --force)");
  }
  unsigned char bytes[kMaxKeyBytes];
  std::string error;
  if (!SystemRandomBytes(bytes, keygen.bytes, error)) {
    throw Failure(kExitCannotRead, "cannot get random bytes from the system: " + error);
  }
  const SecretBytes key(std::string_view(reinterpret_cast<const char*>(bytes), keygen.bytes));
  WipeBytes(bytes, sizeof bytes);
  std::string hex = EncodeHex(key.view());
  sink.open();
  sink.write(hex);
  WipeString(hex);
  sink.write("\n");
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
  return FlushStandardOutput();
}

int RunInfoCommand(const Options& options) {
  LoadedPlugin plugin = LoadPluginFor(options.plugin);
  PrintInfo(stdout, plugin.path, *plugin.host);
  return FlushStandardOutput();
}

int Run(int argc, char** argv) {
  if (argc < 2) {
    std::fputs(UsageText(Command::Help), stderr);
    return kExitUsage;
  }
  const Options options = ParseCommandLine(argc, argv);
  if (options.command == Command::Help || options.help) return PrintUsage(options.command);
  if (options.command == Command::Version) return RunVersionCommand(options);
  if (options.command == Command::Info) return RunInfoCommand(options);
  if (options.command == Command::Keygen) return RunKeygenCommand(options.keygen);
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
  KeepStandardDescriptorsTaken();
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
