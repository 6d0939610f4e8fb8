#include "host/live/viewer_overlay.h"

#include <algorithm>

namespace host {

void ViewerOverlay::Draw(OverlayCanvas& canvas, const TimelineView& timeline, double now) const {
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

int OverlayScale(int shown_height) {
  return std::max(1, shown_height / 300);
}

}  // namespace host
