/*
 * Fits a core with an optional song module and two optional logs, then hands the finished log
 * files back to the caller. Prepare and OpenFrameTrace create each log through a PendingOutput,
 * and a log that cannot be opened or fully written is abandoned with a one-line error. FinishTrace
 * and CloseFrameTrace belong after the run; they move the PendingOutput out, so each is called
 * once and the caller commits the file.
 */
#include "host/extras/run_extras.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "state/intro.h"

namespace host {

bool RunExtras::Prepare(RunCore& core, const std::string& module_path,
                        const std::string& trace_path, std::string& error) {
  if (!module_path.empty()) {
    std::vector<std::string> warnings;
    module_ = LoadModuleFile(module_path, warnings, error);
    for (const std::string& w : warnings) std::fprintf(stderr, "quellorbinade: %s\n", w.c_str());
    if (!module_) return false;
    UseModule(core.intro(), *module_);
  }
  if (!trace_path.empty()) {
    trace_output_ = PendingOutput(trace_path);
    if (!trace_output_.Create(error)) return false;
    if (!trace_.Open(trace_output_.writing_path(), error)) {
      error = trace_output_.Named(error);
      trace_output_.Abandon();
      return false;
    }
    trace_.Attach(core.machine(), core.intro());
  }
  return true;
}

bool RunExtras::OpenFrameTrace(RunCore& core, const std::string& path, std::string& error) {
  if (path.empty()) return true;
  frames_output_ = PendingOutput(path);
  if (!frames_output_.Create(error)) return false;
  // Cleared so that the reason reported below cannot be left over from an earlier call.
  errno = 0;
  frames_.open(frames_output_.writing_path(), std::ios::out | std::ios::trunc);
  if (!frames_.is_open()) {
    error = "cannot write " + frames_output_.shown() + ": " + WriteFailure(errno);
    frames_output_.Abandon();
    return false;
  }
  core.TraceTo(&frames_);
  return true;
}

bool RunExtras::FinishTrace(PendingOutput& trace_output, std::string& error) {
  // With no sound trace opened, Close succeeds and the default PendingOutput is handed over.
  if (!trace_.Close(error)) {
    error = trace_output_.Named(error);
    trace_output_.Abandon();
    return false;
  }
  trace_output = std::move(trace_output_);
  return true;
}

bool RunExtras::CloseFrameTrace(PendingOutput& frames_output, std::string& error) {
  if (!frames_.is_open()) return true;
  errno = 0;
  frames_.flush();
  const bool written = frames_.good();
  // Taken before close(), which may change errno; a stream can fail without setting it, and EIO
  // then serves as the reason.
  const int reason = errno ? errno : EIO;
  frames_.close();
  if (!written || frames_.fail()) {
    error = "cannot write " + frames_output_.shown() + ": " + WriteFailure(reason);
    frames_output_.Abandon();
    return false;
  }
  frames_output = std::move(frames_output_);
  return true;
}

}  // namespace host
