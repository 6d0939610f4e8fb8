#pragma once
// The window's timeline: the song's length with its scenes marked, the
// moment being shown, and where a click on the bar seeks to. Positions are
// in the overlay's pixels (OverlayCanvas); times in scene time (patterns).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/live/overlay_canvas.h"
#include "host/run/scene_marks.h"

namespace host {

// The song's seconds against its scene time at the song's tempo (beats a
// minute; 0 is taken as the usual 125): a tick lasts 2.5 / tempo seconds.
double SecondsOfSceneTime(double t, int tempo);
double SceneTimeOfSeconds(double seconds, int tempo);
// "m:ss", seconds rounded down.
std::string ClockText(double seconds);

// The bar along the bottom of an overlay of width x height.
ViewRect TimelineBar(int width, int height);
// The scene time under column x of the bar (its pixel's centre), within
// [0, length).
double SceneTimeAtColumn(int x, const ViewRect& bar, double length);
int ColumnOfSceneTime(double t, const ViewRect& bar, double length);

struct TimelineView {
  double scene_time = 0;  // the moment shown
  double length = 0;      // the song's length in patterns
  int tempo = 0;
  std::optional<int> hover;  // the pointer's column, when over the bar
};

// The bar, its scene marks, the moment shown and, over the bar, where the
// pointer would seek to.
void DrawTimeline(OverlayCanvas& canvas, const TimelineView& view);

}  // namespace host
