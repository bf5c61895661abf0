// Starting the program on Windows, for the tests that stage its standard
// output themselves.
#pragma once

#include <string>
#include <vector>

#include "program_runner.h"

namespace srtsplit_test {

struct StartOptions {
  enum class Output {
    kFile,      // the file stdout beside work
    kNone,      // no handle at all: NULL
    kInvalid,   // INVALID_HANDLE_VALUE
    kReadOnly,  // the file stdout, opened for reading only
  };
  Output stdout_kind = Output::kFile;
  // Takes the place of stdout_kind when there is one.
  Redirection redirection;
  // Standard error onto this file of the folder, emptied first (`2> file`);
  // empty: the file stderr beside work.
  std::string stderr_file;
  // The command line after the program's name, each word quoted; none may
  // hold a quote.
  std::vector<std::string> arguments;
};

// Runs the program detached from any console, so that its key wait ends at
// once, and collects what it printed.
ProgramResult run_program(const ScratchFolder& folder,
                          const StartOptions& options);

}  // namespace srtsplit_test
