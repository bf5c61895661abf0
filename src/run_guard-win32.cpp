// The run's guard on Windows: a console control handler for Ctrl+C,
// Ctrl+Break and the closing of the window. The system runs it on a thread
// of its own while the run goes on, so the run holds a lock while it
// changes what the handler reads, or writes or cuts a file that holds old
// text. The handler takes that lock and keeps it: the run then stops at its
// next turn, until the system ends the program. The trace is written
// without the lock, as its reader may be slow: the handler breaks that write
// off, and the run, seeing the stop, leaves exactly what is still to write
// and rests, for the handler to write it.
#include <windows.h>

#include <cstring>

#include "run_guard.h"

namespace srtsplit {

namespace {

// A line is one name between two halves of a few dozen bytes.
constexpr std::size_t kLineMost = 512;

struct Line {
  char text[kLineMost];
  std::size_t size = 0;
};

struct Lock {
  Lock() { InitializeCriticalSection(&section); }
  CRITICAL_SECTION section;
};

// What the handler reads; changed only under the lock.
struct State {
  Lock lock;
  bool installed = false;
  HANDLE run_thread = nullptr;
  HANDLE trace = INVALID_HANDLE_VALUE;
  HANDLE errors = INVALID_HANDLE_VALUE;
  bool trace_dropped = false;
  const char* held = nullptr;
  std::size_t held_size = 0;
  // Set by the handler first of all.
  volatile LONG stopping = 0;
  // Set while the run writes the trace without the lock.
  volatile LONG writing = 0;
  // Set by the run once it rests, the held trace as it leaves it.
  HANDLE at_rest = nullptr;
  HANDLE file = INVALID_HANDLE_VALUE;
  std::uint64_t old_size = 0;
  std::uint64_t written = 0;
  // What is said: before the first file, for the open file, or after the
  // last one closed; made only when it is said, not for every file.
  enum Saying { kNothing, kFirst, kOpen, kClosed };
  Saying saying = kNothing;
  char next_name[64] = "";  // of the file opened next
  char name[64] = "";       // of the file open, or closed last
  Line line;
  StopWords words;
};

State state;

void compose(Line* line, const std::string& before, const char* name,
             const std::string& after) {
  line->size = compose_stop_line(line->text, sizeof line->text, before, name,
                                 after, "\r\n");
}

// The lines are ASCII, so a console takes them as bytes too.
void write_out(HANDLE handle, const char* data, std::size_t size) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return;
  while (size > 0) {
    DWORD done = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(size), &done, nullptr) ||
        done == 0)
      return;
    data += done;
    size -= done;
  }
}

// The run, told to stop while it wrote the trace: what is held is left as
// it is, for the handler.
[[noreturn]] void rest() {
  SetEvent(state.at_rest);
  for (;;) Sleep(INFINITE);
}

// Long enough for a write of the trace to be broken off, short enough for
// the system's own bound on the closing of a window.
constexpr DWORD kMostWait = 2000;

BOOL WINAPI on_console_event(DWORD) {
  InterlockedExchange(&state.stopping, 1);
  // Kept: the run stops at its next turn.
  EnterCriticalSection(&state.lock.section);
  // A write of the trace that waits for its reader is broken off until the
  // run rests.
  for (DWORD waited = 0; state.writing != 0 && waited < kMostWait;
       waited += 10) {
    CancelSynchronousIo(state.run_thread);
    if (WaitForSingleObject(state.at_rest, 10) == WAIT_OBJECT_0) break;
  }
  if (state.file != INVALID_HANDLE_VALUE && state.old_size > state.written) {
    LARGE_INTEGER end;
    end.QuadPart = static_cast<LONGLONG>(state.written);
    if (SetFilePointerEx(state.file, end, nullptr, FILE_BEGIN))
      SetEndOfFile(state.file);
  }
  if (!state.trace_dropped) write_out(state.trace, state.held, state.held_size);
  switch (state.saying) {
    case State::kNothing:
      break;
    case State::kFirst:
      compose(&state.line, state.words.first, nullptr, "");
      break;
    case State::kOpen:
      compose(&state.line, state.words.open_before, state.name,
              state.words.open_after);
      break;
    case State::kClosed:
      compose(&state.line, state.words.closed_before, state.name,
              state.words.closed_after);
      break;
  }
  if (state.saying != State::kNothing)
    write_out(state.errors, state.line.text, state.line.size);
  return FALSE;  // the system's own handler ends the program
}

}  // namespace

void RunGuard::install() {
  if (state.installed) return;
  state.installed = true;
  state.trace = GetStdHandle(STD_OUTPUT_HANDLE);
  state.errors = GetStdHandle(STD_ERROR_HANDLE);
  DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                  &state.run_thread, 0, FALSE, DUPLICATE_SAME_ACCESS);
  state.at_rest = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The first handler put in place is the last to run: the key wait's and
  // the code page's come first.
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void RunGuard::enter() { EnterCriticalSection(&state.lock.section); }

void RunGuard::leave() { LeaveCriticalSection(&state.lock.section); }

void RunGuard::hold_trace(const char* held, std::size_t size) {
  state.held = held;
  state.held_size = size;
}

void RunGuard::writing_trace(const char* data, std::size_t size) {
  hold_trace(data, size);
  InterlockedExchange(&state.writing, 1);
  leave();
}

void RunGuard::still_to_write(const char* data, std::size_t size) {
  if (state.writing == 0) return;
  hold_trace(data, size);
  MemoryBarrier();
  if (state.stopping != 0) rest();
}

void RunGuard::wrote_trace(bool written) {
  if (written) state.held_size = 0;
  MemoryBarrier();
  if (state.stopping != 0) rest();
  InterlockedExchange(&state.writing, 0);
  enter();
  state.held_size = 0;
}

void RunGuard::drop_trace() {
  enter();
  state.trace_dropped = true;
  leave();
}

RunGuard::Stopper RunGuard::stopper() const { return Stopper::kConsoleEvent; }

void RunGuard::set_stop_words(const StopWords& words) {
  enter();
  state.words = words;
  state.saying = State::kFirst;
  leave();
}

void RunGuard::naming(const char* name) {
  std::size_t size = std::strlen(name);
  if (size >= sizeof state.next_name) size = 0;
  std::memcpy(state.next_name, name, size);
  state.next_name[size] = '\0';
}

void RunGuard::file_opened(std::intptr_t file, std::uint64_t old_size) {
  enter();
  state.file = reinterpret_cast<HANDLE>(file);
  state.old_size = old_size;
  state.written = 0;
  std::memcpy(state.name, state.next_name, sizeof state.name);
  if (state.saying != State::kNothing) state.saying = State::kOpen;
  leave();
}

void RunGuard::file_written(std::uint64_t written, std::uint64_t old_size) {
  state.written = written;
  state.old_size = old_size;
}

void RunGuard::file_closed() {
  enter();
  state.file = INVALID_HANDLE_VALUE;
  if (state.saying != State::kNothing) state.saying = State::kClosed;
  leave();
}

// The key wait's own handler writes the held trace during the wait.
void RunGuard::split_ended() {
  enter();
  state.saying = State::kNothing;
  state.held_size = 0;
  leave();
}

RunGuard& the_run_guard() {
  static RunGuard guard;
  return guard;
}

}  // namespace srtsplit
