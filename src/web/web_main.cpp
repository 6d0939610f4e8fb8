// The page's entry points: plain C functions over a Page (one run: its
// session and its canvas picture), called from web/quellorbinade.js, which
// holds the Page's address. Strings arrive as UTF-8 pointers; pictures and
// sound leave as pointers into the module's memory, valid until the next call.
#include <emscripten/emscripten.h>

#include <string>
#include <vector>

#include "web/web_page.h"

namespace {

// Arguments separated by newlines (the page splits its address's args).
std::vector<std::string> SplitArgs(const char* text) {
  std::vector<std::string> args;
  std::string current;
  bool any = false;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      args.push_back(current);
      current.clear();
      any = false;
    } else {
      current += *p;
      any = true;
    }
  }
  if (any) args.push_back(current);
  return args;
}

}  // namespace

extern "C" {

// A fresh run with these arguments; q2_error is empty when it started (or
// ended in its start-up, q2_ended tells), else says which option the page
// refuses. The seek to --from is begun: q2_seek_step runs it on, q2_step
// and q2_key finish it first.
EMSCRIPTEN_KEEPALIVE Page* q2_new(const char* args) {
  Page* page = new Page;
  page->session.Start(SplitArgs(args), page->error, web::WebSession::SeekMode::kStepped);
  return page;
}
EMSCRIPTEN_KEEPALIVE void q2_delete(Page* page) {
  delete page;
}

EMSCRIPTEN_KEEPALIVE const char* q2_error(Page* page) {
  return page->error.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* q2_console(Page* page) {
  page->console = page->session.ConsoleText();
  return page->console.c_str();
}

EMSCRIPTEN_KEEPALIVE void q2_step(Page* page) {
  page->session.Step();
}

EMSCRIPTEN_KEEPALIVE int q2_ended(Page* page) {
  return page->session.Ended() ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int q2_exit_code(Page* page) {
  return page->session.ExitCode();
}
EMSCRIPTEN_KEEPALIVE int q2_rate_hz(Page* page) {
  return static_cast<int>(page->session.RateHz());
}
// The display's refreshes a second, rounded (the program sets its own frame
// rate).
EMSCRIPTEN_KEEPALIVE int q2_fps(Page*) {
  return 70;
}
EMSCRIPTEN_KEEPALIVE int q2_mute(Page* page) {
  return page->session.Options().mute ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int q2_raw_look(Page* page) {
  return page->session.Options().look == host::Look::kRaw ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE int q2_fullscreen(Page* page) {
  return page->session.Options().fullscreen ? 1 : 0;
}

// The last step's sound: interleaved stereo, q2_step_sample_count() values.
EMSCRIPTEN_KEEPALIVE const int16_t* q2_step_samples(Page* page) {
  return page->session.StepSamples().data();
}
EMSCRIPTEN_KEEPALIVE int q2_step_sample_count(Page* page) {
  return static_cast<int>(page->session.StepSamples().size());
}
// Sample frames produced so far (a double: exact far past any song's length).
EMSCRIPTEN_KEEPALIVE double q2_frames_produced(Page* page) {
  return static_cast<double>(page->session.FramesProduced());
}

// Pictures kept so far (a seek keeps its moment's before any step).
EMSCRIPTEN_KEEPALIVE double q2_frames_stepped(Page* page) {
  return static_cast<double>(page->session.FramesStepped());
}
// Chooses the picture heard at sample frame `heard` (or the latest, for a
// negative value); 1 when it differs from the one chosen before.
EMSCRIPTEN_KEEPALIVE int q2_choose(Page* page, double heard) {
  const web::ShownFrame* f =
      heard < 0 ? page->session.Latest() : page->session.FrameAt(static_cast<uint64_t>(heard));
  const bool changed = f && (!page->shown || f->number != page->shown->number);
  page->shown = f;
  return changed ? 1 : 0;
}
EMSCRIPTEN_KEEPALIVE double q2_shown_scene_time(Page* page) {
  return page->shown ? page->shown->scene_time : 0.0;
}
// Machine time (PIT clocks) of the refresh that first showed the chosen
// picture: a link carries it to show the same picture again.
EMSCRIPTEN_KEEPALIVE double q2_shown_moment(Page* page) {
  return page->shown ? static_cast<double>(page->shown->time) : -1.0;
}
// The exact seek to the picture shown at machine time `moment` (a link's),
// begun as q2_seek_begin's.
EMSCRIPTEN_KEEPALIVE void q2_seek_moment(Page* page, double moment) {
  page->shown = nullptr;
  if (moment >= 0 && moment < 1e15) {
    page->session.SeekToMoment(static_cast<uint64_t>(moment), web::WebSession::SeekMode::kStepped);
  }
}
EMSCRIPTEN_KEEPALIVE double q2_shown_number(Page* page) {
  return page->shown ? static_cast<double>(page->shown->number) : -1.0;
}
// The chosen picture as RGBA at width x height in the look (raw: 1, crt: 0).
EMSCRIPTEN_KEEPALIVE const uint8_t* q2_render(Page* page, int raw, int width, int height) {
  if (!page->shown) return nullptr;
  const std::vector<uint8_t>& rgba = page->canvas.Render(
      *page->shown->picture, raw ? host::Look::kRaw : host::Look::kCrt, width, height);
  return rgba.empty() ? nullptr : rgba.data();
}
// The chosen picture as scanned out: 320 x 400 RGB.
EMSCRIPTEN_KEEPALIVE const uint8_t* q2_scanout(Page* page) {
  return page->shown ? page->shown->picture->rgb.data() : nullptr;
}

EMSCRIPTEN_KEEPALIVE void q2_key(Page* page, int usage, int down) {
  page->session.Key(usage, down != 0);
}

}  // extern "C"
