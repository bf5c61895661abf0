// Starting the program on POSIX, for the tests that wait for it themselves.
#pragma once

#include <sys/types.h>

#include <string>

namespace srtsplit_test {

// Starts the program in the folder work, in a session of its own so that it
// has no controlling terminal, with standard input from the null device (or
// closed), standard output to stdout_fd or else to the file out, and
// standard error to the file err. Returns its process id, or -1.
pid_t start_program(const std::string& work, const std::string& out,
                    const std::string& err, int stdout_fd = -1,
                    bool close_stdin = false);

}  // namespace srtsplit_test
