// The real program on small inputs: its trace, files, standard error and
// exit status, byte for byte.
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

}  // namespace
}  // namespace srtsplit_test
