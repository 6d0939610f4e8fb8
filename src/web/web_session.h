#pragma once
// The browser's front end, without the browser: runs the program one pass of
// its main loop at a time (the program's work decides how much machine time
// a pass takes) and keeps the pictures of the display's refreshes that
// changed, each with the sample position of its refresh, so the page can
// show the one being heard. The page calls Step from its
// animation callbacks, keeping the machine a bounded amount ahead of the
// audio clock; nothing here waits or reads a clock.
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "host/run/display_filter.h"
#include "host/run/host_options.h"
#include "host/run/run_core.h"
#include "pc/vga_scanout.h"

namespace web {

// One picture of the run: shown from sample frame `first_frame` on (counted
// from the first frame of the run's sound) until the next one.
struct ShownFrame {
  std::shared_ptr<const pc::Picture> picture;
  uint64_t first_frame = 0;
  double scene_time = 0;  // the scene clock the picture was composed at
  uint64_t number = 0;    // frames counted from 0
  uint64_t time = 0;      // machine time of the refresh that first showed it (a link's moment)
};

class WebSession {
 public:
  // Enough pictures for the machine's lead over the audio clock plus the
  // output latency.
  static constexpr int kKeptFrames = 16;

  WebSession();
  ~WebSession();
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  // How a seek runs: whole before the call returns, or stepped: begun, and
  // run on by SeekStep a slice at a time (a page shows its progress between
  // slices), or finished at once by Step or Key.
  enum class SeekMode { kWhole, kStepped };

  // Parses args as the desktop's command line (host options first) and runs
  // the program's start-up, then the seek to --from. False with a one-line
  // error for a malformed option or one the page cannot honour; true
  // otherwise, also when the program ended in its start-up (help text),
  // which Ended() then tells.
  bool Start(const std::vector<std::string>& args, std::string& error,
             SeekMode mode = SeekMode::kWhole);

  // One pass of the main loop with the sound it made (a seek under way
  // finished first). Once the program has ended (Escape, the end of the
  // song, a runtime error) it does nothing.
  void Step();

  // The exact seek to the refresh shown at machine time `moment` (a link's),
  // as a run from the start shows it: the pictures and sound start again
  // from there (kept pictures and the sound count go back to none).
  void SeekToMoment(uint64_t moment, SeekMode mode = SeekMode::kWhole);
  // The song to scene time t, between steps of a run (the pictures and
  // sound made from here on are of t).
  void Seek(double scene_time, SeekMode mode = SeekMode::kWhole);
  // A stepped seek is under way (a new seek takes its place).
  bool Seeking() const { return seek_.has_value(); }
  // Runs the seek under way for at most `passes` passes of the machine; the
  // share of its way done (0..1), 1 once it has landed (or none is under
  // way). Its moment's picture and sound are then as a whole seek's.
  double SeekStep(int passes);

  bool Ended() const { return ended_; }
  int ExitCode() const { return exit_code_; }
  // What the program wrote to its console so far.
  std::string ConsoleText() const { return core_ ? core_->ConsoleText() : help_text_; }
  const host::HostOptions& Options() const { return options_; }
  // The run, for what a viewer shows of it (null before Start).
  const host::RunCore* Core() const { return core_.get(); }

  // The sound of the last step: interleaved 16-bit stereo at RateHz().
  const std::vector<int16_t>& StepSamples() const { return samples_; }
  uint32_t RateHz() const;
  // Sample frames handed out so far (all steps' sound together).
  uint64_t FramesProduced() const { return frames_produced_; }
  // Pictures kept so far, and passes run.
  uint64_t FramesStepped() const { return frames_; }
  uint64_t PassesStepped() const { return core_ ? core_->Passes() : 0; }

  // The newest kept picture whose sound starts at or before sample frame
  // `heard`, else the oldest kept; null before the first step.
  const ShownFrame* FrameAt(uint64_t heard) const;
  const ShownFrame* Latest() const;
  // Picture `number` while it is kept, else null.
  const ShownFrame* Kept(uint64_t number) const;

  // A key of the host keyboard by its USB HID usage (the numbering SDL's
  // scancodes use), as scan code set 1 bytes to the keyboard controller (a
  // seek under way finished first: the key belongs after its moment).
  void Key(int usage, bool down);

 private:
  struct PendingSeek {
    bool by_moment = false;
    double scene = 0;
    uint64_t moment = 0;
    double done = 0;  // the share of the whole way run so far
  };

  void OnRefresh(const host::Refresh& refresh);
  void AfterRun(bool running);
  void BeginSeek(const PendingSeek& seek, SeekMode mode);
  void FinishSeek() { SeekStep(std::numeric_limits<int>::max()); }

  std::string help_text_;  // --host-help: the page shows it as the console
  host::HostOptions options_;
  std::unique_ptr<host::RunCore> core_;
  std::array<ShownFrame, kKeptFrames> kept_;
  std::vector<int16_t> samples_;
  uint64_t frames_ = 0;  // pictures kept
  uint64_t frames_produced_ = 0;
  bool ended_ = false;
  int exit_code_ = 0;
  std::optional<PendingSeek> seek_;
};

// Filters pictures into RGBA for a canvas in one of the two looks.
class CanvasPicture {
 public:
  // RGBA, width * height * 4 bytes (empty for a size the filter refuses).
  const std::vector<uint8_t>& Render(const pc::Picture& picture, host::Look look, int width,
                                     int height);

 private:
  host::DisplayFilter filter_;
  std::vector<uint8_t> rgb_;
  std::vector<uint8_t> rgba_;
};

}  // namespace web
