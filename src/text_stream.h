// Text mode over raw bytes, the same on every platform: CR LF is read as LF
// and Ctrl-Z ends the input; LF is written as CR LF.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "file_shape.h"
#include "input_form.h"
#include "platform.h"

namespace srtsplit {

class TextInput {
 public:
  explicit TextInput(InputFile& file, std::size_t buffer_size = 64 * 1024);

  // The next characters, up to and with the next LF, or max of them, or
  // what is left; empty when none is left. They stay where they lie in the
  // buffer when they can, and hold until the next read.
  std::string_view read_piece(std::size_t max) {
    // The usual piece, a line that ends in the block, is taken here.
    char* data = buffer_.get() + start_;
    std::size_t size = end_ - start_;
    const void* found = std::memchr(data, '\n', std::min(size, max + 1));
    if (found) {
      std::size_t at =
          static_cast<std::size_t>(static_cast<const char*>(found) - data);
      if (at > 0 && data[at - 1] == '\r') {
        data[at - 1] = '\n';
        start_ += at + 1;
        ++lines_;
        return {data, at};
      }
      if (at < max) {
        start_ += at + 1;
        ++lines_;
        return {data, at + 1};
      }
    } else if (size <= max) {
      return read_piece_slow(max);
    }
    start_ += max;
    return {data, max};
  }

  // The bytes of the block not yet read, as the file holds them, CR LF and
  // all: a look ahead at a line that may then be taken whole, with no
  // search for its end.
  std::string_view ahead() const {
    return {buffer_.get() + start_, end_ - start_};
  }
  // Takes the first size bytes that ahead gave, which end with the LF of
  // the line they hold.
  void take_line(std::size_t size) {
    start_ += size;
    ++lines_;
  }

  // The same, copied into line. Returns how many.
  std::size_t read_line(char* line, std::size_t max);

  // Whether a read of the file failed; the input then ended there.
  bool failed() const { return failed_; }

  // What the file's first block of raw bytes, up to the buffer's size or a
  // Ctrl-Z, is; it is read whole first if no line was read yet.
  InputForm input_form();

  // What the same block shows of the whole file's shape.
  const FileShape& file_shape();

  // How many LFs the lines read so far ended with: the line read next is
  // line lines() + 1 of the input.
  std::uint64_t lines() const { return lines_; }

 private:
  // What one block gives of a piece: how many bytes it used and how many
  // characters it gave, whether it holds the piece's end, and whether that
  // is an LF.
  struct Taken {
    std::size_t used;
    std::size_t given;
    bool whole;
    bool line_end;
  };
  static Taken take(char* data, std::size_t size, std::size_t room);
  std::string_view read_piece_slow(std::size_t max);
  std::string_view read_piece_across(std::size_t max, Taken first);
  bool fill();
  std::size_t read_at(std::size_t at);

  InputFile& file_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  // A piece that runs past the block's end is put together here.
  std::unique_ptr<char[]> spill_;
  std::size_t spill_size_ = 0;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
  // A CR that ended a read: whether it is half of a CR LF shows only on the
  // next read.
  bool held_cr_ = false;
  bool ended_ = false;
  bool failed_ = false;
  bool classified_ = false;
  InputForm input_form_ = InputForm::kText;
  FileShape file_shape_;
  std::uint64_t lines_ = 0;
};

class TextOutput {
 public:
  // Sends to sink through buffer, which stays the caller's.
  TextOutput(ByteSink& sink, char* buffer, std::size_t capacity)
      : sink_(sink), buffer_(buffer), capacity_(capacity) {}

  // Buffers data with each LF as CR LF; the buffer goes out when it fills.
  void write(const char* data, std::size_t size);

  // The same for a piece of a line, whose only LF, if any, is its last
  // byte: nothing in it needs a look.
  void write_piece(const char* data, std::size_t size) {
    if (size == 0) return;
    char last = data[size - 1];
    last_ = last;
    std::size_t used = used_;
    if (last != '\n') {
      append(data, size);
    } else if (size + 1 <= capacity_ - used) {
      char* out = buffer_ + used;
      std::memcpy(out, data, size - 1);
      out[size - 1] = '\r';
      out[size] = '\n';
      used += size + 1;
      used_ = used;
      if (used == capacity_) flush();
    } else {
      append(data, size - 1);
      append("\r\n", 2);
    }
  }

  // Text of at most kShort bytes in its written form, with kShort bytes
  // there to read at data: all of them are copied, which is cheaper than
  // a copy of its own size.
  static constexpr std::size_t kShort = 16;
  void write_written_short(const char* data, std::size_t size, char last) {
    std::size_t used = used_;
    if (kShort < capacity_ - used) {
      last_ = last;
      std::memcpy(buffer_ + used, data, kShort);
      used_ = used + size;
    } else {
      write_written(data, size, last);
    }
  }

  // A short text as write_written_short takes it, then a piece of a line
  // that ends in LF, as write_piece takes it: in one go when both fit.
  void write_short_then_piece(const char* text, std::size_t text_size,
                              const char* piece, std::size_t size) {
    std::size_t used = used_;
    if (size > 0 && piece[size - 1] == '\n' &&
        kShort + size + 1 < capacity_ - used) {
      char* out = buffer_ + used;
      std::memcpy(out, text, kShort);
      out += text_size;
      std::memcpy(out, piece, size - 1);
      out[size - 1] = '\r';
      out[size] = '\n';
      used_ = used + text_size + size + 1;
      last_ = '\n';
    } else {
      write_written_short(text, text_size, '\n');
      write_piece(piece, size);
    }
  }

  // Text given in its written form already, its LFs as CR LF; last is the
  // last byte of the text it stands for.
  void write_written(const char* data, std::size_t size, char last) {
    if (size == 0) return;
    last_ = last;
    append(data, size);
  }

  // Writes out what is buffered. False once any write to the sink failed;
  // after a failure nothing more is sent.
  bool flush();

  // What is buffered and not yet sent; nothing once a write failed.
  const char* held() const { return buffer_; }
  std::size_t held_size() const { return failed_ ? 0 : used_; }

  // The last byte given to write; LF before any, as output starts at the
  // start of a line.
  char last() const { return last_; }

 private:
  void append(const char* data, std::size_t size) {
    std::size_t used = used_;
    if (size < capacity_ - used) {
      std::memcpy(buffer_ + used, data, size);
      used_ = used + size;
    } else {
      append_filling(data, size);
    }
  }
  void append_filling(const char* data, std::size_t size);

  ByteSink& sink_;
  char* buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool failed_ = false;
  char last_ = '\n';
};

}  // namespace srtsplit
