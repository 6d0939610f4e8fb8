#pragma once
// When the window shows how far a long seek has come. A seek back restores
// a kept state and is over before anyone would notice; one far ahead runs
// the machine at full speed for seconds, and then the window says so,
// redrawn now and then while the machine runs (its events read then too, so
// the window stays responsive). Times are the host's wall clock in seconds.
#include <optional>
#include <string>

namespace host {

// A seek shorter than this shows nothing of itself.
inline constexpr double kSeekProgressDelaySeconds = 0.5;
// The window is drawn again (and its events read) at most this often.
inline constexpr double kSeekProgressRedrawSeconds = 0.05;

class SeekProgressShow {
 public:
  // A seek beginning at host time start.
  SeekProgressShow(double start, double delay = kSeekProgressDelaySeconds)
      : start_(start), delay_(delay) {}

  // After a pass of the seek at host time now: true when the window is to
  // show the progress (and read its events) now.
  bool Due(double now);
  // The progress has been shown at least once.
  bool Shown() const { return last_.has_value(); }

 private:
  double start_;
  double delay_;
  std::optional<double> last_;  // when it was last due
};

// What the window says of a seek with the share done (0..1): "seeking 42 %".
std::string SeekProgressText(double share);

}  // namespace host
