#include "splitter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input_form.h"
#include "made_names.h"
#include "near_miss.h"
#include "notes.h"
#include "number.h"
#include "run_guard.h"
#include "text_stream.h"

namespace srtsplit {

namespace {

// A line is read in pieces of at most this many characters.
constexpr std::size_t kPiece = 999;

// The trace goes out in blocks of this size unless it is at a terminal.
constexpr std::size_t kTraceBuffer = 4096;

// Small files go out in one write.
constexpr std::size_t kFileBuffer = kFileBlock;

// The lines that start an entry, START1, its number in brackets and its
// file's name, in their written form, and the name alone for the file. A
// number one up from the last, as nearly every one is, is made by counting
// up the last one's digits where they lie.
class EntryStart {
 public:
  void set(std::int32_t number) {
    if (!(made_ && number_ >= 0 &&
          static_cast<std::int64_t>(number_) + 1 == number && count_up()))
      make(number);
    number_ = number;
    // The number after it, as the next entry's most likely is.
    next_size_ = 0;
    if (number >= 0 && number < INT32_MAX) {
      std::size_t size = name_at_ - kStart.size() - kNumberEnd.size();
      std::memcpy(next_, lines_ + kStart.size(), 16);
      if (count_up(next_, size)) next_size_ = size;
    }
  }

  // The digits of the number after this one, when it has as many: a
  // number line of them alone is known without reading it.
  std::string_view next_digits() const { return {next_, next_size_}; }
  std::int32_t next_number() const { return number_ + 1; }

  // START1's line, the number's and the name's.
  std::string_view start_line() const { return {lines_, kStart.size() - 1}; }
  std::string_view number_line() const {
    return {lines_ + kStart.size() - 1, name_at_ - (kStart.size() - 1)};
  }
  std::string_view name_line() const {
    return {lines_ + name_at_, name_size_ + 2};
  }
  std::string_view lines() const { return {lines_, name_at_ + name_size_ + 2}; }

  // NUL-terminated.
  const char* name() const { return name_; }

 private:
  static constexpr std::string_view kStart = "START1\r\n[";
  static constexpr std::string_view kNumberEnd = "]\r\n";

  void make(std::int32_t number) {
    char digits[kNumberTextSize];
    std::size_t size = format_number(number, digits);
    char* end = std::copy(kStart.begin(), kStart.end(), lines_);
    end = std::copy(digits, digits + size, end);
    end = std::copy(kNumberEnd.begin(), kNumberEnd.end(), end);
    name_at_ = static_cast<std::size_t>(end - lines_);
    name_size_ = format_file_name({digits, size}, name_);
    end = std::copy(name_, name_ + name_size_ + 1, end);
    end[-1] = '\r';
    *end = '\n';
    made_ = true;
  }

  // Adds one to the number's digits in both lines, unless it gains a digit;
  // the name's are the number's with zeros before them, and gain one only
  // when those do.
  bool count_up() {
    std::size_t number_digits = name_at_ - kStart.size() - kNumberEnd.size();
    if (!count_up(lines_ + kStart.size(), number_digits)) return false;
    count_up(lines_ + name_at_, name_size_ - 4);
    // The name is at most 15 characters: a copy of a fixed size is cheaper
    // than one of its own.
    std::memcpy(name_, lines_ + name_at_, 16);
    name_[name_size_] = '\0';
    return true;
  }
  static bool count_up(char* digits, std::size_t size) {
    for (char* at = digits + size; at != digits;) {
      if (*--at != '9') {
        ++*at;
        return true;
      }
      *at = '0';
    }
    return false;
  }

  // START1, the number and the name, each with CR LF, and room after the
  // name for a copy of 16 bytes.
  char lines_[kStart.size() + kNumberTextSize + kNumberEnd.size() +
              kNumberTextSize + 16] = {};
  std::size_t name_at_ = 0;
  std::size_t name_size_ = 0;
  char name_[kNumberTextSize] = {};
  char next_[16] = {};
  std::size_t next_size_ = 0;
  std::int32_t number_ = 0;
  bool made_ = false;
};

class Trace {
 public:
  // guard, when there is one, is kept told what is held.
  Trace(ByteSink& sink, bool terminal, RunGuard* guard)
      : sink_(sink, guard),
        out_(sink_, buffer_, sizeof buffer_),
        terminal_(terminal),
        guard_(guard) {
    // The line before each text piece, in its written form, for each value
    // its first byte may have.
    for (int value = -128; value <= 127; ++value) {
      Written& line = text_piece_lines_[static_cast<unsigned char>(value)];
      char digits[kNumberTextSize];
      std::size_t size = format_number(value, digits);
      std::string text = "START2 [" + std::string(digits, size) + "]\r\n";
      std::copy(text.begin(), text.end(), line.text);
      line.size = static_cast<unsigned char>(text.size());
    }
  }
  // out_ points into buffer_.
  Trace(const Trace&) = delete;
  Trace& operator=(const Trace&) = delete;

  // One print, made of parts; at a terminal it shows as soon as it is made.
  // The parts go straight into the buffer: no string is built per line.
  void print(std::initializer_list<std::string_view> parts) {
    if (guard_) guard_->enter();
    for (std::string_view part : parts) out_.write(part.data(), part.size());
    if (terminal_) out_.flush();
    if (guard_) held_changed();
  }

  // The lines that start an entry.
  void entry_start(const EntryStart& start) {
    if (guard_) guard_->enter();
    if (terminal_) {
      // At a terminal each line shows as soon as it is made, as any print.
      print_written(start.start_line());
      print_written(start.number_line());
      print_written(start.name_line());
    } else {
      print_written(start.lines());
    }
    if (guard_) held_changed();
  }

  // A piece of a text line, after the line that names its first byte.
  void text_piece(const char* piece, std::size_t size) {
    const Written& line =
        text_piece_lines_[static_cast<unsigned char>(piece[0])];
    if (guard_) guard_->enter();
    if (terminal_) {
      // At a terminal each line shows as soon as it is made, as any print.
      out_.write_written_short(line.text, line.size, '\n');
      out_.flush();
      out_.write_piece(piece, size);
      out_.flush();
    } else {
      out_.write_short_then_piece(line.text, line.size, piece, size);
    }
    if (guard_) held_changed();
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
  bool flush() {
    if (guard_) guard_->enter();
    bool flushed = out_.flush();
    if (guard_) held_changed();
    return flushed;
  }

 private:
  bool at_line_start() const { return out_.last() == '\n'; }
  // Between the guard's enter() and this.
  void held_changed() {
    guard_->hold_trace(out_.held(), out_.held_size());
    guard_->leave();
  }

  // A whole line, or lines, in written form.
  void print_written(std::string_view text) {
    out_.write_written(text.data(), text.size(), '\n');
    if (terminal_) out_.flush();
  }

  struct Written {
    char text[TextOutput::kShort];
    unsigned char size;
  };
  Written text_piece_lines_[256] = {};
  char buffer_[kTraceBuffer];
  GuardedSink sink_;
  TextOutput out_;
  bool terminal_;
  RunGuard* guard_;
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
  bool ended = false;      // by its LF, not by the input's end
  // Its first bytes, one more than a quote takes, so that a cut shows.
  char head[kQuoteMax + 1];
  std::size_t head_size = 0;
};

bool read_number_line(TextInput& input, const EntryStart& last,
                      DroppedLine* number_line, std::int32_t* number);
void read_timing_line(TextInput& input, DroppedLine* timing_line);
void note_entry(Notes& notes, const DroppedLine& number_line,
                const DroppedLine& timing_line, const char* name, bool again);
// How the copy of an entry's text lines went.
struct CopiedText {
  bool written;      // every write worked
  bool input_ended;  // the input ended before the empty line
};
CopiedText copy_text_lines(TextInput& input, Trace& trace, ByteSink& file,
                           char* file_buffer, Notes& notes, const char* name);
std::vector<std::string> file_names(Platform& platform);
void note_earlier_run_files(Platform& platform, std::int32_t highest,
                            Notes& notes);

}  // namespace

int run(Platform& platform, int arguments) {
  Trace trace(platform.trace(), platform.trace_is_terminal(),
              platform.run_guard());
  Notes notes(platform);
  notes.prepare_stop_lines();
  int status = 0;
  // `srtsplit film.srt` would split an old 1.srt over files that may hold
  // new work: say what the run does instead.
  if (arguments > 0) notes.arguments_ignored(arguments);

  std::unique_ptr<InputFile> input_file = platform.open_input(kInputName);
  std::int32_t entry_number = 1;
  // Without the input there is nothing to split, but the key wait still
  // keeps the message on the screen.
  if (input_file) {
    trace.print({"open ", kInputName, "\n"});
  } else {
    OpenFailure failure = platform.open_failure();
    trace.message("can't open ", kInputName);
    notes.cant_open_input(failure, platform.current_folder());
    // A missing input is most often a name gone wrong on its way to 1.srt.
    if (failure.kind == OpenFailure::Kind::kMissing)
      notes.near_miss(find_near_miss(file_names(platform)));
    status = 1;
  }

  std::unique_ptr<TextInput> text_input;
  if (input_file) text_input = std::make_unique<TextInput>(*input_file);
  // A file the line rules can't read would only make files of broken text
  // over what they held: it is not split, and the hint says what to do.
  if (input_file && text_input->input_form() != InputForm::kText &&
      text_input->input_form() != InputForm::kUtf8) {
    if (text_input->failed()) {
      trace.message("can't read ", kInputName);
      notes.cant_read_input(input_file->failure(), input_file->changed(), "");
    }
    notes.unsplittable(text_input->input_form());
    status = 1;
  } else if (input_file) {
    TextInput& input = *text_input;
    notes.file_shape(input.file_shape());

    std::unique_ptr<char[]> file_buffer(new char[kFileBuffer]);
    EntryStart start;
    MadeNames made;
    platform.names_made_by_run(&made);
    std::string cut_short;
    std::string folder;
    std::uint64_t entries = 0;
    std::uint64_t files = 0;
    std::int32_t highest = INT32_MIN;
    DroppedLine number_line;
    DroppedLine timing_line;
    while (read_number_line(input, start, &number_line, &entry_number)) {
      ++entries;
      highest = std::max(highest, entry_number);
      // The number was taken from the line if it had one.
      start.set(entry_number);
      trace.entry_start(start);
      const char* name = start.name();
      // The timing line is not copied, only looked at for the notes.
      read_timing_line(input, &timing_line);
      const bool again = made.has(entry_number);

      // A name this run made already is added to, so that no entry empties
      // another's file; the first time, an old file is replaced. Without its
      // file the entry's lines are still traced.
      std::unique_ptr<OutputFile> entry_file =
          again ? platform.append_output(name) : platform.create_output(name);
      if (entry_file) {
        if (made.add(entry_number)) ++files;
        if (const char* earlier = entry_file->parted_from())
          notes.parted(name, earlier);
      } else {
        trace.message("can't create ", name);
        // The folder is asked for once, and only when it is to be named.
        if (folder.empty()) folder = platform.current_folder();
        notes.cant_create(name, platform.open_failure(), folder);
        status = 1;
      }
      // Only once the file is open can the note say that the lines are
      // added to it.
      note_entry(notes, number_line, timing_line, name, again && entry_file);
      Nowhere nowhere;
      ByteSink& sink =
          entry_file ? *entry_file : static_cast<ByteSink&>(nowhere);
      CopiedText copied = copy_text_lines(input, trace, sink, file_buffer.get(),
                                          notes, entry_file ? name : nullptr);
      // The file is whole only when every write and the close worked.
      if (entry_file && !(entry_file->close() && copied.written)) {
        trace.message("can't write ", name);
        notes.cant_write(name, entry_file->failure());
        status = 1;
      } else if (entry_file && copied.input_ended && input.failed()) {
        // Reading failed before the entry's end.
        cut_short = name;
      }
    }
    if (input.failed()) {
      trace.message("can't read ", kInputName);
      notes.cant_read_input(input_file->failure(), input_file->changed(),
                            cut_short);
      status = 1;
    }
    // Files that an earlier run of a longer file left past this run's
    // highest number would pass for this run's. One look for the name after
    // it, and only when that is there, the folder is listed.
    if (entries > 0 && highest < INT32_MAX) {
      char name[kNumberTextSize];
      format_file_name(highest + 1, name);
      if (platform.has_file(name))
        note_earlier_run_files(platform, highest, notes);
    }
    platform.names_made_by_run(nullptr);
    notes.finish(entries, files);
  }

  platform.wait_for_key(trace.held(), trace.held_size());
  // The input stays open through the wait, and is closed last.
  input_file.reset();
  // What was held back of the trace goes out now, after the key.
  if (!trace.flush()) {
    notes.trace_lost(platform.trace_failure());
    status = 1;
  }
  return status;
}

namespace {

// The notes on an entry whose lines don't all land where they should: a
// number or timing line that no file receives, quoted, and an entry whose
// lines are added to a file of an earlier one.
void note_entry(Notes& notes, const DroppedLine& number_line,
                const DroppedLine& timing_line, const char* name, bool again) {
  std::string_view head(number_line.head, number_line.head_size);
  std::int32_t hidden;
  if (number_line.has_number) {
    // A timing line out of place is no text after a number: the file's
    // shape speaks for it. The 8 or 9 that ends an octal number is, and is
    // lost like any.
    if (!number_line.blank && !number_line.has_arrow)
      notes.text_after_number(number_line.line_number, head);
  } else if (number_line.line_number == 1 && !number_line.has_arrow &&
             starts_with_utf8_mark(head.data(), head.size()) &&
             read_number(head.data() + 3, head.size() - 3, &hidden)) {
    // A byte-order mark before the first number: only the number is lost.
    // Before a timing line, the 00 it hides is no number: the line is named
    // below as any other.
    if (hidden != 1) notes.hidden_number(hidden, name);
  } else {
    notes.dropped_number_line(number_line.line_number, head);
  }
  if (again)
    notes.added_to_earlier_file(name, number_line.line_number,
                                number_line.has_number);
  if (!timing_line.blank && !timing_line.has_arrow)
    notes.dropped_timing_line(timing_line.line_number,
                              {timing_line.head, timing_line.head_size});
}

std::vector<std::string> file_names(Platform& platform) {
  std::vector<std::string> names;
  platform.list_files([&](const std::string& name) { names.push_back(name); });
  return names;
}

// Names the files of the entry-name form past the run's highest number.
void note_earlier_run_files(Platform& platform, std::int32_t highest,
                            Notes& notes) {
  std::uint64_t count = 0;
  std::int32_t first = INT32_MAX;
  std::int32_t last = INT32_MIN;
  platform.list_files([&](const std::string& name) {
    std::int32_t number;
    if (!number_of_file_name(name, &number) || number <= highest) return;
    ++count;
    first = std::min(first, number);
    last = std::max(last, number);
  });
  if (count > 0) notes.earlier_run_files(count, first, last);
}

bool is_blank(std::string_view text) {
  for (char c : text)
    if (!is_space(c)) return false;
  return true;
}

// Whether a piece, just read, is the last of its line.
bool ends_line(std::string_view piece) {
  return piece.size() < kPiece || piece.back() == '\n';
}

// Looks for an arrow (->, or - >) in a line read in pieces: the last two
// characters seen are carried from one piece to the next.
class ArrowSearch {
 public:
  void scan(std::string_view piece) {
    const char* data = piece.data();
    std::size_t size = piece.size();
    if (found_ || size == 0) return;
    // Only a '>' can end one.
    for (const char* at = data; (at = static_cast<const char*>(
                                     std::memchr(at, '>', size - (at - data))));
         ++at) {
      std::size_t i = static_cast<std::size_t>(at - data);
      char last = i >= 1 ? data[i - 1] : last_;
      char before_last = i >= 2 ? data[i - 2] : (i == 1 ? last_ : before_last_);
      if (last == '-' || (last == ' ' && before_last == '-')) {
        found_ = true;
        return;
      }
    }
    before_last_ = size >= 2 ? data[size - 2] : last_;
    last_ = data[size - 1];
  }
  bool found() const { return found_; }

 private:
  char before_last_ = 0;
  char last_ = 0;
  bool found_ = false;
};

// Reads the rest of a line whose first piece is read already, and drops
// it, keeping what a note needs of the whole line. Whether it is blank is
// told from the piece's character from on. The piece's first bytes are
// kept for the quote: the next read may overwrite it.
void drop_line(TextInput& input, std::string_view piece, std::size_t from,
               DroppedLine* dropped) {
  dropped->head_size = std::min(piece.size(), kQuoteMax + 1);
  std::copy(piece.begin(), piece.begin() + dropped->head_size, dropped->head);
  dropped->blank = is_blank(piece.substr(from));
  ArrowSearch arrow;
  for (;;) {
    arrow.scan(piece);
    dropped->ended = !piece.empty() && piece.back() == '\n';
    if (piece.empty() || ends_line(piece)) break;
    piece = input.read_piece(kPiece);
    dropped->blank = dropped->blank && is_blank(piece);
  }
  dropped->has_arrow = arrow.found();
}

// Reads lines until one that is not blank, the number line, and takes the
// number from its first piece if it has one. Blank lines are passed over:
// they would otherwise make an entry of their own. So is a first line of a
// byte-order mark alone, which an editor may leave before the first entry.
// Of a line with a number, blank tells whether the rest of it is.
// How many bytes of ahead the line of its first used bytes takes, with its
// LF or CR LF; 0 when anything else follows them.
std::size_t with_line_end(std::string_view ahead, std::size_t used) {
  if (used < ahead.size() && ahead[used] == '\n') return used + 1;
  if (used + 1 < ahead.size() && ahead[used] == '\r' && ahead[used + 1] == '\n')
    return used + 2;
  return 0;
}

bool read_number_line(TextInput& input, const EntryStart& last,
                      DroppedLine* number_line, std::int32_t* number) {
  // A line of digits alone, as nearly every number line is, is taken where
  // it lies: no note can come of it, so nothing of it is kept. When they
  // are the digits of the number after the last, they need no reading.
  std::string_view ahead = input.ahead();
  std::string_view next = last.next_digits();
  std::size_t size = 0;
  std::int32_t value = 0;
  if (!next.empty() && ahead.size() > next.size() &&
      std::memcmp(ahead.data(), next.data(), next.size()) == 0) {
    size = with_line_end(ahead, next.size());
    value = last.next_number();
  }
  if (size == 0 && !ahead.empty() &&
      static_cast<unsigned char>(ahead[0] - '1') < 9) {
    std::size_t used =
        read_number(ahead.data(), std::min(ahead.size(), kPiece), &value);
    if (used < kPiece) size = with_line_end(ahead, used);
  }
  if (size > 0) {
    number_line->line_number = input.lines() + 1;
    number_line->has_number = true;
    number_line->blank = true;
    number_line->head_size = 0;
    *number = value;
    input.take_line(size);
    return true;
  }
  for (;;) {
    std::uint64_t at = input.lines() + 1;
    std::string_view piece = input.read_piece(kPiece);
    if (piece.empty()) return false;
    std::int32_t value;
    std::size_t used = read_number(piece.data(), piece.size(), &value);
    std::size_t from = used;
    // Not when a failed read cut it short: that is no number line.
    if (used > 0 && ends_line(piece) &&
        (piece.back() == '\n' || !input.failed()) &&
        is_blank({piece.data() + used, piece.size() - used})) {
      // A number alone on its line, as nearly every one is: no note can
      // come of it, so nothing of it is kept.
      number_line->line_number = at;
      number_line->has_number = true;
      number_line->blank = true;
      number_line->head_size = 0;
      *number = value;
      return true;
    }
    if (at == 1 && used == 0 &&
        starts_with_utf8_mark(piece.data(), piece.size()))
      from = 3;
    drop_line(input, piece, from, number_line);
    // A line that a failed read cut short may be the start of another
    // number: it makes no entry, and opens no file.
    if (!number_line->ended && input.failed()) return false;
    if (used > 0 || !number_line->blank) {
      number_line->line_number = at;
      number_line->has_number = used > 0;
      if (used > 0) *number = value;
      return true;
    }
  }
}

// Reads the timing line, and drops it: it is looked at only for the note
// on a line that isn't one.
void read_timing_line(TextInput& input, DroppedLine* timing_line) {
  timing_line->line_number = input.lines() + 1;
  std::string_view piece = input.read_piece(kPiece);
  // The usual form, 00:00:01,000 --> 00:00:04,000, has its arrow at one
  // place; any other is looked for.
  ArrowSearch arrow;
  bool usual = piece.size() > 16 && piece[14] == '-' && piece[15] == '>';
  if (!usual) arrow.scan(piece);
  if (usual || arrow.found()) {
    // A timing line: no note can come of it, so the rest is passed over.
    timing_line->has_arrow = true;
    timing_line->head_size = 0;
    while (!piece.empty() && !ends_line(piece))
      piece = input.read_piece(kPiece);
    return;
  }
  drop_line(input, piece, 0, timing_line);
}

// Traces and copies the text lines up to the empty line or the end of the
// input, through a writer that lives for this entry only. A long line is
// traced piece by piece but stays one line: its later pieces never end the
// entry. A later line that holds an arrow is the next entry's timing line,
// when the empty line before that entry was lost: the note names the file
// that got it, if there is one.
// Whether the piece holds -->, looked for by its '>', which text lines
// rarely hold.
bool holds_long_arrow(std::string_view piece) {
  const char* end = piece.data() + piece.size();
  for (const char* at = piece.data() + 2;
       at < end && (at = static_cast<const char*>(std::memchr(
                        at, '>', static_cast<std::size_t>(end - at))));
       ++at)
    if (at[-1] == '-' && at[-2] == '-') return true;
  return false;
}

CopiedText copy_text_lines(TextInput& input, Trace& trace, ByteSink& file,
                           char* file_buffer, Notes& notes, const char* name) {
  TextOutput text(file, file_buffer, kFileBuffer);
  for (bool first = true;; first = false) {
    // The empty line that ends the entry is told without a search.
    std::string_view ahead = input.ahead();
    if (!ahead.empty() && ahead[0] == '\n') {
      input.take_line(1);
      return {text.flush(), false};
    }
    if (ahead.size() >= 2 && ahead[0] == '\r' && ahead[1] == '\n') {
      input.take_line(2);
      return {text.flush(), false};
    }
    std::string_view piece = input.read_piece(kPiece);
    if (piece.empty()) return {text.flush(), true};
    if (piece[0] == '\n') return {text.flush(), false};
    if (!first && name && holds_long_arrow(piece)) {
      // The line is counted once its LF is read.
      std::uint64_t at = input.lines() + (piece.back() == '\n' ? 0 : 1);
      notes.timing_line_in_text(name, at, piece);
    }
    for (;;) {
      trace.text_piece(piece.data(), piece.size());
      text.write_piece(piece.data(), piece.size());
      if (ends_line(piece)) break;
      piece = input.read_piece(kPiece);
      if (piece.empty()) return {text.flush(), true};
    }
  }
}

}  // namespace

}  // namespace srtsplit
