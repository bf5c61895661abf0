#include "console_writer.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

namespace srtsplit {
namespace {

// What a write reports, beside a plain count.
constexpr std::size_t kAsked = static_cast<std::size_t>(-1);  // all of it
constexpr std::size_t kTwice = static_cast<std::size_t>(-2);  // twice that
constexpr std::size_t kFails = static_cast<std::size_t>(-3);  // it fails

// A console, a file or a pipe that answers each write as its script says,
// and takes all that is asked once the script is done.
struct Double {
  std::vector<std::size_t> replies;
  std::vector<std::pair<std::size_t, std::size_t>> asked;  // offset, wanted

  bool write(std::size_t offset, std::size_t wanted, std::size_t* count) {
    asked.emplace_back(offset, wanted);
    std::size_t reply = kAsked;
    if (asked.size() <= replies.size()) reply = replies[asked.size() - 1];
    if (reply == kFails) return false;
    *count = reply == kAsked ? wanted : reply == kTwice ? 2 * wanted : reply;
    return true;
  }
};

using Asked = std::vector<std::pair<std::size_t, std::size_t>>;

// n writes of the wanted units from offset.
Asked times(std::size_t n, std::size_t offset, std::size_t wanted) {
  return Asked(n, {offset, wanted});
}

template <typename T>
std::vector<T> joined(std::initializer_list<std::vector<T>> parts) {
  std::vector<T> all;
  for (const std::vector<T>& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Ten units in pieces of four.
TEST(WriteInPieces, CountsNoMoreThanWasAsked) {
  using Replies = std::vector<std::size_t>;
  const Replies nothing_8(8, 0);
  const Replies nothing_9(9, 0);
  struct Case {
    const char* what;
    bool at_console;
    Replies replies;
    WriteEnd end;
    Asked asked;
    std::uint64_t written;
  } cases[] = {
      {"a file that takes all",
       false,
       {},
       WriteEnd::kWhole,
       {{0, 4}, {4, 4}, {8, 2}},
       10},
      {"a file that takes part",
       false,
       {3},
       WriteEnd::kWhole,
       {{0, 4}, {3, 4}, {7, 3}},
       10},
      {"a file that reports too much",
       false,
       {kTwice, 5},
       WriteEnd::kWhole,
       {{0, 4}, {4, 4}, {8, 2}},
       10},
      {"a console that reports twice the bytes",
       true,
       {kTwice, kTwice, kTwice},
       WriteEnd::kWhole,
       {{0, 4}, {4, 4}, {8, 2}},
       10},
      // Characters, where a character is two bytes or more.
      {"a console that reports too little",
       true,
       {1, 2, 1},
       WriteEnd::kWhole,
       {{0, 4}, {4, 4}, {8, 2}},
       10},
      {"a console that takes nothing 8 times", true, nothing_8,
       WriteEnd::kWhole, joined({times(9, 0, 4), {{4, 4}, {8, 2}}}), 10},
      {"a console that takes nothing 9 times", true, nothing_9,
       WriteEnd::kTookNothing, times(9, 0, 4), 0},
      {"a file that takes nothing 9 times", false, nothing_9,
       WriteEnd::kTookNothing, times(9, 0, 4), 0},
      // Each piece has its own tries.
      {"nothing 8 times before each of two pieces", true,
       joined({nothing_8, {kAsked}, nothing_8}), WriteEnd::kWhole,
       joined({times(9, 0, 4), times(9, 4, 4), {{8, 2}}}), 10},
      {"a failed write after a piece",
       true,
       {kAsked, kFails},
       WriteEnd::kFailed,
       {{0, 4}, {4, 4}},
       4},
      {"a failed first write", false, {kFails}, WriteEnd::kFailed, {{0, 4}}, 0},
  };
  for (const Case& c : cases) {
    Double target{c.replies, {}};
    std::uint64_t written = 0;
    WriteEnd end = write_in_pieces(
        10, 4, c.at_console,
        [&](std::size_t offset, std::size_t wanted, std::size_t* count) {
          return target.write(offset, wanted, count);
        },
        &written);
    EXPECT_EQ(end, c.end) << c.what;
    EXPECT_EQ(written, c.written) << c.what;
    EXPECT_EQ(target.asked, c.asked) << c.what;
  }
}

TEST(WriteInPieces, NothingToWriteWritesNothing) {
  Double target;
  WriteEnd end = write_in_pieces(
      0, 4, true,
      [&](std::size_t offset, std::size_t wanted, std::size_t* count) {
        return target.write(offset, wanted, count);
      });
  EXPECT_EQ(end, WriteEnd::kWhole);
  EXPECT_TRUE(target.asked.empty());
}

}  // namespace
}  // namespace srtsplit
