#pragma once
// What the window says over the picture, and for how long: a brief message
// (a screenshot saved or why not, the volume, a seek's target), the paused
// mark while the host holds the machine, the timeline while the pointer
// moves or a seek key is used, and a long seek's progress while it runs.
// Times are the host's wall clock in seconds.
#include <optional>
#include <string>

#include "host/live/overlay_canvas.h"
#include "host/live/timeline_bar.h"

namespace host {

inline constexpr double kMessageSeconds = 2.5;
inline constexpr double kTimelineSeconds = 2.5;

class ViewerOverlay {
 public:
  void Say(std::string text, double now) {
    message_ = std::move(text);
    message_until_ = now + kMessageSeconds;
  }
  void RevealTimeline(double now) { timeline_until_ = now + kTimelineSeconds; }
  void SetPaused(bool paused) { paused_ = paused; }
  bool Paused() const { return paused_; }
  // A long seek running, with the share of its way done (0..1); unset when
  // none is. The timeline stays while it runs, the song's clock on it racing.
  void SetSeekProgress(std::optional<double> share) { seek_progress_ = share; }
  std::optional<double> SeekProgress() const { return seek_progress_; }

  // A seek's progress stands in for the message while it runs.
  bool MessageShown(double now) const {
    return !seek_progress_ && !message_.empty() && now < message_until_;
  }
  bool TimelineShown(double now) const {
    return paused_ || seek_progress_ || now < timeline_until_;
  }
  bool Showing(double now) const { return paused_ || MessageShown(now) || TimelineShown(now); }
  const std::string& Message() const { return message_; }

  // The overlay for a canvas already Reset to the window's overlay size.
  void Draw(OverlayCanvas& canvas, const TimelineView& timeline, double now) const;

 private:
  std::string message_;
  double message_until_ = 0;
  double timeline_until_ = 0;
  bool paused_ = false;
  std::optional<double> seek_progress_;
};

// A seek's progress in the middle of the canvas: its text on a dark box with
// a bar filling to the share done (the timeline's colours). Returns the box.
ViewRect DrawSeekProgress(OverlayCanvas& canvas, double share);

// The overlay's pixel in window pixels: the text stays readable and small.
int OverlayScale(int shown_height);

}  // namespace host
