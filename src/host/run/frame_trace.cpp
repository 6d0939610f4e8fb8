#include "host/frame_trace.h"

#include <cerrno>
#include <cstring>

#include "pc/machine_clock.h"

namespace host {

std::string FrameTraceLine(const PassRecord& pass) {
  char line[160];
  std::snprintf(line, sizeof line, "%.3f %.6g %.6g %d %u",
                static_cast<double>(pass.machine_time) * 1000.0 / pc::MachineClock::kHz,
                static_cast<double>(pass.scene_clock), static_cast<double>(pass.ray_weight),
                pass.rays_traced, pass.timer_ticks);
  return line;
}

FrameTrace::~FrameTrace() {
  if (file_) std::fclose(file_);
}

bool FrameTrace::Open(const std::string& path, std::string& error) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  path_ = path;
  failed_ = std::fprintf(file_, "%s\n", kFrameTraceHeader) < 0;
  return true;
}

void FrameTrace::Write(const PassRecord& pass) {
  if (!file_) return;
  if (std::fprintf(file_, "%s\n", FrameTraceLine(pass).c_str()) < 0) failed_ = true;
}

bool FrameTrace::Close(std::string& error) {
  if (!file_) return true;
  const bool flushed = std::fflush(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  if (failed_ || !flushed || !closed) {
    error = "cannot write " + path_ + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace host
