#include "platform.h"
#include "splitter.h"

// Neither the command line nor the environment is consulted: the program
// always splits 1.srt in the current folder. The arguments are only counted,
// to say that they are ignored.
int main(int argc, char**) {
  return srtsplit::run(*srtsplit::system_platform(), argc > 1 ? argc - 1 : 0);
}
