#include "text_stream.h"

#include <algorithm>
#include <cstring>

namespace srtsplit {

namespace {

constexpr char kCtrlZ = 0x1a;

}  // namespace

TextInput::TextInput(InputFile& file, std::size_t buffer_size)
    : file_(file),
      capacity_(std::max<std::size_t>(buffer_size, 2)),
      buffer_(new char[capacity_]) {}

bool TextInput::fill() {
  start_ = end_ = 0;
  while (!ended_) {
    std::size_t size = 0;
    if (held_cr_) buffer_[size++] = '\r';
    held_cr_ = false;
    // The first block is read whole, so that what it is taken for doesn't
    // depend on how the reads fall.
    do {
      size += read_at(size);
    } while (!classified_ && !ended_ && size < capacity_);
    if (!classified_) {
      input_form_ = classify_input_form(buffer_.get(), size);
      file_shape_ = judge_file_shape(buffer_.get(), size);
      classified_ = true;
    }
    if (!ended_ && size > 0 && buffer_[size - 1] == '\r') {
      held_cr_ = true;
      --size;
    }
    if (size > 0) {
      end_ = size;
      return true;
    }
  }
  return false;
}

// Reads once into the buffer from at on; returns how many bytes it keeps,
// none from a Ctrl-Z on.
std::size_t TextInput::read_at(std::size_t at) {
  char* data = buffer_.get() + at;
  long count = file_.read(data, capacity_ - at);
  if (count < 0) {
    failed_ = true;
    count = 0;
  }
  std::size_t size = static_cast<std::size_t>(count);
  if (size == 0) ended_ = true;
  if (void* z = std::memchr(data, kCtrlZ, size)) {
    size = static_cast<std::size_t>(static_cast<char*>(z) - data);
    ended_ = true;
  }
  return size;
}

InputForm TextInput::input_form() {
  if (!classified_ && start_ == end_) fill();
  return input_form_;
}

const FileShape& TextInput::file_shape() {
  if (!classified_ && start_ == end_) fill();
  return file_shape_;
}

// A CR LF is read as LF where it lies, when the piece it ends is taken: the
// LF goes over the CR. The CR of a CR LF is never a block's last byte, as
// fill holds that back, and a piece cut at room looks one byte further to
// take the LF after a CR with it.
TextInput::Taken TextInput::take(char* data, std::size_t size,
                                 std::size_t room) {
  std::size_t look = std::min(size, room + 1);
  if (void* found = std::memchr(data, '\n', look)) {
    std::size_t at = static_cast<std::size_t>(static_cast<char*>(found) - data);
    if (at > 0 && data[at - 1] == '\r') {
      data[at - 1] = '\n';
      return {at + 1, at, true, true};
    }
    if (at < room) return {at + 1, at + 1, true, true};
  }
  if (size >= room) return {room, room, true, false};
  return {size, size, false, false};
}

// Any piece: the block may end first, or be used up already.
std::string_view TextInput::read_piece_slow(std::size_t max) {
  if (start_ == end_ && !fill()) return {};
  char* data = buffer_.get() + start_;
  Taken taken = take(data, end_ - start_, max);
  start_ += taken.used;
  lines_ += taken.line_end;
  if (taken.whole) return {data, taken.given};
  return read_piece_across(max, taken);
}

// The piece runs on past the block: what the block gave of it is copied
// aside, and the next blocks give the rest.
std::string_view TextInput::read_piece_across(std::size_t max, Taken first) {
  if (spill_size_ < max) {
    spill_.reset(new char[max]);
    spill_size_ = max;
  }
  char* spill = spill_.get();
  std::memcpy(spill, buffer_.get() + start_ - first.used, first.given);
  std::size_t size = first.given;
  while (size < max && (start_ != end_ || fill())) {
    char* data = buffer_.get() + start_;
    Taken taken = take(data, end_ - start_, max - size);
    std::memcpy(spill + size, data, taken.given);
    size += taken.given;
    start_ += taken.used;
    lines_ += taken.line_end;
    if (taken.whole) break;
  }
  return {spill, size};
}

std::size_t TextInput::read_line(char* line, std::size_t max) {
  std::string_view piece = read_piece(max);
  if (!piece.empty()) std::memcpy(line, piece.data(), piece.size());
  return piece.size();
}

void TextOutput::write(const char* data, std::size_t size) {
  if (size > 0) last_ = data[size - 1];
  while (size > 0) {
    const void* lf = std::memchr(data, '\n', size);
    std::size_t plain =
        lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - data)
           : size;
    append(data, plain);
    if (!lf) break;
    append("\r\n", 2);
    data += plain + 1;
    size -= plain + 1;
  }
}

// Fills the buffer, sends it, and goes on with what is left.
void TextOutput::append_filling(const char* data, std::size_t size) {
  while (size > 0) {
    std::size_t take = std::min(size, capacity_ - used_);
    std::memcpy(buffer_ + used_, data, take);
    used_ += take;
    data += take;
    size -= take;
    if (used_ == capacity_) flush();
  }
}

bool TextOutput::flush() {
  if (used_ > 0 && !failed_ && !sink_.write(buffer_, used_)) failed_ = true;
  used_ = 0;
  return !failed_;
}

}  // namespace srtsplit
