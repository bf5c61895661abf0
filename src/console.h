// The terminal the program was started from.
#pragma once

namespace srtsplit {

// Whether standard output is a terminal, so that each print shows at once.
bool stdout_is_terminal();

// Waits for one key press at the terminal itself, not standard input, with
// echo and the terminal's own keys (Ctrl+C among them) off meanwhile. With
// no terminal it returns at once.
void wait_for_key();

}  // namespace srtsplit
