#include "splitter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "first_block.h"
#include "near_miss.h"
#include "number.h"
#include "text_stream.h"

namespace srtsplit {

namespace {

// A line is read in pieces of at most this many characters.
constexpr std::size_t kPiece = 999;

// The trace goes out in blocks of this size unless it is at a terminal.
constexpr std::size_t kTraceBuffer = 4096;

// Small files go out in one write.
constexpr std::size_t kFileBuffer = 64 * 1024;

class Trace {
 public:
  Trace(ByteSink& sink, bool terminal)
      : out_(sink, buffer_, sizeof buffer_), terminal_(terminal) {}

  // One print, made of parts; at a terminal it shows as soon as it is made.
  // The parts go straight into the buffer: no string is built per line.
  void print(std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts) out_.write(part.data(), part.size());
    if (terminal_) out_.flush();
  }

  // Prints before, the number in decimal, then after.
  void print_number(std::string_view before, std::int32_t number,
                    std::string_view after) {
    char digits[kNumberTextSize];
    print({before, {digits, format_number(number, digits)}, after});
  }

  // One of the program's own messages, on a line of its own even when the
  // text line traced last had no line end.
  void message(std::string_view what, std::string_view name = {}) {
    print({at_line_start() ? "" : "\n", what, name, "\n"});
  }

  // The trace not yet written.
  const char* held() const { return out_.held(); }
  std::size_t held_size() const { return out_.held_size(); }

  // Writes out what is held back; false when any of the trace was lost.
  bool flush() { return out_.flush(); }

 private:
  bool at_line_start() const { return out_.last() == '\n'; }

  char buffer_[kTraceBuffer];
  TextOutput out_;
  bool terminal_;
};

// Where the lines of an entry go when its file could not be made.
class Nowhere : public ByteSink {
 public:
  bool write(const char*, std::size_t) override { return true; }
  std::string failure() const override { return {}; }
};

// The trace's messages say what failed; standard error says why.
void report(Platform& platform, const std::string& name,
            const std::string& reason) {
  platform.report_error("srtsplit: " + name + ": " + reason);
}

std::string reason_for(const OpenFailure& failure) {
  switch (failure.kind) {
    case OpenFailure::Kind::kIsInput:
      return "is 1.srt itself, left as it is";
    case OpenFailure::Kind::kIsTrace:
      return "is the standard output";
    case OpenFailure::Kind::kSystem:
    case OpenFailure::Kind::kMissing:
      break;
  }
  return failure.reason;
}

// Names the folder, so that a run in another folder than the one meant
// shows at once.
std::string in_folder(Platform& platform) {
  std::string folder = platform.current_folder();
  return folder.empty() ? "" : " (in " + one_line(folder) + ")";
}

// A missing input is most often a name gone wrong on its way to 1.srt.
void advise_on_near_miss(Platform& platform) {
  std::string advice = near_miss_advice(platform.file_names());
  if (!advice.empty()) platform.report_error("srtsplit: " + advice);
}

bool read_number_line(TextInput& input, char* line, std::int32_t* number);
void drop_line(TextInput& input, char* line);
bool drop_rest_of_line(TextInput& input, char* line, std::size_t size);
bool copy_text_lines(TextInput& input, char* line, Trace& trace, ByteSink& file,
                     char* file_buffer);

}  // namespace

int run(Platform& platform, int arguments) {
  Trace trace(platform.trace(), platform.trace_is_terminal());
  int status = 0;
  // `srtsplit film.srt` would split an old 1.srt over files that may hold
  // new work: say what the run does instead.
  if (arguments > 0)
    platform.report_error(
        "srtsplit: " + std::to_string(arguments) +
        (arguments == 1 ? " argument" : " arguments") +
        " ignored: srtsplit takes none, and always splits 1.srt in the "
        "current folder");

  std::unique_ptr<InputFile> file = platform.open_input("1.srt");
  std::int32_t entry_number = 1;
  // Without the input there is nothing to split, but the key wait still
  // keeps the message on the screen.
  if (file) {
    trace.print({"open 1.srt\n"});
  } else {
    OpenFailure failure = platform.open_failure();
    report(platform, "1.srt", reason_for(failure) + in_folder(platform));
    trace.print({"can't open 1.srt\n"});
    if (failure.kind == OpenFailure::Kind::kMissing)
      advise_on_near_miss(platform);
    status = 1;
  }

  if (file) {
    TextInput input(*file);
    // A console shows the trace in its own code page: told so before the
    // first text line, it shows a UTF-8 file's accents right.
    if (input.first_block() == FirstBlock::kUtf8) platform.trace_text_is_utf8();
    std::unique_ptr<char[]> file_buffer(new char[kFileBuffer]);
    char line[kPiece];
    char name[kNumberTextSize];
    while (read_number_line(input, line, &entry_number)) {
      // The number was taken from the line if it had one.
      trace.print({"START1\n"});
      trace.print_number("[", entry_number, "]\n");
      // The timing line is not looked at.
      drop_line(input, line);
      format_file_name(entry_number, name);
      trace.print({name, "\n"});
      // Without its file the entry's lines are still traced.
      std::unique_ptr<OutputFile> out = platform.create_output(name);
      if (!out) {
        report(platform, name, reason_for(platform.open_failure()));
        trace.message("can't create ", name);
        status = 1;
      }
      Nowhere nowhere;
      ByteSink& sink = out ? *out : static_cast<ByteSink&>(nowhere);
      bool written =
          copy_text_lines(input, line, trace, sink, file_buffer.get());
      // The file is whole only when every write and the close worked.
      if (out && !(out->close() && written)) {
        report(platform, name, out->failure());
        trace.message("can't write ", name);
        status = 1;
      }
    }
    if (input.failed()) {
      report(platform, "1.srt", file->failure());
      trace.message("can't read 1.srt");
      status = 1;
    }
  }

  platform.wait_for_key(trace.held(), trace.held_size());
  // The input stays open through the wait, and is closed last.
  file.reset();
  // What was held back of the trace goes out now, after the key.
  if (!trace.flush()) {
    platform.report_error("srtsplit: can't write the trace: " +
                          platform.trace().failure());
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
    if (!drop_rest_of_line(input, line, size)) blank = false;
    if (!blank) {
      if (has_number) *number = value;
      return true;
    }
  }
}

// Reads a whole line and drops it.
void drop_line(TextInput& input, char* line) {
  drop_rest_of_line(input, line, input.read_line(line, kPiece));
}

// Drops the rest of a line whose first piece, of size characters, is in
// line already. Returns whether all of that rest was blank.
bool drop_rest_of_line(TextInput& input, char* line, std::size_t size) {
  bool blank = true;
  while (size > 0 && !ends_line(line, size)) {
    size = input.read_line(line, kPiece);
    blank = blank && is_blank(line, size);
  }
  return blank;
}

// Traces and copies the text lines up to the empty line or the end of the
// input, through a writer that lives for this entry only. A long line is
// traced piece by piece but stays one line: its later pieces never end the
// entry. Returns whether everything was written.
bool copy_text_lines(TextInput& input, char* line, Trace& trace, ByteSink& file,
                     char* file_buffer) {
  TextOutput text(file, file_buffer, kFileBuffer);
  for (;;) {
    std::size_t size = input.read_line(line, kPiece);
    if (size == 0 || line[0] == '\n') return text.flush();
    for (;;) {
      trace.print_number("START2 [", static_cast<signed char>(line[0]), "]\n");
      trace.print({{line, size}});
      text.write(line, size);
      if (ends_line(line, size)) break;
      size = input.read_line(line, kPiece);
      if (size == 0) return text.flush();
    }
  }
}

}  // namespace

}  // namespace srtsplit
