// The entry numbers whose files this run has made already, so that a later
// entry of the same number adds to its file instead of emptying it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>

namespace srtsplit {

// Kept as ranges of numbers: numbers that ascend one by one, as they do in
// nearly every file, extend the last range and take no memory; a number
// that leaves a gap, or comes out of order, may add one.
class MadeNames {
 public:
  // Whether number was recorded.
  bool has(std::int32_t number) const;

  // Records number; false when it was recorded already.
  bool add(std::int32_t number);

  // How many ranges the numbers make.
  std::size_t ranges() const { return last_of_.size(); }

 private:
  // The last number of each range, by its first.
  std::map<std::int32_t, std::int32_t> last_of_;
};

}  // namespace srtsplit
