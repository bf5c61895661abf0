// The real program on small inputs: its trace, files and exit status, byte
// for byte.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cases.h"
#include "expected.h"
#include "program_runner.h"

namespace srtsplit_test {

// Names the case alone in test listings.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

namespace {

class ProgramTest : public testing::TestWithParam<Case> {};

TEST_P(ProgramTest, TraceFilesAndExitStatus) {
  const Case& c = GetParam();
  ScratchFolder folder;
  folder.write("1.srt", c.input);
  ProgramResult result = run_program(folder);
  EXPECT_EQ(result.trace, crlf(c.trace));
  std::map<std::string, std::string> files;
  for (const auto& [name, content] : c.files) files[name] = crlf(content);
  EXPECT_EQ(folder.made_files(), files);
  EXPECT_EQ(result.exit_status, c.exit_status);
  EXPECT_EQ(result.errors, "");
}

INSTANTIATE_TEST_SUITE_P(Inputs, ProgramTest, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace srtsplit_test
