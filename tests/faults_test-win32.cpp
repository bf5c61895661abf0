// The real program in folders and surroundings that Windows can stage: links
// to the input, standard output missing, read-only or redirected. Whatever the
// folder holds, no data is lost, and every failure is said, with the system's
// reason on standard error.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "expected.h"
#include "fault_case.h"
#include "program_runner.h"
#include "start_program-win32.h"

namespace srtsplit_test {

using Hostile = FaultCase<StartOptions>;

namespace {

const char* const kInput = kFaultInput;

// The system's own words for an error, as the program is to give them: in
// English where there are such, without the message's line end.
std::string message(DWORD error) {
  char text[512];
  DWORD size = 0;
  for (WORD language : {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                        MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)}) {
    size = FormatMessageA(
        FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
        error, language, text, sizeof text, nullptr);
    if (size != 0) break;
  }
  std::string words(text, size);
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r'))
    words.pop_back();
  return words;
}

std::string trace_lost(DWORD error) {
  return "srtsplit: can't write the trace: " + message(error) + "\n";
}

StartOptions output(StartOptions::Output kind) {
  StartOptions options;
  options.stdout_kind = kind;
  return options;
}

std::vector<Hostile> windows_cases() {
  using Output = StartOptions::Output;
  return {
      {"NoStandardOutputHandle",
       kInput,
       nullptr,
       output(Output::kNone),
       "",
       {{"0001.txt", "A\n"}, {"0002.txt", "B\n"}},
       trace_lost(ERROR_INVALID_HANDLE),
       1},
      {"InvalidStandardOutputHandle",
       kInput,
       nullptr,
       output(Output::kInvalid),
       "",
       {{"0001.txt", "A\n"}, {"0002.txt", "B\n"}},
       trace_lost(ERROR_INVALID_HANDLE),
       1},
      {"ReadOnlyStandardOutput",
       kInput,
       nullptr,
       output(Output::kReadOnly),
       "",
       {{"0001.txt", "A\n"}, {"0002.txt", "B\n"}},
       trace_lost(ERROR_ACCESS_DENIED),
       1},
  };
}

std::vector<Hostile> cases() {
  std::vector<Hostile> all = shared_fault_cases<StartOptions>(
      {message(ERROR_FILE_NOT_FOUND), message(ERROR_ACCESS_DENIED),
       message(ERROR_ACCESS_DENIED)});
  for (Hostile& c : windows_cases()) all.push_back(std::move(c));
  return all;
}

class FaultTest : public testing::TestWithParam<Hostile> {};

TEST_P(FaultTest, LosesNothingAndSaysWhy) {
  const Hostile& c = GetParam();
  ScratchFolder folder;
  folder.write("1.srt", c.input);
  if (c.stage) c.stage(folder);
  ProgramResult result = run_program(folder, c.options);
  expect_as_said(c, folder, result);
}

INSTANTIATE_TEST_SUITE_P(Folders, FaultTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Hostile>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace srtsplit_test
