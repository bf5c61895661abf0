// The real program on small inputs: its trace, files and exit status, byte
// for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "crlf.h"
#include "program_runner.h"

namespace srtsplit_test {
namespace {

using namespace std::string_literals;

std::string repeat(char c, std::size_t count) { return std::string(count, c); }

struct Case {
  const char* name;
  std::string input;
  std::string trace;                         // LF ends
  std::map<std::string, std::string> files;  // LF ends
  int exit_status = 0;
};

const std::string kEntryTrace = "START1\n[1]\n0001.txt\n";

std::vector<Case> cases() {
  const std::string worked =
      "1\n00:00:01,000 --> 00:00:03,500\nHello there.\nSecond line.\n\n"
      "2\n00:00:04,000 --> 00:00:06,000\nBye.\n";
  const std::string worked_trace =
      "open 1.srt\nSTART1\n[1]\n0001.txt\nSTART2 [72]\nHello there.\n"
      "START2 [83]\nSecond line.\nSTART1\n[2]\n0002.txt\nSTART2 [66]\nBye.\n";
  const std::map<std::string, std::string> worked_files = {
      {"0001.txt", "Hello there.\nSecond line.\n"}, {"0002.txt", "Bye.\n"}};
  const std::string line_999 = repeat('a', 999);
  const std::string line_1500 = repeat('b', 1500);
  return {
      {"WorkedExampleWithLf", worked, worked_trace, worked_files},
      {"WorkedExampleWithCrLf", crlf(worked), worked_trace, worked_files},
      {"EmptyInput", "", "open 1.srt\n", {}},
      {"ByteOrderMarkKeepsNumberOne",
       "\xEF\xBB\xBF"
       "5\nt\nHi\n",
       "open 1.srt\n" + kEntryTrace + "START2 [72]\nHi\n",
       {{"0001.txt", "Hi\n"}}},
      {"NumbersReadAsPercentI",
       "010\nt\n\n08\nt\n\n0x1F\nt\n\n-5\nt\n\n42\nt\n\n7 extra\nt\n\n"
       "123456\nt\n",
       "open 1.srt\nSTART1\n[8]\n0008.txt\nSTART1\n[0]\n0000.txt\n"
       "START1\n[31]\n0031.txt\nSTART1\n[-5]\n-005.txt\nSTART1\n[42]\n"
       "0042.txt\nSTART1\n[7]\n0007.txt\nSTART1\n[123456]\n123456.txt\n",
       {{"0008.txt", ""},
        {"0000.txt", ""},
        {"0031.txt", ""},
        {"-005.txt", ""},
        {"0042.txt", ""},
        {"0007.txt", ""},
        {"123456.txt", ""}}},
      {"LineWithoutNumberReusesTheNumber",
       "1\nt\nA\n\nnone\nt\nB\n",
       "open 1.srt\n" + kEntryTrace + "START2 [65]\nA\n" + kEntryTrace +
           "START2 [66]\nB\n",
       {{"0001.txt", "B\n"}}},
      {"LaterDuplicateReplacesTheFile",
       "3\nt\nA\n\n3\nt\nB\n",
       "open 1.srt\nSTART1\n[3]\n0003.txt\nSTART2 [65]\nA\n"
       "START1\n[3]\n0003.txt\nSTART2 [66]\nB\n",
       {{"0003.txt", "B\n"}}},
      {"BlankLinesBeforeANumberArePassedOver",
       "\n \t\n1\nt\nA\n\n\n\r\n \n2\nt\nB\n\n\n\n",
       "open 1.srt\n" + kEntryTrace +
           "START2 [65]\nA\nSTART1\n[2]\n0002.txt\nSTART2 [66]\nB\n",
       {{"0001.txt", "A\n"}, {"0002.txt", "B\n"}}},
      {"BlankLineInsideAnEntryIsText",
       "1\nt\nA\n  \nB\n",
       "open 1.srt\n" + kEntryTrace +
           "START2 [65]\nA\nSTART2 [32]\n  \nSTART2 [66]\nB\n",
       {{"0001.txt", "A\n  \nB\n"}}},
      {"InputEndsAfterTheNumberLine",
       "1\n",
       "open 1.srt\n" + kEntryTrace,
       {{"0001.txt", ""}}},
      {"InputEndsAfterTheTimingLine",
       "1\nt",
       "open 1.srt\n" + kEntryTrace,
       {{"0001.txt", ""}}},
      {"LastLineWithoutLineEnd",
       "1\nt\nA\nB",
       "open 1.srt\n" + kEntryTrace + "START2 [65]\nA\nSTART2 [66]\nB",
       {{"0001.txt", "A\nB"}}},
      {"LineOf999KeepsItsEntry",
       "1\nt\n" + line_999 + "\nnext\n",
       "open 1.srt\n" + kEntryTrace + "START2 [97]\n" + line_999 +
           "START2 [10]\n\nSTART2 [110]\nnext\n",
       {{"0001.txt", line_999 + "\nnext\n"}}},
      {"LineOf1998IsTracedInPieces",
       "1\nt\n" + line_999 + line_999 + "\n",
       "open 1.srt\n" + kEntryTrace + "START2 [97]\n" + line_999 +
           "START2 [97]\n" + line_999 + "START2 [10]\n\n",
       {{"0001.txt", line_999 + line_999 + "\n"}}},
      {"LongLineWithCrLf",
       crlf("1\nt\n" + line_1500 + "\n"),
       "open 1.srt\n" + kEntryTrace + "START2 [98]\n" + repeat('b', 999) +
           "START2 [98]\n" + repeat('b', 501) + "\n",
       {{"0001.txt", line_1500 + "\n"}}},
      {"LongNumberAndTimingLinesAreDropped",
       "7" + repeat(' ', 1200) + "9\n" + repeat('t', 2500) + "\nA\n",
       "open 1.srt\nSTART1\n[7]\n0007.txt\nSTART2 [65]\nA\n",
       {{"0007.txt", "A\n"}}},
      {"HighFirstBytesAreNegative",
       "1\nt\n\xEF\xBB\n\xD0\x9F\n\x80\n",
       "open 1.srt\n" + kEntryTrace +
           "START2 [-17]\n\xEF\xBB\nSTART2 [-48]\n\xD0\x9F\nSTART2 [-128]\n"
           "\x80\n",
       {{"0001.txt", "\xEF\xBB\n\xD0\x9F\n\x80\n"}}},
      {"NulBytesAreData",
       "1\nt\na\0b\n\0c\n"s,
       "open 1.srt\n" + kEntryTrace + "START2 [97]\na\0b\nSTART2 [0]\n\0c\n"s,
       {{"0001.txt", "a\0b\n\0c\n"s}}},
      {"LoneCrIsCopied",
       "1\r\nt\r\na\rb\r\r\n",
       "open 1.srt\n" + kEntryTrace + "START2 [97]\na\rb\r\n",
       {{"0001.txt", "a\rb\r\n"}}},
      {"CtrlZEndsTheInput",
       "1\nt\nA\x1a"
       "B\n\n2\nt\nC\n",
       "open 1.srt\n" + kEntryTrace + "START2 [65]\nA",
       {{"0001.txt", "A"}}},
  };
}

// Names the case alone in test listings.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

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

#ifdef SRTSPLIT_SEED_WRITER
#include <fstream>
#include <iostream>

// Writes the input of each case of the table into the folder named, as the
// fuzzer's seeds.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seeds FOLDER\n";
    return 2;
  }
  for (const srtsplit_test::Case& c : srtsplit_test::cases()) {
    std::ofstream out(std::filesystem::path(argv[1]) / c.name,
                      std::ios::binary);
    out << c.input;
    if (!out) return 1;
  }
  return 0;
}
#endif
