#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "console.h"

namespace srtsplit {

namespace {

// What a signal during the wait needs to put the terminal back.
int tty_fd = -1;
termios saved_mode;

const int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT};

void restore_and_end(int signal_number) {
  tcsetattr(tty_fd, TCSANOW, &saved_mode);
  // The handler was reset on entry, so this ends the program as the signal
  // would have.
  raise(signal_number);
}

// The rest of a multi-byte key (a cursor or function key, a UTF-8 letter)
// arrives right behind its first byte; read it so that it does not reach the
// shell. A few reads are enough; a key held down must not keep us here.
void drain(int fd) {
  char rest[64];
  pollfd ready{fd, POLLIN, 0};
  for (int reads = 0;
       reads < 4 && poll(&ready, 1, 50) > 0 && (ready.revents & POLLIN) &&
       read(fd, rest, sizeof rest) > 0;
       ++reads) {
  }
}

}  // namespace

bool stdout_is_terminal() { return isatty(STDOUT_FILENO) == 1; }

void wait_for_key() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return;
  termios mode;
  if (tcgetattr(fd, &mode) != 0) {
    close(fd);
    return;
  }
  tty_fd = fd;
  saved_mode = mode;

  struct sigaction restore {};
  restore.sa_handler = restore_and_end;
  restore.sa_flags = SA_RESETHAND | SA_NODEFER;
  sigemptyset(&restore.sa_mask);
  struct sigaction previous[3];
  for (int i = 0; i < 3; ++i) {
    sigaction(kEndingSignals[i], nullptr, &previous[i]);
    // A signal that was ignored when we started stays ignored.
    if (previous[i].sa_handler != SIG_IGN)
      sigaction(kEndingSignals[i], &restore, nullptr);
  }

  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | ISIG | IEXTEN);
  mode.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  if (tcsetattr(fd, TCSANOW, &mode) == 0) {
    unsigned char key = 0;
    ssize_t count;
    do {
      count = read(fd, &key, 1);
    } while (count < 0 && errno == EINTR);
    if (count == 1 && (key == 0x1b || key >= 0x80)) drain(fd);
  }

  tcsetattr(fd, TCSANOW, &saved_mode);
  for (int i = 0; i < 3; ++i)
    if (previous[i].sa_handler != SIG_IGN)
      sigaction(kEndingSignals[i], &previous[i], nullptr);
  tty_fd = -1;
  close(fd);
}

}  // namespace srtsplit
