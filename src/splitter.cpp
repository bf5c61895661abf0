#include "splitter.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

#include "encoding_hint.h"
#include "input_form.h"
#include "made_names.h"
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

// A note quotes at most this many bytes of a line.
constexpr std::size_t kQuoteMax = 200;

class Trace {
 public:
  Trace(ByteSink& sink, bool terminal)
      : out_(sink, buffer_, sizeof buffer_), terminal_(terminal) {}
  // out_ points into buffer_.
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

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
  void message(std::string_view what, std::string_view name) {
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

// A number or a timing line: no file receives it, so it is looked at for
// the notes on it.
struct DroppedLine {
  std::uint64_t line_number = 0;
  bool blank = true;
  bool has_number = false;
  bool has_arrow = false;  // -->, -> or - >, as a timing line holds
  // Its first bytes, one more than a quote takes, so that a cut shows.
  char head[kQuoteMax + 1];
  std::size_t head_size = 0;
};

// A failure: the trace's message, then standard error's line with the
// reason, so that at a terminal the reason follows what it explains.
void fail(Platform& platform, Trace& trace, std::string_view what,
          const std::string& name, const std::string& reason) {
  trace.message(what, name);
  platform.report_error("srtsplit: " + name + ": " + reason);
}

std::string reason_for(const OpenFailure& failure) {
  switch (failure.kind) {
    case OpenFailure::Kind::kIsInput:
      return std::string("is ") + kInputName + " itself, left as it is";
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

std::string unsplittable_hint(InputForm form);
void note_entry(Platform& platform, const DroppedLine& number_line,
                const DroppedLine& timing_line, const char* name, bool again);
bool read_number_line(TextInput& input, char* line, DroppedLine* number_line,
                      std::int32_t* number);
void read_timing_line(TextInput& input, char* line, DroppedLine* timing_line);
// How the copy of an entry's text lines went.
struct CopiedText {
  bool written;      // every write worked
  bool input_ended;  // the input ended before the empty line
};
CopiedText copy_text_lines(TextInput& input, char* line, Trace& trace,
                           ByteSink& file, char* file_buffer);

}  // namespace

int run(Platform& platform, int arguments) {
  Trace trace(platform.trace(), platform.trace_is_terminal());
  int status = 0;
  // `srtsplit film.srt` would split an old 1.srt over files that may hold
  // new work: say what the run does instead.
  if (arguments > 0)
    platform.report_error("srtsplit: " + std::to_string(arguments) +
                          (arguments == 1 ? " argument" : " arguments") +
                          " ignored: srtsplit takes none, and always splits " +
                          kInputName + " in the current folder");

  std::unique_ptr<InputFile> input_file = platform.open_input(kInputName);
  std::int32_t entry_number = 1;
  // Without the input there is nothing to split, but the key wait still
  // keeps the message on the screen.
  if (input_file) {
    trace.print({"open ", kInputName, "\n"});
  } else {
    OpenFailure failure = platform.open_failure();
    fail(platform, trace, "can't open ", kInputName,
         reason_for(failure) + in_folder(platform));
    if (failure.kind == OpenFailure::Kind::kMissing)
      advise_on_near_miss(platform);
    status = 1;
  }

  if (input_file) {
    TextInput input(*input_file);
    // A console shows the trace in its own code page: told so before the
    // first text line, it shows a UTF-8 file's accents right.
    if (input.input_form() == InputForm::kUtf8) platform.trace_text_is_utf8();
    // A file the line rules can't read is split all the same, as they make
    // it, and gets one hint; notes on its lines would only quote its bytes.
    std::string hint = unsplittable_hint(input.input_form());
    const bool notes = hint.empty();
    if (!notes) platform.report_error(hint);

    std::unique_ptr<char[]> file_buffer(new char[kFileBuffer]);
    char line[kPiece];
    char name[kNumberTextSize];
    MadeNames made;
    std::string cut_short;
    DroppedLine number_line;
    DroppedLine timing_line;
    while (read_number_line(input, line, &number_line, &entry_number)) {
      // The number was taken from the line if it had one.
      trace.print({"START1\n"});
      trace.print_number("[", entry_number, "]\n");
      // The timing line is not copied, only looked at for the notes.
      read_timing_line(input, line, &timing_line);
      format_file_name(entry_number, name);
      trace.print({name, "\n"});
      const bool again = made.has(entry_number);

      // A name this run made already is added to, so that no entry empties
      // another's file; the first time, an old file is replaced. Without its
      // file the entry's lines are still traced.
      std::unique_ptr<OutputFile> entry_file =
          again ? platform.append_output(name) : platform.create_output(name);
      if (entry_file) {
        made.add(entry_number);
      } else {
        fail(platform, trace, "can't create ", name,
             reason_for(platform.open_failure()));
        status = 1;
      }
      // Only once the file is open can the note say that the lines are
      // added to it.
      if (notes)
        note_entry(platform, number_line, timing_line, name,
                   again && entry_file);
      Nowhere nowhere;
      ByteSink& sink =
          entry_file ? *entry_file : static_cast<ByteSink&>(nowhere);
      CopiedText copied =
          copy_text_lines(input, line, trace, sink, file_buffer.get());
      // The file is whole only when every write and the close worked.
      if (entry_file && !(entry_file->close() && copied.written)) {
        fail(platform, trace, "can't write ", name, entry_file->failure());
        status = 1;
      } else if (entry_file && copied.input_ended && input.failed()) {
        // Reading failed before the entry's end.
        cut_short = name;
      }
    }
    if (input.failed()) {
      fail(platform, trace, "can't read ", kInputName, input_file->failure());
      if (!cut_short.empty())
        platform.report_error("srtsplit: " + cut_short +
                              ": cut short, as reading " + kInputName +
                              " failed");
      status = 1;
    }
  }

  platform.wait_for_key(trace.held(), trace.held_size());
  // The input stays open through the wait, and is closed last.
  input_file.reset();
  // What was held back of the trace goes out now, after the key.
  if (!trace.flush()) {
    platform.report_error("srtsplit: can't write the trace: " +
                          platform.trace().failure());
    status = 1;
  }
  return status;
}

namespace {

// The line on standard error for a file that the line rules can't read,
// with what to do; empty for one they can.
std::string unsplittable_hint(InputForm form) {
  const char* encoding = nullptr;
  switch (form) {
    case InputForm::kText:
    case InputForm::kUtf8:
      return {};
    case InputForm::kCrOnly:
      return std::string("srtsplit: ") + kInputName +
             " has CR-only line ends and can't be split: convert them to CR "
             "LF or LF";
    case InputForm::kUtf16Le:
      encoding = "UTF-16LE";
      break;
    case InputForm::kUtf16Be:
      encoding = "UTF-16BE";
      break;
    case InputForm::kUtf32Le:
      encoding = "UTF-32LE";
      break;
    case InputForm::kUtf32Be:
      encoding = "UTF-32BE";
      break;
  }
  return std::string("srtsplit: ") + kInputName + " is " + encoding +
         " and can't be split: save it as UTF-8, for example " +
         utf8_save_means(encoding);
}

std::string quote(const char* text, std::size_t size);

// The notes on an entry whose lines don't all land where they should: a
// number or timing line that no file receives, quoted, and an entry whose
// lines are added to a file of an earlier one.
void note_entry(Platform& platform, const DroppedLine& number_line,
                const DroppedLine& timing_line, const char* name, bool again) {
  // Built only for a note: most entries get none.
  auto input = [] { return std::string("srtsplit: ") + kInputName + ": "; };
  const char* head = number_line.head;
  std::size_t head_size = number_line.head_size;
  std::int32_t hidden;
  if (number_line.has_number) {
    // Nothing of the line is lost.
  } else if (number_line.line_number == 1 && !number_line.has_arrow &&
             starts_with_utf8_mark(head, head_size) &&
             read_number(head + 3, head_size - 3, &hidden)) {
    // A byte-order mark before the first number: only the number is lost.
    // Before a timing line, the 00 it hides is no number: the line is named
    // below as any other.
    if (hidden != 1)
      platform.report_error(
          input() + "the byte-order mark hid the first entry's number, " +
          std::to_string(hidden) + "; its lines went to " + name);
  } else {
    platform.report_error(
        input() + "line " + std::to_string(number_line.line_number) +
        " dropped: a number line without a number: " + quote(head, head_size));
  }
  if (again)
    platform.report_error(
        std::string("srtsplit: ") + name + ": the entry at line " +
        std::to_string(number_line.line_number) +
        (number_line.has_number ? " has the number of an earlier entry"
                                : " has no number of its own") +
        "; its lines are added to that file");
  if (!timing_line.blank && !timing_line.has_arrow)
    platform.report_error(input() + "line " +
                          std::to_string(timing_line.line_number) +
                          " dropped: a timing line without an arrow (-->): " +
                          quote(timing_line.head, timing_line.head_size));
}

// A line in double quotes, as one line of bounded size: at most kQuoteMax of
// its bytes, control bytes, DEL and bytes that are no UTF-8 as \xNN, a
// backslash doubled, and "..." after the quote when it is cut. Its own LF is
// not quoted.
std::string quote(const char* text, std::size_t size) {
  if (size > 0 && text[size - 1] == '\n') --size;
  bool cut = size > kQuoteMax;
  if (cut) {
    size = kQuoteMax;
    // Not inside a UTF-8 character.
    for (int back = 0; back < 3 && size > 0 &&
                       (static_cast<unsigned char>(text[size]) & 0xC0) == 0x80;
         ++back)
      --size;
  }
  std::string out = "\"";
  std::size_t i = 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  while (i < size) {
    unsigned char byte = bytes[i];
    std::size_t length =
        byte < 0x80 ? 1 : utf8_char_length(bytes + i, size - i);
    // A byte-order mark can't be seen, and no code page but UTF-8 has it.
    if (length == 3 && starts_with_utf8_mark(text + i, size - i)) {
      out += "\\xef\\xbb\\xbf";
      i += 3;
      continue;
    }
    if (byte < 0x20 || byte == 0x7F || length == 0 || length > size - i) {
      // Bytes that are no UTF-8 (Windows-1252, say) show exactly too.
      const char* hex = "0123456789abcdef";
      out += {'\\', 'x', hex[byte >> 4], hex[byte & 0xF]};
      ++i;
    } else if (byte == '\\') {
      out += "\\\\";
      ++i;
    } else {
      out.append(text + i, length);
      i += length;
    }
  }
  out += cut ? "\"..." : "\"";
  return out;
}

bool is_blank(const char* text, std::size_t size) {
  return std::all_of(text, text + size, is_space);
}

// Whether a piece of size characters, just read, is the last of its line.
bool ends_line(const char* line, std::size_t size) {
  return size < kPiece || line[size - 1] == '\n';
}

// Looks for an arrow (->, or - >) in a line read in pieces: the last two
// characters seen are carried from one piece to the next.
class ArrowSearch {
 public:
  void scan(const char* piece, std::size_t size) {
    for (std::size_t i = 0; i < size && !found_; ++i) {
      char here = piece[i];
      found_ = here == '>' &&
               (last_ == '-' || (last_ == ' ' && before_last_ == '-'));
      before_last_ = last_;
      last_ = here;
    }
  }
  bool found() const { return found_; }

 private:
  char before_last_ = 0;
  char last_ = 0;
  bool found_ = false;
};

// Reads the rest of a line whose first piece, of size characters, is in
// line already, and drops it, keeping what a note needs of the whole line.
void drop_line(TextInput& input, char* line, std::size_t size,
               DroppedLine* dropped) {
  dropped->head_size = std::min(size, kQuoteMax + 1);
  std::copy(line, line + dropped->head_size, dropped->head);
  dropped->blank = true;
  ArrowSearch arrow;
  for (;;) {
    dropped->blank = dropped->blank && is_blank(line, size);
    arrow.scan(line, size);
    if (size == 0 || ends_line(line, size)) break;
    size = input.read_line(line, kPiece);
  }
  dropped->has_arrow = arrow.found();
}

// Reads lines until one that is not blank, the number line, and takes the
// number from its first piece if it has one. Blank lines are passed over:
// they would otherwise make an entry of their own.
bool read_number_line(TextInput& input, char* line, DroppedLine* number_line,
                      std::int32_t* number) {
  for (;;) {
    std::uint64_t at = input.lines() + 1;
    std::size_t size = input.read_line(line, kPiece);
    if (size == 0) return false;
    std::int32_t value;
    bool has_number = read_number(line, size, &value);
    drop_line(input, line, size, number_line);
    if (!number_line->blank) {
      number_line->line_number = at;
      number_line->has_number = has_number;
      if (has_number) *number = value;
      return true;
    }
  }
}

// Reads the timing line, and drops it: it is looked at only for the note
// on a line that isn't one.
void read_timing_line(TextInput& input, char* line, DroppedLine* timing_line) {
  timing_line->line_number = input.lines() + 1;
  drop_line(input, line, input.read_line(line, kPiece), timing_line);
}

// Traces and copies the text lines up to the empty line or the end of the
// input, through a writer that lives for this entry only. A long line is
// traced piece by piece but stays one line: its later pieces never end the
// entry.
CopiedText copy_text_lines(TextInput& input, char* line, Trace& trace,
                           ByteSink& file, char* file_buffer) {
  TextOutput text(file, file_buffer, kFileBuffer);
  for (;;) {
    std::size_t size = input.read_line(line, kPiece);
    if (size == 0) return {text.flush(), true};
    if (line[0] == '\n') return {text.flush(), false};
    for (;;) {
      trace.print_number("START2 [", static_cast<signed char>(line[0]), "]\n");
      trace.print({{line, size}});
      text.write(line, size);
      if (ends_line(line, size)) break;
      size = input.read_line(line, kPiece);
      if (size == 0) return {text.flush(), true};
    }
  }
}

}  // namespace

}  // namespace srtsplit
