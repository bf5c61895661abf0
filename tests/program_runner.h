// Runs the real program in a scratch folder, as a person would, and
// collects what it printed and made.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

namespace srtsplit_test {

struct ProgramResult {
  int exit_status = -1;  // 128 + the signal when one ended it
  std::string trace;     // standard output
  std::string errors;    // standard error
};

// Standard output onto a file of the folder the program runs in, as the
// shell would make it: emptied first (`> file`), added to (`>> file`), or a
// pipe whose reader adds what it reads to the file (`| cat >> file`).
struct Redirection {
  enum class Kind { kNone, kEmptying, kAdding, kPipeAdding };
  Kind kind = Kind::kNone;
  std::string file;
};
// A run that feeds itself its own trace would fill the disk. Once the file
// of a redirection holds this much, the runner ends the program (file), or
// the pipe's reader adds no more (pipe).
constexpr std::uintmax_t kMostRedirectedBytes = 4 << 20;

// Where a run in the folder work leaves what it printed: beside work.
inline std::filesystem::path stdout_path_of(const std::filesystem::path& work) {
  return work.parent_path() / "stdout";
}
inline std::filesystem::path stderr_path_of(const std::filesystem::path& work) {
  return work.parent_path() / "stderr";
}

// A new empty folder, removed with everything in it at the end of the test.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  // The folder the program runs in; its output is kept beside it.
  std::filesystem::path work() const { return path_ / "work"; }
  std::filesystem::path stdout_path() const { return stdout_path_of(work()); }
  std::filesystem::path stderr_path() const { return stderr_path_of(work()); }

  void write(const std::string& name, const std::string& content) const;
  // Every regular file of the folder but 1.srt, by name.
  std::map<std::string, std::string> made_files() const;
  // What the program printed on standard output and error, when they went
  // to their files.
  ProgramResult printed(int exit_status) const;

 private:
  std::filesystem::path path_;
};

// Runs the program in the folder, away from any terminal so that its key
// wait ends at once, with standard input from the null device. Its standard
// output goes to stdout_fd when one is given, else it is collected.
ProgramResult run_program(const ScratchFolder& folder, int stdout_fd = -1);

// The program under test.
std::string program_path();

std::string read_file(const std::filesystem::path& path);

}  // namespace srtsplit_test
