#include "made_names.h"

#include <algorithm>
#include <iterator>

namespace srtsplit {

namespace {

// Whether b comes right after a, in wider numbers so that neither end of
// the 32 bits overflows.
bool follows(std::int32_t a, std::int32_t b) {
  return static_cast<std::int64_t>(a) + 1 == b;
}

// The first of the ranges that starts after number.
template <typename Ranges>
auto first_after(Ranges& ranges, std::int32_t number) {
  return std::upper_bound(ranges.begin(), ranges.end(), number,
                          [](std::int32_t value, const auto& range) {
                            return value < range.first;
                          });
}

}  // namespace

bool MadeNames::has_below(std::int32_t number) const {
  auto next = first_after(ranges_, number);
  return next != ranges_.begin() && number <= std::prev(next)->last;
}

bool MadeNames::add_elsewhere(std::int32_t number) {
  if (!any_) {
    top_ = {number, number};
    any_ = true;
    return true;
  }
  if (number > top_.last) {
    ranges_.push_back(top_);
    top_ = {number, number};
    return true;
  }
  // Below the highest number: the ranges are worked on whole, and the
  // highest taken out again.
  ranges_.push_back(top_);
  auto next = first_after(ranges_, number);
  bool has_before = next != ranges_.begin();
  bool added = true;
  if (has_before && number <= std::prev(next)->last) {
    added = false;
  } else {
    bool joins_before = has_before && follows(std::prev(next)->last, number);
    bool joins_next = next != ranges_.end() && follows(number, next->first);
    if (joins_before && joins_next) {
      std::prev(next)->last = next->last;
      ranges_.erase(next);
    } else if (joins_before) {
      std::prev(next)->last = number;
    } else if (joins_next) {
      next->first = number;
    } else {
      ranges_.insert(next, {number, number});
    }
  }
  top_ = ranges_.back();
  ranges_.pop_back();
  return added;
}

}  // namespace srtsplit
