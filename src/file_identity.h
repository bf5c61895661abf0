// Which files an output name may not lead to, by the files' identities. The
// Windows side gives each file a volume serial number and a 128-bit id; some
// file systems give an id of all zeros for every file, which tells nothing.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

namespace srtsplit {

struct FileIdentity {
  std::uint64_t volume = 0;
  std::array<unsigned char, 16> id{};

  bool known() const {
    return std::any_of(id.begin(), id.end(),
                       [](unsigned char byte) { return byte != 0; });
  }
};

// Whether a and b are surely one file. An unknown id matches nothing: a file
// is never refused for an id that every file may have.
inline bool same_file(const FileIdentity& a, const FileIdentity& b) {
  return a.known() && b.known() && a.volume == b.volume && a.id == b.id;
}

enum class OutputCheck { kWrite, kIsInput, kIsTrace };

// What an existing file that an output name leads to is. input and trace are
// null when they are not files with an identity; the input comes first.
inline OutputCheck check_output(const FileIdentity& output,
                                const FileIdentity* input,
                                const FileIdentity* trace) {
  if (input && same_file(output, *input)) return OutputCheck::kIsInput;
  if (trace && same_file(output, *trace)) return OutputCheck::kIsTrace;
  return OutputCheck::kWrite;
}

}  // namespace srtsplit
