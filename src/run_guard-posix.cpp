// The run's guard on POSIX: a handler on every signal sent to end a program.
// The handler interrupts the run's own thread, so a flag says when the run
// is changing what the handler reads: the handler then only notes the
// signal, and the run carries out the stop itself when it is done.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "run_guard.h"

namespace srtsplit {

namespace {

// The signals sent to end a program. Those of a crash are left alone, so
// that a crash ends as it would (and the sanitizers still report it);
// SIGPIPE and SIGXFSZ are ignored by the run.
const int kStopSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGALRM,
    SIGUSR1,   SIGUSR2, SIGXCPU, SIGPROF, SIGVTALRM,
#ifdef SIGPOLL
    SIGPOLL,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};

// A line is one name between two halves of a few dozen bytes.
constexpr std::size_t kLineMost = 512;

struct Line {
  char text[kLineMost];
  std::size_t size = 0;
};

// What the handler reads. Changed only while busy is set.
struct State {
  volatile sig_atomic_t busy = 0;
  volatile sig_atomic_t pending = 0;  // a signal that came while busy
  bool installed = false;
  bool trace_dropped = false;
  const char* held = nullptr;
  std::size_t held_size = 0;
  int fd = -1;
  std::uint64_t old_size = 0;
  std::uint64_t written = 0;
  // What is said: before the first file, for the open file, or after the
  // last one closed; made only when it is said, not for every file.
  enum Saying { kNothing, kFirst, kOpen, kClosed };
  volatile sig_atomic_t saying = kNothing;
  char next_name[64] = "";  // of the file opened next
  char name[64] = "";       // of the file open, or closed last
  Line line;
  StopWords words;
};

State state;

// The compiler must not move the updates out from between the flag's
// changes; the handler runs on this thread, so no more is needed.
void fence() { std::atomic_signal_fence(std::memory_order_seq_cst); }

void compose(Line* line, const std::string& before, const char* name,
             const std::string& after) {
  line->size = compose_stop_line(line->text, sizeof line->text, before, name,
                                 after, "\n");
}

// write(2) until all is out, as the handler may: a full non-blocking pipe
// is waited for.
void write_out(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t count = ::write(fd, data, size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      if (poll(&ready, 1, -1) < 0 && errno != EINTR) return;
      continue;
    }
    if (count <= 0) return;
    data += count;
    size -= static_cast<std::size_t>(count);
  }
}

// Ends the program by the signal, as its default action would: the way the
// key wait ends too.
void end_by(int signal_number) {
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal_number, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal_number);
}

// Only async-signal-safe calls: it runs in the handler, or on the run's
// thread once that has left the state whole.
void stop(int signal_number) {
  int saved_errno = errno;
  // A second signal now waits: this one is carried out.
  state.busy = 1;
  fence();
  // A cut that fails leaves old bytes past the new ones; the line below
  // names the file as cut short all the same, and so not whole.
  if (state.fd >= 0 && state.old_size > state.written &&
      ftruncate(state.fd, static_cast<off_t>(state.written)) != 0) {
  }
  if (!state.trace_dropped)
    write_out(STDOUT_FILENO, state.held, state.held_size);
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
    write_out(STDERR_FILENO, state.line.text, state.line.size);
  end_by(signal_number);
  errno = saved_errno;
}

void on_stop_signal(int signal_number) {
  if (state.busy) {
    state.pending = signal_number;
    return;
  }
  stop(signal_number);
}

template <typename F>
void for_each_stop_signal(F f) {
  for (int signal_number : kStopSignals) f(signal_number);
#if defined(SIGRTMIN) && defined(SIGRTMAX)
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    f(signal_number);
#endif
}

}  // namespace

void RunGuard::install() {
  if (state.installed) return;
  state.installed = true;
  struct sigaction ours {};
  ours.sa_handler = on_stop_signal;
  // No other stop signal may land inside the handler.
  sigemptyset(&ours.sa_mask);
  for_each_stop_signal(
      [&](int signal_number) { sigaddset(&ours.sa_mask, signal_number); });
  // No SA_RESTART: a write of the trace that waits is broken off, so that a
  // stop that comes meanwhile is carried out (see still_to_write).
  ours.sa_flags = 0;
  for_each_stop_signal([&](int signal_number) {
    struct sigaction found;
    if (sigaction(signal_number, nullptr, &found) != 0) return;
    if (found.sa_handler == SIG_IGN) return;
    sigaction(signal_number, &ours, nullptr);
  });
}

void RunGuard::enter() {
  state.busy = state.busy + 1;
  fence();
}

void RunGuard::leave() {
  fence();
  state.busy = state.busy - 1;
  fence();
  if (state.busy == 0 && state.pending != 0) stop(state.pending);
}

void RunGuard::hold_trace(const char* held, std::size_t size) {
  state.held = held;
  state.held_size = size;
}

// The flag stays set while the trace is written: a signal then only breaks
// off a write that waits (no SA_RESTART), and the write loop carries out the
// stop with exactly what is left, whether the write was cut short or had
// just ended.
void RunGuard::writing_trace(const char* data, std::size_t size) {
  hold_trace(data, size);
}

void RunGuard::still_to_write(const char* data, std::size_t size) {
  hold_trace(data, size);
  fence();
  if (state.pending != 0) stop(state.pending);
}

// Written, or failed for good: either way no longer held.
void RunGuard::wrote_trace(bool) { state.held_size = 0; }

void RunGuard::drop_trace() {
  enter();
  state.trace_dropped = true;
  leave();
}

RunGuard::Stopper RunGuard::stopper() const { return Stopper::kSignal; }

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
  state.fd = static_cast<int>(file);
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
  state.fd = -1;
  if (state.saying != State::kNothing) state.saying = State::kClosed;
  leave();
}

void RunGuard::split_ended() {
  enter();
  state.saying = State::kNothing;
  leave();
}

RunGuard& the_run_guard() {
  static RunGuard guard;
  return guard;
}

}  // namespace srtsplit
