#include "host/output/container_check.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>

namespace host {
namespace {

// Reads exactly size bytes at offset.
bool ReadAt(int fd, uint64_t offset, uint8_t* out, size_t size) {
  while (size > 0) {
    const ssize_t n = pread(fd, out, size, static_cast<off_t>(offset));
    if (n <= 0) return false;
    out += n, offset += static_cast<uint64_t>(n), size -= static_cast<size_t>(n);
  }
  return true;
}

uint64_t BigEndian(const uint8_t* p, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | p[i];
  return value;
}

// MP4: boxes of [32-bit size][type], or size 1 and a 64-bit size after the
// type, each at least its header, ending at the file's end, a movie box
// among them.
bool Mp4IsComplete(int fd, uint64_t file_size, std::string& reason) {
  uint64_t at = 0;
  bool movie = false;
  while (at < file_size) {
    uint8_t header[16];
    if (file_size - at < 8 || !ReadAt(fd, at, header, 8)) {
      reason = "a box is cut short";
      return false;
    }
    uint64_t size = BigEndian(header, 4);
    uint64_t header_size = 8;
    if (size == 1) {
      if (file_size - at < 16 || !ReadAt(fd, at + 8, header + 8, 8)) {
        reason = "a box is cut short";
        return false;
      }
      size = BigEndian(header + 8, 8);
      header_size = 16;
    } else if (size == 0) {
      size = file_size - at;  // to the end
    }
    if (size < header_size || size > file_size - at) {
      reason = "a box reaches past the file's end";
      return false;
    }
    movie |= std::string(reinterpret_cast<const char*>(header + 4), 4) == "moov";
    at += size;
  }
  if (!movie) reason = "it holds no movie box";
  return movie;
}

// An EBML variable-size integer at at: its length and value; unknown when
// every value bit is set.
struct Vint {
  int length = 0;
  uint64_t value = 0;
  bool unknown = false;
};

bool ReadVint(int fd, uint64_t at, uint64_t file_size, bool keep_marker, Vint& vint) {
  uint8_t bytes[8];
  if (at >= file_size || !ReadAt(fd, at, bytes, 1) || bytes[0] == 0) return false;
  int length = 1;
  while (!(bytes[0] & (0x80 >> (length - 1)))) ++length;
  if (file_size - at < static_cast<uint64_t>(length) ||
      !ReadAt(fd, at + 1, bytes + 1, static_cast<size_t>(length - 1))) {
    return false;
  }
  const uint64_t marker = uint64_t{1} << (7 * length);
  const uint64_t all = BigEndian(bytes, length);
  vint.length = length;
  vint.value = keep_marker ? all : all & (marker - 1);
  vint.unknown = !keep_marker && vint.value == marker - 1;
  return true;
}

// Matroska and WebM: the EBML header, then one segment whose size (written
// when the file is finished) reaches exactly to the file's end.
bool MatroskaIsComplete(int fd, uint64_t file_size, std::string& reason) {
  constexpr uint64_t kEbml = 0x1A45DFA3, kSegment = 0x18538067;
  uint64_t at = 0;
  for (const uint64_t expected : {kEbml, kSegment}) {
    Vint id, size;
    if (!ReadVint(fd, at, file_size, true, id) ||
        !ReadVint(fd, at + static_cast<uint64_t>(id.length), file_size, false, size)) {
      reason = "its header is cut short";
      return false;
    }
    if (id.value != expected) {
      reason = expected == kEbml ? "it does not begin as Matroska" : "it holds no segment";
      return false;
    }
    const uint64_t data = at + static_cast<uint64_t>(id.length + size.length);
    if (expected == kSegment) {
      if (size.unknown) {
        reason = "its segment was never finished";
        return false;
      }
      if (data + size.value != file_size) {
        reason = "its segment reaches past the file's end";
        return false;
      }
      return true;
    }
    if (size.unknown || size.value > file_size - data) {
      reason = "its header is cut short";
      return false;
    }
    at = data + size.value;
  }
  return false;
}

}  // namespace

bool ContainerIsComplete(int fd, VideoContainer container, std::string& reason) {
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    reason = "it cannot be read back";
    return false;
  }
  const auto size = static_cast<uint64_t>(info.st_size);
  if (size == 0) {
    reason = "it is empty";
    return false;
  }
  if (container == VideoContainer::kMp4) return Mp4IsComplete(fd, size, reason);
  return MatroskaIsComplete(fd, size, reason);
}

}  // namespace host
