// Where the result goes: standard output, or a file that appears only when
// the whole run succeeded. A file target is written under a temporary name
// in the same directory (so the final move stays on one file system) and
// moved over the target by commit(); a run that ends any other way removes
// the temporary file and leaves an existing target as it was.
#ifndef ORV_CLI_OUTPUT_SINK_H
#define ORV_CLI_OUTPUT_SINK_H

#include <cstdio>
#include <string>
#include <string_view>

namespace orv::cli {

class OutputSink {
 public:
  // "-" is standard output. Throws Failure(kExitCannotWrite).
  explicit OutputSink(const std::string& path);
  ~OutputSink();  // abandons an uncommitted file
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  void write(std::string_view bytes);  // throws on failure
  void commit();                       // throws on failure

 private:
  void abandon();

  std::string target_;
  std::string tempPath_;  // empty for standard output
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};

}  // namespace orv::cli

#endif  // ORV_CLI_OUTPUT_SINK_H
