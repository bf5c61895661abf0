// Writing all of a text in pieces, on every system, with the counts that the
// system reports held to what was asked. Older Windows 10 consoles report a
// UTF-8 write in characters, or twice its bytes: taken as said, a count past
// what was asked would wrap what is left, and one short of it would write
// the rest twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace srtsplit {

// How many times in a row a write that takes nothing is tried again before
// it counts as failed.
constexpr int kEmptyWriteRetries = 8;

// One write of the system: the wanted units from offset in the text, with
// the count it reports; false when it fails.
using PieceWrite = std::function<bool(std::size_t offset, std::size_t wanted,
                                      std::size_t* count)>;

enum class WriteEnd {
  kWhole,        // everything went out
  kFailed,       // a write failed
  kTookNothing,  // the writes took nothing, every time they were tried
};

// Writes size units through write, in pieces of at most piece units. At a
// console a write that succeeds and takes anything counts as whole; any other
// count is held to what was asked. written, if given, grows by what did go
// out.
WriteEnd write_in_pieces(std::size_t size, std::size_t piece, bool at_console,
                         const PieceWrite& write,
                         std::uint64_t* written = nullptr);

}  // namespace srtsplit
