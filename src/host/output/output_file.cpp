/*
 * Carries an output from a temporary file to its final name. Create picks the file and the path
 * writers open, the writers fill it, and then either Commit renames it or Abandon removes it.
 * pending_ records whether a temporary file still has to be dealt with; it is false for devices
 * and pipes, so neither call touches their names. The destructor abandons, so leaving early on an
 * error needs no cleanup by the caller.
 */
#include "host/output/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <utility>

namespace host {
namespace {

// Bytes of the final name kept at the front of the temporary one: enough to
// tell whose it is, few enough that the whole name stays short.
constexpr size_t kKeptNameBytes = 40;
constexpr int kRandomLetters = 10;
constexpr int kCreateAttempts = 100;

std::string RandomLetters() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kRandomLetters];
  if (getentropy(bytes, sizeof bytes) != 0) {
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  std::string letters;
  // sizeof counts the terminating zero, hence the minus one: 36 letters, and byte 37 gives 'b'.
  for (const unsigned char b : bytes) letters += kLetters[b % (sizeof kLetters - 1)];
  return letters;
}

}  // namespace

std::string TemporaryNameFor(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The directory keeps its slash, and staying in it keeps the later rename within one directory.
  // The last part is at most 40 + 5 + 10 = 55 bytes long.
  return directory + name.substr(0, kKeptNameBytes) + ".part" + RandomLetters();
}

std::string ReplaceAll(std::string message, const std::string& from, const std::string& to) {
  // An empty string is found at every position, so the loop below would never end.
  if (from.empty()) return message;
  // The search goes on behind the inserted text, so a replacement that contains from (a to aa) is
  // not replaced again.
  for (size_t at = message.find(from); at != std::string::npos;
       at = message.find(from, at + to.size())) {
    message.replace(at, from.size(), to);
  }
  return message;
}

std::string WriteFailure(int error_number) {
  if (error_number == ENOSPC) return std::string("disk full (") + std::strerror(ENOSPC) + ")";
  return std::strerror(error_number);
}

// shown_ is made from path_, not from the parameter, which has been moved from by then; this
// relies on path_ being declared first.
PendingOutput::PendingOutput(std::string path) : path_(std::move(path)), shown_(ShownPath(path_)) {}

// The source is left with no descriptor and nothing pending, so its destructor neither closes nor
// removes what now belongs here.
PendingOutput::PendingOutput(PendingOutput&& other) noexcept
    : path_(std::move(other.path_)),
      shown_(std::move(other.shown_)),
      temp_(std::move(other.temp_)),
      writing_(std::move(other.writing_)),
      fd_(std::exchange(other.fd_, -1)),
      pending_(std::exchange(other.pending_, false)) {}

PendingOutput& PendingOutput::operator=(PendingOutput&& other) noexcept {
  if (this != &other) {
    // The output held so far is given up first, or its descriptor and temporary file would be left
    // behind. The check for self-assignment keeps this from deleting the very file being assigned.
    Abandon();
    path_ = std::move(other.path_);
    shown_ = std::move(other.shown_);
    temp_ = std::move(other.temp_);
    writing_ = std::move(other.writing_);
    fd_ = std::exchange(other.fd_, -1);
    pending_ = std::exchange(other.pending_, false);
  }
  return *this;
}

PendingOutput::~PendingOutput() {
  Abandon();
}

bool PendingOutput::Create(std::string& error) {
  auto fail = [&](int error_number) {
    error = "cannot write " + shown_ + ": " + std::strerror(error_number);
    return false;
  };
  struct stat info {};
  if (stat(path_.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return fail(EISDIR);
    if (!S_ISREG(info.st_mode)) {
      // A device or pipe: opening it could wait for a reader, so it is only
      // checked here and opened by its writer.
      if (access(path_.c_str(), W_OK) != 0) return fail(errno);
      writing_ = path_;
      return true;
    }
  }
  // Only a name already taken leads to another try with new letters; any other error would come
  // again and is reported at once.
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    std::string temp = TemporaryNameFor(path_);
    const int fd = open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return fail(errno);
    fd_ = fd;
    temp_ = std::move(temp);
    pending_ = true;
    // Writers reopen the file this descriptor holds, wherever its name goes;
    // without /proc, its name.
    const std::string alias = "/proc/self/fd/" + std::to_string(fd_);
    writing_ = access(alias.c_str(), W_OK) == 0 ? alias : temp_;
    return true;
  }
  return fail(EEXIST);
}

void PendingOutput::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// The descriptor is closed first, so a writing_path() that goes through it can't be used
// afterwards. With nothing pending, as for a device or a second call, this succeeds without doing
// anything.
bool PendingOutput::Commit(std::string& error) {
  Close();
  if (!pending_) return true;
  pending_ = false;
  if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
    // The message is made before the removal, which may change errno.
    error = "cannot write " + shown_ + ": " + std::strerror(errno);
    std::remove(temp_.c_str());
    return false;
  }
  return true;
}

void PendingOutput::Abandon() {
  Close();
  if (!pending_) return;
  pending_ = false;
  std::remove(temp_.c_str());
}

std::string PendingOutput::Named(const std::string& message) const {
  // Without a temporary file, messages can only hold the path itself. Otherwise they may hold the
  // descriptor's path or the temporary name, and both are replaced.
  if (temp_.empty()) return ReplaceAll(message, path_, shown_);
  return ReplaceAll(ReplaceAll(message, writing_, shown_), temp_, shown_);
}

}  // namespace host
