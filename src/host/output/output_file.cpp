#include "host/output/output_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace host {

std::string TemporaryName(const std::string& path) {
  return path + ".part" + std::to_string(getpid());
}

std::string ReplaceAll(std::string message, const std::string& from, const std::string& to) {
  for (size_t at = message.find(from); at != std::string::npos;
       at = message.find(from, at + to.size())) {
    message.replace(at, from.size(), to);
  }
  return message;
}

PendingOutput::PendingOutput(std::string path) : path_(std::move(path)) {
  struct stat info {};
  const bool special =
      stat(path_.c_str(), &info) == 0 && !S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode);
  pending_ = !special;
  writing_ = special ? path_ : TemporaryName(path_);
}

PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : path_(std::move(other.path_)),
      writing_(std::move(other.writing_)),
      pending_(std::exchange(other.pending_, false)) {}

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept {
  if (this != &other) {
    Abandon();
    path_ = std::move(other.path_);
    writing_ = std::move(other.writing_);
    pending_ = std::exchange(other.pending_, false);
  }
  return *this;
}

PendingOutput::~PendingOutput() {
  Abandon();
}

bool PendingOutput::Commit(std::string& error) {
  if (!pending_) return true;
  pending_ = false;
  if (std::rename(writing_.c_str(), path_.c_str()) != 0) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    std::remove(writing_.c_str());
    return false;
  }
  return true;
}

void PendingOutput::Abandon() {
  if (!pending_) return;
  pending_ = false;
  std::remove(writing_.c_str());
}

std::string PendingOutput::Named(const std::string& message) const {
  if (writing_ == path_) return message;
  return ReplaceAll(message, writing_, path_);
}

}  // namespace host
