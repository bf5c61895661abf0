// The trace's bytes as text for a console that is given UTF-16, so that it
// shows them whatever its code page. Each line is decoded on its own: as
// UTF-8 when it is valid UTF-8, else in the system's ANSI code page, so that
// a file of either kind shows right, and a line of one kind among the other
// spoils only itself.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace srtsplit {

// Decodes bytes that are no UTF-8: the system's ANSI code page on Windows.
using LegacyDecode =
    std::function<std::u16string(const char* data, std::size_t size)>;

class ConsoleText {
 public:
  explicit ConsoleText(LegacyDecode legacy) : legacy_(std::move(legacy)) {}

  // Takes the bytes of one write; returns the text of the lines they end.
  // A character that one write begins and the next ends is joined. One that
  // the next write does not go on with, while the line goes on, was cut
  // there, as the trace cuts a long line into pieces and puts its START2
  // line between them: that half, and the rest of it at the start of the
  // line after, are each shown as U+FFFD, and the lines still count as
  // UTF-8. A byte of another code page can look the same, at the end of a
  // piece and followed by text that is valid UTF-8; it then shows as U+FFFD.
  std::u16string add(const char* data, std::size_t size);

  // The text of the line begun and not ended, for when it must be seen
  // before anything more comes: the key wait, the program's end.
  std::u16string finish();

 private:
  void begin_line(const char* data, std::size_t size, bool at_write_start);
  std::u16string decode_line();

  LegacyDecode legacy_;
  std::string line_;
  // Ranges of line_ that were cut off their characters, start and end.
  std::vector<std::pair<std::size_t, std::size_t>> cuts_;
  // Where the character that the last write ended inside begins in line_,
  // and how many bytes it takes; size 0 when there is none.
  std::size_t open_at_ = 0;
  std::size_t open_size_ = 0;
  // How many bytes of a character cut in the line before are still due at
  // the start of this one.
  std::size_t rest_due_ = 0;
};

}  // namespace srtsplit
