// A hostile folder or surroundings for the real program, and what it must
// then print and make: the rows of the POSIX and the Windows fault tables.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>

#include "expected.h"
#include "program_runner.h"

namespace srtsplit_test {

// Options: how the system's own runner starts the program.
template <typename Options>
struct FaultCase {
  const char* name;
  std::string input;
  // Puts what the case needs into the folder before the run.
  std::function<void(const ScratchFolder&)> stage;
  Options options;
  std::string trace;                         // LF ends
  std::map<std::string, std::string> files;  // LF ends; regular files only
  std::string errors;                        // LF ends; kFolder as below
  int exit_status;
};

// Stands in a row's errors for the folder the program ran in.
const char kFolder[] = "<folder>";

inline std::string with_folder(std::string errors, const std::string& folder) {
  const std::string mark = kFolder;
  for (std::size_t at = errors.find(mark); at != std::string::npos;
       at = errors.find(mark, at + folder.size()))
    errors.replace(at, mark.size(), folder);
  return errors;
}

// The folder holds name, and no 1.srt: a near miss.
inline std::function<void(const ScratchFolder&)> instead_of_input(
    const std::string& name) {
  return [=](const ScratchFolder& folder) {
    std::filesystem::remove(folder.work() / "1.srt");
    folder.write(name, "");
  };
}

// The lines that say what to do about a near miss, and about arguments.
inline std::string rename_hidden(const std::string& name) {
  return "srtsplit: " + name + " is here: rename it to 1.srt (Explorer " +
         "hides its extension " + name.substr(5) + " and shows it as 1.srt)\n";
}
inline std::string only_srt(const std::string& name) {
  return "srtsplit: " + name +
         " is the only .srt file here: copy or rename it to 1.srt\n";
}
// count > 1.
inline std::string arguments_ignored(int count) {
  return "srtsplit: " + std::to_string(count) + " arguments ignored: " +
         "srtsplit takes none, and always splits 1.srt in the current folder\n";
}

template <typename Options>
void PrintTo(const FaultCase<Options>& c, std::ostream* out) {
  *out << c.name;
}

// Two entries, and their trace.
const char kFaultInput[] = "1\n-->\nA\n\n2\n-->\nB\n";
inline std::string fault_input_trace() {
  return "open 1.srt\n" + entry_trace(1) + "START2 [65]\nA\n" + entry_trace(2) +
         "START2 [66]\nB\n";
}

// What the run must have given: no data lost, 1.srt as it was, and each
// failure said. A file whose expected content is the input itself is 1.srt
// under another name, and is compared as it is.
template <typename Options>
void expect_as_said(const FaultCase<Options>& c, const ScratchFolder& folder,
                    const ProgramResult& result) {
  EXPECT_EQ(result.trace, crlf(c.trace));
  EXPECT_EQ(result.errors, c.errors);
  EXPECT_EQ(result.exit_status, c.exit_status);
  if (std::filesystem::is_regular_file(folder.work() / "1.srt")) {
    EXPECT_EQ(read_file(folder.work() / "1.srt"), c.input) << "1.srt changed";
  }
  std::map<std::string, std::string> files;
  for (const auto& [name, content] : c.files)
    files[name] = content == c.input ? content : crlf(content);
  EXPECT_EQ(folder.made_files(), files);
}

}  // namespace srtsplit_test
