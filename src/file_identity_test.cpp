#include "file_identity.h"

#include <gtest/gtest.h>

namespace srtsplit {
namespace {

FileIdentity file(std::uint64_t volume, unsigned char first,
                  unsigned char last = 0) {
  FileIdentity identity;
  identity.volume = volume;
  identity.id[0] = first;
  identity.id[15] = last;
  return identity;
}

TEST(FileIdentity, RefusesOnlyWhatIsSurelyTheInputOrTheTrace) {
  const FileIdentity unknown = file(7, 0);
  const FileIdentity input = file(7, 1);
  const FileIdentity trace = file(7, 2);
  struct Case {
    const char* name;
    FileIdentity output;
    const FileIdentity* input;
    const FileIdentity* trace;
    OutputCheck expected;
  } cases[] = {
      {"the input", file(7, 1), &input, &trace, OutputCheck::kIsInput},
      {"the trace", file(7, 2), &input, &trace, OutputCheck::kIsTrace},
      {"the input, which is the trace too", file(7, 1), &input, &input,
       OutputCheck::kIsInput},
      {"another file", file(7, 3), &input, &trace, OutputCheck::kWrite},
      {"the same id on another volume", file(8, 1), &input, &trace,
       OutputCheck::kWrite},
      // Ids that differ only past their first 64 bits, as on ReFS.
      {"differing in the high half", file(7, 1, 9), &input, &trace,
       OutputCheck::kWrite},
      {"an unknown id", unknown, &input, &trace, OutputCheck::kWrite},
      {"an unknown id, the input's unknown too", unknown, &unknown, &unknown,
       OutputCheck::kWrite},
      {"a known id, the input's unknown", file(7, 1), &unknown, &unknown,
       OutputCheck::kWrite},
      {"no input, a trace that is no file", file(7, 1), nullptr, nullptr,
       OutputCheck::kWrite},
  };
  for (const Case& c : cases)
    EXPECT_EQ(check_output(c.output, c.input, c.trace), c.expected) << c.name;
}

}  // namespace
}  // namespace srtsplit
