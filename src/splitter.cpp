#include "splitter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "number.h"
#include "text_stream.h"

namespace srtsplit {

namespace {

const char kInputName[] = "1.srt";

// A line is read in pieces of at most this many characters.
constexpr std::size_t kPiece = 999;

// The trace goes out in blocks of this size unless it is at a terminal.
constexpr std::size_t kTraceBuffer = 4096;

// Small files go out in one write.
constexpr std::size_t kFileBuffer = 64 * 1024;

struct Trace {
  TextOutput out;
  bool terminal;

  // At a terminal each print shows as soon as it is made.
  void print(const char* text, std::size_t size) {
    out.write(text, size);
    if (terminal) out.flush();
  }
  void print(const char* text) { print(text, std::strlen(text)); }
  // Prints before, the number in decimal, then after, as one print.
  void print_number(const char* before, std::int32_t number,
                    const char* after) {
    char digits[kNumberTextSize];
    print_between(before, digits, format_number(number, digits), after);
  }
  // Prints before, the file name, then after, as one print.
  void print_name(const char* before, const char* name, const char* after) {
    print_between(before, name, std::strlen(name), after);
  }

 private:
  // The trace is put together by hand, with no string built per line.
  void print_between(const char* before, const char* middle,
                     std::size_t middle_size, const char* after) {
    char text[32 + kNumberTextSize];
    std::size_t before_size = std::strlen(before);
    std::size_t after_size = std::strlen(after);
    std::memcpy(text, before, before_size);
    std::memcpy(text + before_size, middle, middle_size);
    std::memcpy(text + before_size + middle_size, after, after_size);
    print(text, before_size + middle_size + after_size);
  }
};

bool read_number_line(TextInput& input, char* line, std::int32_t* number);
void drop_rest_of_line(TextInput& input, char* line, std::size_t size,
                       bool* blank);
void copy_text_lines(TextInput& input, char* line, Trace& trace,
                     TextOutput* file);

}  // namespace

int run(Platform& platform) {
  Trace trace{TextOutput(&platform.trace(), kTraceBuffer),
              platform.trace_is_terminal()};
  int status = 0;

  // 1. Open the input.
  std::unique_ptr<InputFile> file = platform.open_input(kInputName);
  // 2.
  std::int32_t entry_number = 1;
  // 3. Say whether it opened. Without it there is nothing to split, but the
  // key wait still keeps the message on the screen.
  if (file) {
    trace.print("open 1.srt\n");
  } else {
    trace.print("can't open 1.srt\n");
    status = 1;
  }

  if (file) {
    TextInput input(*file);
    TextOutput text(nullptr, kFileBuffer);
    char line[kPiece];
    char name[kNumberTextSize];
    // 4. Read the number line; stop when no line is left.
    while (read_number_line(input, line, &entry_number)) {
      // 5-7. The number was taken from the line if it had one.
      trace.print("START1\n");
      trace.print_number("[", entry_number, "]\n");
      // 8. The timing line is dropped unread.
      drop_rest_of_line(input, line, 0, nullptr);
      // 9-10.
      format_file_name(entry_number, name);
      trace.print_name("", name, "\n");
      // 11. Open the entry's file; its lines are still traced without it.
      std::unique_ptr<OutputFile> out = platform.create_output(name);
      if (!out) {
        trace.print_name("can't create ", name, "\n");
        status = 1;
      } else {
        text.reset(out.get());
      }
      // 12-13.
      copy_text_lines(input, line, trace, out ? &text : nullptr);
      // 14. Close the file, saying so if any of it was not written.
      if (out) {
        bool written = text.flush();
        if (!out->close() || !written) {
          trace.print_name("can't write ", name, "\n");
          status = 1;
        }
      }
    }
    if (input.failed()) {
      trace.print("can't read 1.srt\n");
      status = 1;
    }
  }

  // 15.
  platform.wait_for_key();
  // 16.
  file.reset();
  // 17. What was held back of the trace goes out now, after the key.
  if (!trace.out.flush()) {
    platform.report_error("srtsplit: can't write the trace\n");
    status = 1;
  }
  return status;
}

namespace {

bool is_blank(const char* text, std::size_t size) {
  return std::all_of(text, text + size, is_space);
}

// Whether a piece of size characters, just read, is the last of its line.
bool ends_line(const char* line, std::size_t size) {
  return size < kPiece || line[size - 1] == '\n';
}

// Reads lines until one that is not blank, the number line, and takes the
// number from its first piece. Blank lines are passed over: they would
// otherwise make an entry that empties the previous entry's file.
bool read_number_line(TextInput& input, char* line, std::int32_t* number) {
  for (;;) {
    std::size_t size = input.read_line(line, kPiece);
    if (size == 0) return false;
    std::int32_t value;
    bool has_number = read_number(line, size, &value);
    bool blank = is_blank(line, size);
    drop_rest_of_line(input, line, size, &blank);
    if (!blank) {
      if (has_number) *number = value;
      return true;
    }
  }
}

// Drops the rest of a line whose first piece, of size characters, was read
// already (size 0: none was). Clears *blank when the rest is not blank.
void drop_rest_of_line(TextInput& input, char* line, std::size_t size,
                       bool* blank) {
  if (size == 0) size = input.read_line(line, kPiece);
  while (size > 0 && !ends_line(line, size)) {
    size = input.read_line(line, kPiece);
    if (blank && !is_blank(line, size)) *blank = false;
  }
}

// Traces and copies the text lines up to the empty line or the end of the
// input. A long line is traced piece by piece but stays one line: its later
// pieces never end the entry.
void copy_text_lines(TextInput& input, char* line, Trace& trace,
                     TextOutput* file) {
  for (;;) {
    std::size_t size = input.read_line(line, kPiece);
    if (size == 0 || line[0] == '\n') return;
    for (;;) {
      trace.print_number("START2 [", static_cast<signed char>(line[0]), "]\n");
      trace.print(line, size);
      if (file) file->write(line, size);
      if (ends_line(line, size)) break;
      size = input.read_line(line, kPiece);
      if (size == 0) return;
    }
  }
}

}  // namespace

}  // namespace srtsplit
