/*
 * Writes one text line per main-loop pass to a file kept under a temporary name. Open puts the
 * header first, Write formats a pass and gives it to Put, and Put stops at the first error. Close
 * reports that error and abandons the file, or leaves it in output_ for the caller to commit.
 */
#include "host/frame_trace.h"

#include <cerrno>
#include <cstring>

#include "pc/machine_clock.h"

namespace host {

std::string FrameTraceLine(const PassRecord& pass) {
  char line[160];
  // kHz counts clocks per second, so the factor 1000 gives milliseconds.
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
  output_ = PendingOutput(path);
  if (!output_.Create(error)) return false;
  file_ = std::fopen(output_.writing_path().c_str(), "w");
  if (!file_) {
    error = "cannot write " + ShownPath(path) + ": " + WriteFailure(errno);
    output_.Abandon();
    return false;
  }
  Put(kFrameTraceHeader);
  return true;
}

void FrameTrace::Put(const std::string& line) {
  if (!file_ || write_error_) return;
  errno = 0;
  if (std::fprintf(file_, "%s\n", line.c_str()) < 0) write_error_ = errno ? errno : EIO;
}

void FrameTrace::Write(const PassRecord& pass) {
  Put(FrameTraceLine(pass));
}

bool FrameTrace::Close(std::string& error) {
  if (!file_) return true;
  errno = 0;
  if (std::fflush(file_) != 0 && !write_error_) write_error_ = errno ? errno : EIO;
  if (std::fclose(file_) != 0 && !write_error_) write_error_ = errno ? errno : EIO;
  // Cleared on failure too, as fclose ends the stream either way; a second Close or the destructor
  // then does nothing with it.
  file_ = nullptr;
  if (write_error_) {
    error = "cannot write " + ShownPath(output_.path()) + ": " + WriteFailure(write_error_);
    output_.Abandon();
    return false;
  }
  return true;
}

}  // namespace host
