#include "console_writer.h"

namespace srtsplit {

WriteEnd write_in_pieces(std::size_t size, std::size_t piece, bool at_console,
                         const PieceWrite& write, std::uint64_t* written) {
  std::size_t done = 0;
  int empty = 0;
  while (done < size) {
    std::size_t wanted = size - done < piece ? size - done : piece;
    std::size_t count = 0;
    if (!write(done, wanted, &count)) return WriteEnd::kFailed;
    if (count == 0) {
      if (++empty > kEmptyWriteRetries) return WriteEnd::kTookNothing;
      continue;
    }
    empty = 0;
    if (at_console || count > wanted) count = wanted;
    done += count;
    if (written) *written += count;
  }
  return WriteEnd::kWhole;
}

}  // namespace srtsplit
