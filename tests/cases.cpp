#include "cases.h"

#include "expected.h"

namespace srtsplit_test {

namespace {

using namespace std::string_literals;

std::string repeat(char c, std::size_t count) { return std::string(count, c); }

}  // namespace

std::vector<Case> cases() {
  const std::string kEntryTrace = entry_trace(1);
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

}  // namespace srtsplit_test
