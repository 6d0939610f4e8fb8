#pragma once
// The --trace-sound log: one line per access to the sound chip's ports, in
// order: the timer interrupt count, R or W, the port, the value, the width.
//   "1523 W 0x323 0x09 8"
//   "1523 W 0x324 0xFE00 16"
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>

#include "pc/pc.h"

namespace q2 {
struct Intro;
}

namespace host {

std::string FormatSoundAccess(uint32_t timer_ticks, const pc::GusPortAccess& access);

class SoundTrace {
 public:
  SoundTrace() = default;
  SoundTrace(const SoundTrace&) = delete;
  SoundTrace& operator=(const SoundTrace&) = delete;
  ~SoundTrace();

  // Writes to a new file; false with a one-line error when it cannot.
  bool Open(const std::string& path, std::string& error);
  // Writes to a stream the caller keeps alive (tests).
  void WriteTo(std::ostream& out) { out_ = &out; }
  // Starts logging the machine's chip accesses; the count is intro's TimerTickCount.
  void Attach(pc::Pc& machine, const q2::Intro& intro);
  void Detach();
  // Detaches and closes the file; false with "PATH: reason" when a write
  // failed (logging stops at the first failure).
  bool Close(std::string& error);
  // A write has failed; Close says why.
  bool Failed() const { return write_error_ != 0; }
  uint64_t Lines() const { return lines_; }

 private:
  void Write(const std::string& line);

  std::FILE* file_ = nullptr;
  std::string path_;
  int write_error_ = 0;  // errno of the first failed write
  std::ostream* out_ = nullptr;
  pc::Pc* machine_ = nullptr;
  uint64_t lines_ = 0;
};

}  // namespace host
