// Fuzzes the --module path as the program takes it: the input becomes a file
// (an in-memory one, so no disk is touched) read and converted by
// LoadModuleFile. Any input is a module or one line of error; warnings are
// one line each, and repeated ones are counted, so there are few. (Playing
// what converts is s3m_fuzz's part: here the reader and the messages run
// alone, many times faster.)
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "host/extras/module_file.h"
#include "state/module_image.h"

namespace {

// Room for every kind of warning once, and for every dropped effect.
constexpr size_t kMostWarnings = 64;

bool OneLine(const std::string& text) {
  return !text.empty() && text.find('\n') == std::string::npos;
}

const std::string& FilePath() {
  static const std::string path = [] {
    const int fd = memfd_create("module.s3m", 0);
    if (fd < 0) std::abort();
    return "/proc/self/fd/" + std::to_string(fd);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = FilePath();
  const int fd = std::atoi(path.c_str() + path.rfind('/') + 1);
  if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) {
    std::abort();
  }
  std::vector<std::string> warnings;
  std::string error;
  const auto module = host::LoadModuleFile(path, warnings, error);
  if (warnings.size() > kMostWarnings) std::abort();
  for (const std::string& w : warnings) {
    if (!OneLine(w)) std::abort();
  }
  if (!module) {
    if (!OneLine(error)) std::abort();
    return 0;
  }
  const q2::ModuleImage& image = module->image;
  if (image.first_block_size > q2::kModuleBlockLimit ||
      image.second_block_size > q2::kModuleBlockLimit) {
    std::abort();
  }
  return 0;
}
