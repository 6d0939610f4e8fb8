// The page's entry points for a viewer's controls: the song's length and
// tempo as the run plays it, the scenes its timeline marks, the current
// scene, and the seek.
#include "web/web_viewer.h"

#include <string>
#include <vector>

#include "host/run/scene_marks.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#define EMSCRIPTEN_KEEPALIVE  // the native build tests the same functions
#endif

namespace {

const host::SceneMark* MarkAt(int i) {
  const auto& marks = host::SceneMarks();
  return i >= 0 && i < static_cast<int>(marks.size()) ? &marks[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

extern "C" {

// The song to scene time t; the pictures and sound from the next step on
// are of t (the page drops what it holds of the old moment).
EMSCRIPTEN_KEEPALIVE void q2_seek(Page* page, double scene_time) {
  page->shown = nullptr;
  page->session.Seek(scene_time);
}
// The same seek begun, run on by q2_seek_step (a far one takes the page
// seconds: it shows the progress between animation frames).
EMSCRIPTEN_KEEPALIVE void q2_seek_begin(Page* page, double scene_time) {
  page->shown = nullptr;
  page->session.Seek(scene_time, web::WebSession::SeekMode::kStepped);
}
// 1 while a seek begun (this one, a link's, --from's) has farther to go.
EMSCRIPTEN_KEEPALIVE int q2_seeking(Page* page) {
  return page->session.Seeking() ? 1 : 0;
}
// Runs the seek under way for at most `passes` passes; the share of its way
// done (0..1), 1 once it has landed.
EMSCRIPTEN_KEEPALIVE double q2_seek_step(Page* page, int passes) {
  return page->session.SeekStep(passes);
}

// The newest picture kept: its number (-1 before the first), the sample
// frame its sound starts at and the scene time it shows.
EMSCRIPTEN_KEEPALIVE double q2_latest_number(Page* page) {
  const web::ShownFrame* f = page->session.Latest();
  return f ? static_cast<double>(f->number) : -1.0;
}
EMSCRIPTEN_KEEPALIVE double q2_latest_first_frame(Page* page) {
  const web::ShownFrame* f = page->session.Latest();
  return f ? static_cast<double>(f->first_frame) : 0.0;
}
EMSCRIPTEN_KEEPALIVE double q2_latest_scene_time(Page* page) {
  const web::ShownFrame* f = page->session.Latest();
  return f ? f->scene_time : -1.0;
}

// The song's length in patterns (scene time units), as the run loaded it.
EMSCRIPTEN_KEEPALIVE int q2_song_patterns(Page* page) {
  const host::RunCore* core = page->session.Core();
  return core ? core->intro().music.SongLength : 0;
}

// Seconds a pattern lasts at the song's tempo as the machine plays it; 0
// when the run has no music running.
EMSCRIPTEN_KEEPALIVE double q2_seconds_per_pattern(Page* page) {
  const host::RunCore* core = page->session.Core();
  return core ? host::SecondsPerPattern(core->intro().music) : 0.0;
}

// 1 when the program runs with -debug (its own keys seek by pattern).
// --volume: the sound level the run starts at, in percent.
EMSCRIPTEN_KEEPALIVE int q2_volume_percent(Page* page) {
  return page->session.Options().volume_percent;
}

EMSCRIPTEN_KEEPALIVE int q2_debug_mode(Page* page) {
  const host::RunCore* core = page->session.Core();
  return core && core->intro().settings.DebugMode ? 1 : 0;
}

// The timeline's scene marks: how many, and each one's span in scene time,
// kind (0 title card, 1 raytraced set, 2 layer) and name.
EMSCRIPTEN_KEEPALIVE int q2_scene_mark_count() {
  return static_cast<int>(host::SceneMarks().size());
}
EMSCRIPTEN_KEEPALIVE double q2_scene_mark_start(int i) {
  const host::SceneMark* m = MarkAt(i);
  return m ? m->start : 0.0;
}
EMSCRIPTEN_KEEPALIVE double q2_scene_mark_end(int i) {
  const host::SceneMark* m = MarkAt(i);
  return m ? m->end : 0.0;
}
EMSCRIPTEN_KEEPALIVE int q2_scene_mark_kind(int i) {
  const host::SceneMark* m = MarkAt(i);
  return m ? static_cast<int>(m->kind) : -1;
}
EMSCRIPTEN_KEEPALIVE const char* q2_scene_mark_name(int i) {
  // Terminated copies of the names, made once.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (const host::SceneMark& m : host::SceneMarks()) n.emplace_back(m.name);
    return n;
  }();
  return i >= 0 && i < static_cast<int>(names.size()) ? names[static_cast<size_t>(i)].c_str() : "";
}
// The mark of the scene playing at scene time t, or -1.
EMSCRIPTEN_KEEPALIVE int q2_scene_at(double scene_time) {
  return host::SceneIndexAt(scene_time);
}

}  // extern "C"
