#include "text_stream.h"

#include <algorithm>
#include <cstring>

namespace srtsplit {

namespace {

constexpr char kCtrlZ = 0x1a;

// Turns each CR LF of data into LF, in place; returns the new size. The
// bytes between CRs move as a block, not one at a time.
std::size_t join_cr_lf(char* data, std::size_t size) {
  char* end = data + size;
  char* from = static_cast<char*>(std::memchr(data, '\r', size));
  if (!from) return size;
  char* to = from;
  while (from < end) {
    // from is at a CR; the CR of a CR LF is dropped.
    if (from + 1 < end && from[1] == '\n') ++from;
    char* next = static_cast<char*>(
        std::memchr(from + 1, '\r', static_cast<std::size_t>(end - from - 1)));
    if (!next) next = end;
    std::memmove(to, from, static_cast<std::size_t>(next - from));
    to += next - from;
    from = next;
  }
  return static_cast<std::size_t>(to - data);
}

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
    size = join_cr_lf(buffer_.get(), size);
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

std::size_t TextInput::read_line(char* line, std::size_t max) {
  std::size_t size = 0;
  while (size < max) {
    if (start_ == end_ && !fill()) break;
    const char* from = buffer_.get() + start_;
    std::size_t take = std::min(max - size, end_ - start_);
    const void* lf = std::memchr(from, '\n', take);
    if (lf)
      take = static_cast<std::size_t>(static_cast<const char*>(lf) - from) + 1;
    std::memcpy(line + size, from, take);
    size += take;
    start_ += take;
    if (lf) {
      ++lines_;
      break;
    }
  }
  return size;
}

TextOutput::TextOutput(ByteSink& sink, char* buffer, std::size_t capacity)
    : sink_(sink), buffer_(buffer), capacity_(capacity) {}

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
