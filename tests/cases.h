// The end-to-end table: small inputs with the trace, files, standard error
// and exit status that the program must give for each. The program tests run
// it, and the fuzzer starts from its inputs.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace srtsplit_test {

struct Case {
  const char* name;
  std::string input;
  std::string trace;                         // LF ends
  std::map<std::string, std::string> files;  // LF ends
  std::string errors = "";                   // LF ends
  int exit_status = 0;
};

std::vector<Case> cases();

}  // namespace srtsplit_test
