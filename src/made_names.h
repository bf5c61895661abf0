// The entry numbers whose files this run has made already, so that a later
// entry of the same number adds to its file instead of emptying it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>

namespace srtsplit {

// Kept as ranges of numbers: numbers that ascend one by one, as they do in
// nearly every file, extend the last range and take no memory; a number
// that leaves a gap, or comes out of order, may add one.
class MadeNames {
 public:
  // Whether number was recorded.
  bool has(std::int32_t number) const {
    if (!any_ || number > top_.last) return false;
    return number >= top_.first || has_below(number);
  }

  // Records number; false when it was recorded already.
  bool add(std::int32_t number) {
    // The usual case, in constant time: the number after the last one.
    if (any_ && static_cast<std::int64_t>(top_.last) + 1 == number) {
      top_.last = number;
      return true;
    }
    return add_elsewhere(number);
  }

  // How many ranges the numbers make.
  std::size_t ranges() const { return ranges_.size() + (any_ ? 1 : 0); }

 private:
  struct Range {
    std::int32_t first;
    std::int32_t last;
  };
  bool has_below(std::int32_t number) const;
  bool add_elsewhere(std::int32_t number);

  // The highest range, kept out of the deque so that the usual case is a
  // look at one member.
  Range top_ = {0, 0};
  bool any_ = false;
  // The ranges below it, in order, with a number left out between any two.
  // A deque is as small as an array, a range is added at its end unless
  // numbers come out of order, and numbers that come downward go in at its
  // front in constant time too.
  std::deque<Range> ranges_;
};

}  // namespace srtsplit
