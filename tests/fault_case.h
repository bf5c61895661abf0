// A hostile folder or surroundings for the real program, and what it must
// then print and make: the rows of the POSIX and the Windows fault tables.
#pragma once

#include <gtest/gtest.h>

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
  std::string errors;
  int exit_status;
};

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
