// The real program on small inputs: its trace, files, standard error and
// exit status, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "cases.h"
#include "expected.h"
#include "program_runner.h"

namespace srtsplit_test {

// Names the case alone in test listings.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

namespace {

const std::string kEntryTrace = entry_trace(1);

// Standard error with LF ends: the program ends its lines as its system
// does, CR LF on Windows, which the Windows fault table checks.
std::string lf_ends(std::string text) {
  for (std::size_t at = text.find("\r\n"); at != std::string::npos;
       at = text.find("\r\n", at))
    text.erase(at, 1);
  return text;
}

class ProgramTest : public testing::TestWithParam<Case> {};

TEST_P(ProgramTest, TraceFilesErrorsAndExitStatus) {
  const Case& c = GetParam();
  ScratchFolder folder;
  folder.write("1.srt", c.input);
  ProgramResult result = run_program(folder);
  EXPECT_EQ(result.trace, crlf(c.trace));
  std::map<std::string, std::string> files;
  for (const auto& [name, content] : c.files) files[name] = crlf(content);
  EXPECT_EQ(folder.made_files(), files);
  EXPECT_EQ(lf_ends(result.errors), c.errors);
  EXPECT_EQ(result.exit_status, c.exit_status);
}

INSTANTIATE_TEST_SUITE_P(Inputs, ProgramTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(Program, MissingInputIsReported) {
  ScratchFolder folder;
  ProgramResult result = run_program(folder);
  EXPECT_EQ(result.trace, "can't open 1.srt\r\n");
  EXPECT_EQ(result.exit_status, 1);
  EXPECT_TRUE(folder.made_files().empty());
}

TEST(Program, FolderNamedLikeTheInputIsReported) {
  ScratchFolder folder;
  std::filesystem::create_directory(folder.work() / "1.srt");
  ProgramResult result = run_program(folder);
  EXPECT_EQ(result.trace, "can't open 1.srt\r\n");
  EXPECT_EQ(result.exit_status, 1);
}

TEST(Program, FolderNamedLikeAnOutputFileIsReportedAndTheRunGoesOn) {
  ScratchFolder folder;
  folder.write("1.srt", "1\nt\nA\n\n2\nt\nB\n");
  std::filesystem::create_directory(folder.work() / "0001.txt");
  ProgramResult result = run_program(folder);
  EXPECT_EQ(result.trace, crlf("open 1.srt\n" + kEntryTrace +
                               "can't create 0001.txt\nSTART2 [65]\nA\n"
                               "START1\n[2]\n0002.txt\nSTART2 [66]\nB\n"));
  EXPECT_EQ(folder.made_files(),
            (std::map<std::string, std::string>{{"0002.txt", "B\r\n"}}));
  EXPECT_EQ(result.exit_status, 1);
}

TEST(Program, AnExistingFileIsEmptiedFirst) {
  ScratchFolder folder;
  folder.write("1.srt", "1\nt\nnew\n");
  folder.write("0001.txt", "old content that is longer\r\n");
  ProgramResult result = run_program(folder);
  EXPECT_EQ(folder.made_files().at("0001.txt"), "new\r\n");
  EXPECT_EQ(result.exit_status, 0);
}

}  // namespace
}  // namespace srtsplit_test
