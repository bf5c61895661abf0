// Writes the input of each case of the end-to-end table into the folder
// named, as the fuzzer's seeds.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "cases.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_seeds FOLDER\n";
    return 2;
  }
  for (const srtsplit_test::Case& c : srtsplit_test::cases()) {
    std::ofstream out(std::filesystem::path(argv[1]) / c.name,
                      std::ios::binary);
    out << c.input;
    if (!out) {
      std::cerr << "fuzz_seeds: can't write " << c.name << "\n";
      return 1;
    }
  }
  return 0;
}
