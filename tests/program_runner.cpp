#include "program_runner.h"

#include <fstream>
#include <random>
#include <sstream>

namespace srtsplit_test {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

ScratchFolder::ScratchFolder() {
  std::random_device random;
  // create_directory says whether the folder is new, so no two tests share
  // one.
  do {
    path_ = fs::temp_directory_path() /
            ("srtsplit-test-" + std::to_string(random()));
  } while (!fs::create_directory(path_));
  fs::create_directory(path_ / "work");
}

ScratchFolder::~ScratchFolder() {
  std::error_code ignored;
  fs::permissions(work(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path_, ignored);
}

void ScratchFolder::write(const std::string& name,
                          const std::string& content) const {
  std::ofstream out(work() / name, std::ios::binary);
  out << content;
}

std::map<std::string, std::string> ScratchFolder::made_files() const {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::directory_iterator(work())) {
    std::string name = entry.path().filename().string();
    if (name != "1.srt" && entry.is_regular_file())
      files[name] = read_file(entry.path());
  }
  return files;
}

ProgramResult ScratchFolder::printed(int exit_status) const {
  return {exit_status, read_file(stdout_path()), read_file(stderr_path())};
}

std::string program_path() { return SRTSPLIT_PROGRAM; }

}  // namespace srtsplit_test
