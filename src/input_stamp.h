// What 1.srt looked like when it was opened, and the rule that tells that
// another program changed it during the run: read on, the run would split
// a mix of two files, or its own trace read back, as if it were the input.
#pragma once

#include <cstdint>

namespace srtsplit {

struct InputStamp {
  std::uint64_t size = 0;
  // The time of the last change, in the system's own units.
  std::int64_t modified = 0;
};

// Whether the file, now as now, has changed since it was opened as at_open,
// read bytes of it having been read: it is smaller than what was read, or
// it was written since.
inline bool input_changed(const InputStamp& at_open, const InputStamp& now,
                          std::uint64_t read) {
  return now.size < read || now.modified != at_open.modified;
}

}  // namespace srtsplit
