#include "console_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace srtsplit {
namespace {

// Windows-1252, as far as the cases go: its euro sign, and Latin-1 above.
std::u16string windows_1252(const char* data, std::size_t size) {
  std::u16string text;
  for (std::size_t i = 0; i < size; ++i) {
    auto byte = static_cast<unsigned char>(data[i]);
    text.push_back(byte == 0x80 ? u'\u20AC' : static_cast<char16_t>(byte));
  }
  return text;
}

// What the console is given for these writes, the line left open last.
std::u16string shown(const std::vector<std::string>& writes) {
  ConsoleText text(windows_1252);
  std::u16string all;
  for (const std::string& write : writes)
    all += text.add(write.data(), write.size());
  return all + text.finish();
}

TEST(ConsoleText, DecodesEachLineAsUtf8OrInTheAnsiCodePage) {
  struct Case {
    const char* what;
    std::vector<std::string> writes;
    std::u16string shown;
  } cases[] = {
      {"ASCII", {"open 1.srt\r\n", "START1\r\n"}, u"open 1.srt\r\nSTART1\r\n"},
      {"UTF-8", {"\xC3\x80 bient\xC3\xB4t\r\n"}, u"\u00C0 bient\u00F4t\r\n"},
      {"UTF-8 beyond the first plane",
       {"\xF0\x9F\x8E\xAC\r\n"},
       u"\U0001F3AC\r\n"},
      {"Windows-1252",
       {"\xC0 bient\xF4t \x80\r\n"},
       u"\u00C0 bient\u00F4t \u20AC\r\n"},
      {"a byte that is no UTF-8 spoils only its line",
       {"caf\xC3\xA9\r\n", "caf\xE9 \xC3\xA9\r\n", "\xC3\xA9\r\n"},
       u"caf\u00E9\r\ncaf\u00E9 \u00C3\u00A9\r\n\u00E9\r\n"},
      {"a UTF-8 character cut across writes is joined",
       {"caf\xC3", "\xA9\r\n", "\xE2", "\x82", "\xAC\r\n"},
       u"caf\u00E9\r\n\u20AC\r\n"},
      {"a line is decoded once it ends",
       {"caf", "\xE9", "\r\n"},
       u"caf\u00E9\r\n"},
      {"a line is decoded once it ends, a message after it",
       {"caf\xE9", "\r\ncan't read 1.srt\r\n"},
       u"caf\u00E9\r\ncan't read 1.srt\r\n"},
      // The trace's START2 line stands between the halves.
      {"a character cut at a piece",
       {"x\xC3", "START2 [-87]\r\n", "\xA9y\r\n"},
       u"x\uFFFDSTART2 [-87]\r\n\uFFFDy\r\n"},
      {"three bytes cut after two",
       {"\xE2\x82", "S\r\n", "\xAC!\r\n"},
       u"\uFFFDS\r\n\uFFFD!\r\n"},
      {"a cut whose rest is not next",
       {"\xC3", "S\r\n", "x\xA9\r\n"},
       u"\uFFFDS\r\nx\u00A9\r\n"},
      {"the line after a cut, no UTF-8 further on",
       {"\xC3", "S\r\n", "\xA9 \xE9\r\n"},
       u"\uFFFDS\r\n\u00A9 \u00E9\r\n"},
      {"Windows-1252 starting with what could end a character",
       {"\xA9 2020\r\n"},
       u"\u00A9 2020\r\n"},
      {"a last line without its end",
       {"A\r\n", "caf\xC3\xA9"},
       u"A\r\ncaf\u00E9"},
      // Nothing followed the open character: it was no cut.
      {"a last line without its end, Windows-1252", {"caf\xE9"}, u"caf\u00E9"},
      {"lines that one write holds",
       {"a\r\n\xC3\xA9\r\nb"},
       u"a\r\n\u00E9\r\nb"},
      {"overlong and surrogate forms are no UTF-8",
       {"\xC0\xAF\r\n", "\xED\xA0\x80\r\n"},
       u"\u00C0\u00AF\r\n\u00ED\u00A0\u20AC\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(c.writes), c.shown) << c.what;
}

TEST(ConsoleText, StartsAfreshOnceFinished) {
  ConsoleText text(windows_1252);
  EXPECT_EQ(text.add("caf\xC3", 4), u"");
  EXPECT_EQ(text.finish(), u"caf\u00C3");
  EXPECT_EQ(text.finish(), u"");
  EXPECT_EQ(text.add("\xA9\r\n", 3), u"\u00A9\r\n");
}

}  // namespace
}  // namespace srtsplit
