#include "host/extras/module_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "music/s3m_convert.h"
#include "state/intro.h"

namespace host {
namespace {

// What a path names when it is not a regular file.
const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a directory";
  if (S_ISFIFO(mode)) return "is a pipe";
  if (S_ISSOCK(mode)) return "is a socket";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device";
  return "is not a regular file";
}

std::string Reason(int error) {
  return std::strerror(error);
}

bool NotAFile(const std::string& path, mode_t mode, std::string& error) {
  error = path + ": " + KindOf(mode) + "; a module is read from a regular file only";
  return false;
}

}  // namespace

bool ReadModuleBytes(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  // Looked at before it is opened: opening a pipe without a writer, or some
  // devices, would wait.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    error = path + ": cannot read: " + Reason(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    return NotAFile(path, info.st_mode, error);
  }
  // O_NONBLOCK: should the path be replaced by a pipe in between, open
  // returns at once and the check below refuses it.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    error = path + ": cannot read: " + Reason(errno);
    return false;
  }
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    return NotAFile(path, info.st_mode, error);
  }
  const auto too_large = [&](uint64_t size) {
    error = path + ": " + std::to_string(size) + " bytes is too large for a module (at most " +
            std::to_string(kModuleFileLimit) + ")";
    return false;
  };
  if (static_cast<uint64_t>(info.st_size) > kModuleFileLimit)
    return too_large(static_cast<uint64_t>(info.st_size));
  // One byte more than the limit is asked for, so a file that grows while
  // it is read is caught as well.
  bytes.assign(static_cast<size_t>(info.st_size) + 1, 0);
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() > kModuleFileLimit) return too_large(bytes.size());
      bytes.resize(std::min<size_t>(bytes.size() * 2, kModuleFileLimit + 1));
    }
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = path + ": cannot read: " + Reason(errno);
      return false;
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return true;
}

std::unique_ptr<LoadedModule> ConvertModuleBytes(const std::string& path,
                                                 const std::vector<uint8_t>& file,
                                                 std::vector<std::string>& warnings,
                                                 std::string& error) {
  q2::S3mConversion result = q2::ConvertS3m(file.data(), file.size());
  for (const std::string& w : result.warnings) warnings.push_back(path + ": warning: " + w);
  if (!result.ok) {
    error = path + ": " + result.error;
    return nullptr;
  }
  auto module = std::make_unique<LoadedModule>();
  module->data = std::move(result.image);
  module->image = module->data.View();
  return module;
}

std::unique_ptr<LoadedModule> LoadModuleFile(const std::string& path,
                                             std::vector<std::string>& warnings,
                                             std::string& error) {
  std::vector<uint8_t> file;
  if (!ReadModuleBytes(path, file, error)) return nullptr;
  return ConvertModuleBytes(path, file, warnings, error);
}

void UseModule(q2::Intro& intro, const LoadedModule& module) {
  intro.music.Module = &module.image;
}

}  // namespace host
