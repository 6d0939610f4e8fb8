/*
 * Turns sound chip port accesses into text lines for a file, a caller's stream or both. Attach
 * installs an observer that formats and writes each access; Close removes it before closing the
 * file, and reports the first failed write, after which no more lines go to the file.
 */
#include "host/extras/sound_trace.h"

#include <cerrno>
#include <cstring>

#include "host/output/output_file.h"
#include "state/intro.h"

namespace host {

std::string FormatSoundAccess(uint32_t timer_ticks, const pc::GusPortAccess& a) {
  char line[64];
  // Both formats take the same four arguments; a value of 9 prints as 0x0009 at width 16 and as
  // 0x09 otherwise.
  std::snprintf(line, sizeof line,
                a.width == 16 ? "%u %c 0x%03X 0x%04X 16" : "%u %c 0x%03X 0x%02X 8", timer_ticks,
                a.write ? 'W' : 'R', a.port, a.value);
  return line;
}

SoundTrace::~SoundTrace() {
  // A destructor cannot report a failed write, so call Close first to learn of one.
  std::string ignored;
  Close(ignored);
}

bool SoundTrace::Open(const std::string& path, std::string& error) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = path + ": cannot create the sound trace: " + std::strerror(errno);
    return false;
  }
  path_ = path;
  write_error_ = 0;
  return true;
}

void SoundTrace::Write(const std::string& line) {
  if (out_) *out_ << line << '\n';
  if (!file_ || write_error_) return;
  if (std::fputs(line.c_str(), file_) < 0 || std::fputc('\n', file_) < 0) {
    write_error_ = errno ? errno : EIO;
  }
}

void SoundTrace::Attach(pc::Pc& machine, const q2::Intro& intro) {
  machine_ = &machine;
  // The observer keeps this and intro by reference, so both must live until Detach.
  machine.gus.observer = [this, &intro](const pc::GusPortAccess& a) {
    if (!out_ && !file_) return;
    Write(FormatSoundAccess(intro.music.TimerTickCount, a));
    ++lines_;
  };
}

void SoundTrace::Detach() {
  if (machine_) machine_->gus.observer = nullptr;
  machine_ = nullptr;
  if (out_) out_->flush();
}

bool SoundTrace::Close(std::string& error) {
  Detach();
  if (!file_) return true;
  errno = 0;
  // stdio buffers lines, so a full disk may show only at the flush or the close; an earlier error
  // is kept.
  if (std::fflush(file_) != 0 && !write_error_) write_error_ = errno ? errno : EIO;
  if (std::fclose(file_) != 0 && !write_error_) write_error_ = errno ? errno : EIO;
  file_ = nullptr;
  if (!write_error_) return true;
  error = path_ + ": cannot write the sound trace: " + WriteFailure(write_error_);
  return false;
}

}  // namespace host
