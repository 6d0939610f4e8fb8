/*
 * Paints whichever parts of the overlay are due at the time passed in, from the state the setters
 * left behind. Draw is const, so a message or timeline that has run out is simply skipped, not
 * cleared. The timeline is painted last, over anything it meets.
 */
#include "host/live/viewer_overlay.h"

#include <algorithm>

#include "host/live/seek_progress_show.h"
#include "state/numeric.h"

namespace host {

void ViewerOverlay::Draw(OverlayCanvas& canvas, const TimelineView& timeline, double now) const {
  if (seek_progress_) DrawSeekProgress(canvas, *seek_progress_);
  if (MessageShown(now)) canvas.Label(4, 4, message_);
  if (paused_) {
    // Two bars and the word, top right.
    const int width = OverlayCanvas::TextWidth("paused") + 16;
    const int x = canvas.Width() - width - 4;
    canvas.Fill({x, 4, width, OverlayCanvas::kTextHeight + 4}, Argb(0xC0, 0x10, 0x10, 0x10));
    canvas.Fill({x + 3, 6, 2, OverlayCanvas::kTextHeight}, Argb(0xFF, 0xFF, 0xFF, 0xFF));
    canvas.Fill({x + 7, 6, 2, OverlayCanvas::kTextHeight}, Argb(0xFF, 0xFF, 0xFF, 0xFF));
    canvas.Text(x + 12, 6, "paused", 0xFFFFFF);
  }
  if (TimelineShown(now)) DrawTimeline(canvas, timeline);
}

ViewRect DrawSeekProgress(OverlayCanvas& canvas, double share) {
  constexpr int kMargin = 4, kBarHeight = 4, kMinBarWidth = 120;
  const std::string text = SeekProgressText(share);
  // The bar widens with its text, so the box encloses both.
  const int bar_width = std::max(kMinBarWidth, OverlayCanvas::TextWidth(text));
  // On a canvas 400 wide with a bar of 120, the box starts at 140 - 4 = 136 and is 128 wide, which
  // centres it.
  const ViewRect box{(canvas.Width() - bar_width) / 2 - kMargin,
                     canvas.Height() / 2 - OverlayCanvas::kTextHeight - kMargin,
                     bar_width + 2 * kMargin,
                     OverlayCanvas::kTextHeight + kBarHeight + 3 * kMargin};
  canvas.Fill(box, Argb(0xC0, 0x10, 0x10, 0x10));
  const int x = box.x + kMargin;
  canvas.Text(x, box.y + kMargin, text, 0xFFFFFF);
  const ViewRect bar{x, box.y + 2 * kMargin + OverlayCanvas::kTextHeight, bar_width, kBarHeight};
  canvas.Fill(bar, Argb(0xFF, 0x50, 0x50, 0x50));
  // Clamped here as well, since SeekProgressText clamps only its own copy; a share of 0.5 fills 60
  // of 120 pixels.
  const int filled = q2::Trunc(std::clamp(share, 0.0, 1.0) * bar_width);
  canvas.Fill({bar.x, bar.y, filled, bar.height}, Argb(0xFF, 0xE0, 0xE0, 0xE0));
  return box;
}

int OverlayScale(int shown_height) {
  // Whole steps only: 1080 gives 3, 599 gives 1, and heights under 300 are held at 1.
  return std::max(1, shown_height / 300);
}

}  // namespace host
