#!/usr/bin/env python3
"""The key wait of srtsplit.exe at a console, under Wine at a pseudo-terminal.

usage: console_test.py WINE LAUNCHER PROGRAM CASE

Wine gives a program started at a terminal a console on that terminal: it
reads the console's input from its standard input and shows the console on
its standard output. The program runs under console_launcher.exe, which
starts it on that console, sees its wait begin (the console's input mode
turns 0), says "waiting", and reports how it ended: its exit status, whether
the console's mode was put back, and how many input records were left.

What Wine can't show is left to Windows: a SIGTERM ends Wine at once, with
no console event, Wine 8 sends no CTRL_BREAK_EVENT, and it has no window to
close; CTRL_C_EVENT takes the same path through the program.
"""

import fcntl
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import termios
import time

INPUT = b"1\n-->\nA\n"
TRACE = ["open 1.srt", "START1", "[1]", "0001.txt", "START2 [65]", "A"]
ENDED = "status=0x0 mode=kept left=0"

# Each case: the launcher's way, the keys typed once the wait has begun, and
# whether the trace goes to trace.txt instead of the console.
CASES = {
    # The rest of the keys, and the release of each, must not stay behind
    # for the shell.
    "Letter": ("keys", b"xyz", False),
    "CursorKey": ("keys", b"\x1b[A", False),
    # Wine leaves the terminal's ISIG on: the terminal turns Ctrl+C into
    # SIGINT, which Wine gives the console's programs as CTRL_C_EVENT, and
    # Wine's own handler then ends a program with status 0. In Windows's mode
    # 0 Ctrl+C is a key instead, as CtrlCKey has it.
    "CtrlCTyped": ("keys", b"\x03", False),
    "CtrlCKey": ("ctrl-c-key", b"", False),
    # Ended during the wait, the program writes the trace it held back.
    # Windows's handler ends it with STATUS_CONTROL_C_EXIT, Wine's with 0.
    "CtrlCEventWritesTheHeldTrace": ("ctrl-c", b"", True),
    # Explorer may rename or delete 1.srt while the window waits.
    "InputCanBeRenamedAndDeleted": ("release", b"x", False),
}

# A terminal that shows nothing for this long has lost the program.
PATIENCE = 120


def reading(terminal):
    """Waits for Wine to read the terminal: it turns echo off only when the
    console's first read begins, and a key typed before that is echoed by
    the terminal itself."""
    for _ in range(PATIENCE * 100):
        if not termios.tcgetattr(terminal)[3] & termios.ECHO:
            return
        time.sleep(0.01)


def at_terminal(argv, folder, keys):
    """Runs argv at a new pseudo-terminal, its controlling terminal, typing
    keys once it says "waiting". Returns what it showed and its status."""
    master, slave = pty.openpty()
    child = subprocess.Popen(
        argv, stdin=slave, stdout=slave, stderr=slave, cwd=folder,
        start_new_session=True,
        preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
    os.close(slave)
    shown = b""
    typed = not keys
    while True:
        ready, _, _ = select.select([master], [], [], PATIENCE)
        if not ready:
            child.kill()
            shown += b"\n(nothing more shown)\n"
            break
        try:
            data = os.read(master, 4096)
        except OSError:  # the terminal was hung up: everyone has gone
            break
        if not data:
            break
        shown += data
        if not typed and b"waiting" in shown:
            reading(master)
            os.write(master, keys)
            typed = True
    os.close(master)
    return shown, child.wait()


def lines(shown):
    """What the terminal shows, line by line, without Wine's cursor moves."""
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown).replace(b"\r", b"")
    return [line for line in text.decode("latin-1").split("\n") if line]


def main():
    wine, launcher, program, case = sys.argv[1:]
    way, keys, trace_to_file = CASES[case]
    failures = []

    def expect(what, got, wanted):
        if got != wanted:
            failures.append(f"{what}: got {got!r}, wanted {wanted!r}")

    # The Wine process that starts the prefix's server also starts Wine's
    # boot helper, in its own session and process group. Started at the
    # terminal, that helper would take the SIGINT of a typed Ctrl+C too.
    subprocess.run([wine, launcher], stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    with tempfile.TemporaryDirectory(prefix="srtsplit-console-") as folder:
        with open(os.path.join(folder, "1.srt"), "wb") as srt:
            srt.write(INPUT)
        shown, status = at_terminal([wine, launcher, way, program], folder,
                                    keys)
        screen = lines(shown)
        expect("the launcher's status", status, 0)

        # The trace shows before the wait; after it, nothing but what the
        # launcher says: no key is echoed.
        before = [] if trace_to_file else TRACE
        if way == "release":
            before = before + ["renamed", "deleted"]
        after = ["waiting"] if keys else []
        expect("the screen", screen, before + after + [ENDED])

        with open(os.path.join(folder, "0001.txt"), "rb") as made:
            expect("0001.txt", made.read(), b"A\r\n")
        if trace_to_file:
            with open(os.path.join(folder, "trace.txt"), "rb") as trace:
                expect("trace.txt", trace.read(),
                       "".join(line + "\r\n" for line in TRACE).encode())

    for failure in failures:
        print(failure)
    if failures:
        print("what the terminal showed:", shown)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
