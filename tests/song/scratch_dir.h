#pragma once
// Helpers of the song tests that run outside tools: whether a tool is on the
// PATH, and a scratch directory that is gone after the test.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace q2::testing {

inline bool HaveTool(const std::string& name) {
  return std::system(("command -v " + name + " > /dev/null 2>&1").c_str()) == 0;
}

// A fresh scratch directory, removed with its contents at the end of a test.
class ScratchDir {
 public:
  explicit ScratchDir(const std::string& name)
      : path_(std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace q2::testing
