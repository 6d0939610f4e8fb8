// The page's entry points for the command line's answers before a run, and
// the desktop's choice of keys for a viewer, so the page keeps no copy of
// either. Arguments arrive newline-separated, as q2_new takes them; answers
// leave as strings in the module's heap that the page frees.
#include "web/web_texts.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

#include "driver/options.h"
#include "host/run/host_options.h"
#include "host/run/key_mapping.h"
#include "host/run/scene_range.h"
#include "host/run/version.h"
#include "music/module_loader.h"
#include "pc/pc.h"
#include "pc/program_exit.h"
#include "state/intro.h"

#ifdef __EMSCRIPTEN__
#include <emscripten/emscripten.h>
#else
#define EMSCRIPTEN_KEEPALIVE  // the native build tests the same functions
#endif

namespace web {
namespace {

// The intro's own help text, as its start-up writes it to the console.
std::string IntroHelpText() {
  std::ostringstream text;
  pc::PcConfig config;
  config.console = pc::Console(text, false);
  pc::Pc machine{config};
  q2::Intro intro(machine);
  try {
    q2::ShowHelpText(intro);
  } catch (const pc::ProgramExit&) {
  }
  machine.console.Flush();
  return text.str();
}

std::vector<std::string> SplitLines(const char* text) {
  std::vector<std::string> args;
  std::string current;
  for (const char* p = text; *p; ++p) {
    if (*p == '\n') {
      args.push_back(current);
      current.clear();
    } else {
      current += *p;
    }
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

}  // namespace

std::string TextFor(const std::vector<std::string>& args) {
  host::HostOptions options;
  std::string error;
  if (!host::ParseHostOptions(args, options, error)) return "";
  // In the desktop's order.
  if (options.version) return host::VersionLine() + "\n";
  if (options.host_help) return host::HostHelpText();
  if (options.cpu_help) return host::CpuHelpText();
  if (options.help) return IntroHelpText() + "\n" + host::HostHelpText();
  return "";
}

std::string SceneTimesError(const std::vector<std::string>& args) {
  host::HostOptions options;
  std::string error;
  if (!host::ParseHostOptions(args, options, error) || options.OnlyText()) return "";
  // The page plays the built-in song only.
  if (!host::CheckSceneTimesIn(options, q2::SongLengthOf(q2::EmbeddedModule()), error))
    return error;
  return "";
}

}  // namespace web

namespace {

// A copy in the module's heap for the page, which frees it.
char* Handed(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE char* q2_text(const char* args) {
  return Handed(web::TextFor(web::SplitLines(args)));
}

EMSCRIPTEN_KEEPALIVE char* q2_scene_times_error(const char* args) {
  return Handed(web::SceneTimesError(web::SplitLines(args)));
}

// The key the desktop's window passes on for a key of the host keyboard
// (by USB HID usage): the arrows as keypad + and -.
EMSCRIPTEN_KEEPALIVE int q2_viewer_key(int usage) {
  return static_cast<int>(host::ViewerKey(static_cast<SDL_Scancode>(usage)));
}

}  // extern "C"
