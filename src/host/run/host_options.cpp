/*
 * Turns the command line into a HostOptions through one table, which drives both the parsing and
 * the help text. ParseHostOptions walks the arguments in order: a flag row sets its bool, a value
 * row runs its setter, and what the intro should see is collected in program_args. The walk stops
 * at the first bad argument with a one-line error, leaving options partly filled. Rules between
 * options are checked by CheckCombination only after the walk, so they hold whatever the order of
 * the arguments, and are skipped when the run only prints a text.
 */
#include "host/run/host_options.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "driver/options.h"
#include "host/run/render_target.h"
#include "host/run/shown_text.h"

namespace host {
namespace {

// Takes the option's value into options; false when the value is malformed.
using ValueSetter = bool (*)(std::string_view value, HostOptions& options);

// A row has one of three forms: a flag (flag set, set null), an option with a value (the reverse),
// or a continuation line of help (empty name, both null). FindOption passes over the last form, so
// the parser never meets a row with neither pointer.
struct OptionSpec {
  std::string_view name;      // with its leading "--"
  std::string_view argument;  // empty: a flag
  std::string_view help;
  std::string_view expects;  // for the error line of a malformed value
  ValueSetter set;           // null for flags
  bool HostOptions::*flag;   // null for options with a value
};

// Only the path is kept. The kind found here is dropped, and CheckCombination classifies the same
// string again.
bool SetRender(std::string_view v, HostOptions& o) {
  RenderTarget target;
  if (!ClassifyRenderPath(v, target)) return false;
  o.render_path = std::string(v);
  return true;
}
// The number and "refresh" exclude each other, so each branch clears the other's field and the
// last --fps given wins. Zero passes here because CheckCombination has a message of its own for
// it.
bool SetFps(std::string_view v, HostOptions& o) {
  if (v == "refresh") {
    o.every_refresh = true;
    o.fps.reset();
    return true;
  }
  int fps = 0;
  if (!ParseFps(v, fps)) return false;
  o.fps = fps;
  o.every_refresh = false;
  return true;
}
// "help" is a request for the list, not a processor name; it makes OnlyText true. For a name that
// is not found, cpu stays null and the option fails.
bool SetCpu(std::string_view v, HostOptions& o) {
  if (v == "help") {
    o.cpu_help = true;
    return true;
  }
  o.cpu = pc::FindCpuModel(v);
  return o.cpu != nullptr;
}
// An empty value can arrive as "--trace-frames=". It is refused because an empty string is also
// what the field holds when the option is absent. The other setters for files, folders and devices
// do the same.
bool SetTraceFrames(std::string_view v, HostOptions& o) {
  if (v.empty()) return false;
  o.trace_frames_path = std::string(v);
  return true;
}
// The optional keeps "--from 0" distinct from no --from at all.
bool SetFrom(std::string_view v, HostOptions& o) {
  double t = 0;
  if (!ParseSceneTime(v, t)) return false;
  o.from = t;
  return true;
}
// The order against --from is not checked here, since --from may still follow.
bool SetTo(std::string_view v, HostOptions& o) {
  double t = 0;
  if (!ParseSceneTime(v, t)) return false;
  o.to = t;
  return true;
}
// Left unset when the option is absent, which lets CheckCombination tell a given size from a
// default one.
bool SetSize(std::string_view v, HostOptions& o) {
  OutputSize size;
  if (!ParseOutputSize(v, size)) return false;
  o.size = size;
  return true;
}
bool SetFilter(std::string_view v, HostOptions& o) {
  if (v == "crt") {
    o.look = Look::kCrt;
  } else if (v == "raw") {
    o.look = Look::kRaw;
  } else {
    return false;
  }
  return true;
}
// Writing "default" gives the same state as leaving the option out, so it passes CheckCombination
// even without --render.
bool SetEncoderSpeed(std::string_view v, HostOptions& o) {
  if (v == "fast") {
    o.encoder_speed = EncoderSpeed::kFast;
  } else if (v == "default") {
    o.encoder_speed = EncoderSpeed::kDefault;
  } else if (v == "slow") {
    o.encoder_speed = EncoderSpeed::kSlow;
  } else {
    return false;
  }
  return true;
}
// Zero is refused although the field uses it for one per core. A nonzero field therefore means the
// option was given, which CheckCombination relies on.
bool SetThreads(std::string_view v, HostOptions& o) {
  int threads = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), threads);
  // from_chars reports empty and overflowing input through ec, but it stops quietly at the first
  // foreign character: "8x" reads as 8 with end at the x, so end must be compared too.
  if (ec != std::errc{} || end != v.data() + v.size() || threads < 1 || threads > kMaxThreads) {
    return false;
  }
  o.threads = threads;
  return true;
}
bool SetModule(std::string_view v, HostOptions& o) {
  if (v.empty()) return false;
  o.module_path = std::string(v);
  return true;
}
bool SetTraceSound(std::string_view v, HostOptions& o) {
  if (v.empty()) return false;
  o.trace_sound_path = std::string(v);
  return true;
}

// Unlike --threads, zero is a valid value here and means silence.
bool SetVolume(std::string_view v, HostOptions& o) {
  int percent = 0;
  const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), percent);
  if (ec != std::errc{} || end != v.data() + v.size() || percent < 0 || percent > 100) return false;
  o.volume_percent = percent;
  return true;
}
bool SetScreenshotDir(std::string_view v, HostOptions& o) {
  if (v.empty()) return false;
  o.screenshot_dir = std::string(v);
  return true;
}
bool SetWindow(std::string_view v, HostOptions& o) {
  OutputSize size;
  if (!ParseOutputSize(v, size)) return false;
  o.window_size = size;
  return true;
}
// "help" is stored like any other name and does not make OnlyText true, so CheckCombination still
// runs for it.
bool SetAudioDevice(std::string_view v, HostOptions& o) {
  if (v.empty()) return false;
  o.audio_device = std::string(v);
  return true;
}

// The order is that of the help text, so a continuation row must directly follow its option. The
// array size must match the rows: too many do not compile, too few leave empty rows that print as
// blank lines. An option with a value needs its expects text, because an empty one selects the
// path message meant for --render.
constexpr std::array<OptionSpec, 34> kOptions = {{
    {"--help", "", "the intro's help text, these host options and the keys, then exit", "", nullptr,
     &HostOptions::help},
    {"--version", "", "print the program's name and version and exit", "", nullptr,
     &HostOptions::version},
    {"--host-help", "", "list these host options and exit", "", nullptr, &HostOptions::host_help},
    {"--render", "PATH", "write the presentation to PATH instead of opening a window:", "",
     SetRender, nullptr},
    {"", "", "  .mp4 .mkv .webm  video with the music (needs ffmpeg)", "", nullptr, nullptr},
    {"", "", "  DIR/             numbered PNG frames and audio.wav", "", nullptr, nullptr},
    {"", "", "  .png             the last frame as a still", "", nullptr, nullptr},
    {"", "", "  .wav             the music alone", "", nullptr, nullptr},
    {"--fps", "N|refresh", "pictures per second of machine time taken from the display (--render;",
     "a whole number from 1 to 1000, or refresh", SetFps, nullptr},
    {"", "", "  default 60; refresh: every refresh, 3146875/44900 a second)", "", nullptr, nullptr},
    {"--from", "T", "start at scene time T (patterns), exactly as a run from the start shows it",
     "a scene time (patterns, a number from 0)", SetFrom, nullptr},
    {"--to", "T", "end after the frame at scene time T (offline)",
     "a scene time (patterns, a number from 0)", SetTo, nullptr},
    {"--size", "WxH", "output size (default 1600x1200; 320x400 for PNG output with --filter raw)",
     "WIDTHxHEIGHT, each from 1 to 8192", SetSize, nullptr},
    {"--filter", "crt|raw", "the look: crt scan lines (default) or raw dots", "crt or raw",
     SetFilter, nullptr},
    {"--lossless", "", "lossless video encoding", "", nullptr, &HostOptions::lossless},
    {"--encoder-speed", "LEVEL", "video encoding speed: fast (a quick preview), default,",
     "fast, default or slow", SetEncoderSpeed, nullptr},
    {"", "", "  slow (the best quality, the largest file)", "", nullptr, nullptr},
    {"--shutter", "", "each frame blends the display refreshes within its 1/fps (offline;", "",
     nullptr, &HostOptions::shutter},
    {"", "", "  default: the refresh at its start)", "", nullptr, nullptr},
    {"--threads", "N", "worker threads for --render (default: one per core)",
     "a whole number from 1 to 256", SetThreads, nullptr},
    {"--fullscreen", "", "start the window in full screen", "", nullptr, &HostOptions::fullscreen},
    {"--mute", "", "run without the sound card (silent, paced by the wall clock)", "", nullptr,
     &HostOptions::mute},
    {"--module", "FILE.s3m", "play FILE.s3m instead of the built-in song", "a file name", SetModule,
     nullptr},
    {"--trace-sound", "FILE", "write a log of the sound chip's register writes to FILE",
     "a file name", SetTraceSound, nullptr},
    {"--trace-frames", "FILE", "write a line per main-loop pass to FILE (machine ms, SceneClock,",
     "a file name", SetTraceFrames, nullptr},
    {"", "", "  RayWeight, RaysTraced, TimerTickCount)", "", nullptr, nullptr},
    {"--cpu", "NAME", "the emulated processor (default 486dx-33; --cpu help lists them)",
     "a processor that --cpu help lists", SetCpu, nullptr},
    {"--vsync", "", "each pass of the main loop waits for the display's next refresh", "", nullptr,
     &HostOptions::vsync},
    {"--window", "WxH", "the window's size (default: the largest 4:3 in 90 % of the screen)",
     "WIDTHxHEIGHT, each from 1 to 8192", SetWindow, nullptr},
    {"--volume", "PERCENT", "the window's sound level, 0 to 100 (default 100; files keep theirs)",
     "a whole number from 0 to 100", SetVolume, nullptr},
    {"--screenshot-dir", "DIR", "where F12 saves pictures (default: the pictures folder that",
     "a folder name", SetScreenshotDir, nullptr},
    {"", "", "  xdg-user-dir PICTURES names, if it exists, else the working directory)", "",
     nullptr, nullptr},
    {"--audio-device", "NAME",
     "play through the audio device NAME (--audio-device help lists them)", "a device name",
     SetAudioDevice, nullptr},
    {"--loop", "", "start again at the end of the song (the window)", "", nullptr,
     &HostOptions::loop},
}};

// Names match exactly, with no abbreviations. The result points into the constant table and stays
// valid for the whole run.
const OptionSpec* FindOption(std::string_view name) {
  for (const OptionSpec& option : kOptions) {
    if (!option.name.empty() && option.name == name) return &option;
  }
  return nullptr;
}

bool IsHostOption(std::string_view arg) {
  if (!arg.starts_with("--")) return false;
  // Only the part before '=' is looked up: "--fps=30" searches for "--fps". Without a '=', find
  // gives npos and substr takes the whole argument.
  return FindOption(arg.substr(0, arg.find('='))) != nullptr;
}

// An argument the intro's own walk takes, written with a second '-' in
// front ("--debug", "--delay:", "--hc15"): it reaches the intro as it is.
// A keyword with its value joined ("--delay:100") is the intro's too.
bool IsIntroKeyword(std::string_view arg) {
  // Drops one of the two dashes: "--delay:100" becomes "-delay:100", and the second test below
  // then tries "-delay:", colon included.
  const std::string single(arg.substr(1));
  if (q2::IsOptionKeyword(single)) return true;
  const size_t colon = single.find(':');
  return colon != std::string::npos && q2::IsOptionKeyword(single.substr(0, colon + 1));
}

// Edits (insertions, deletions, substitutions, swaps of neighbours) that
// turn a into b.
size_t EditDistance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b; the extra
  // row and column stand for the empty prefix.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  // Reaching an empty text from i characters takes i deletions; the next loop is the same with
  // insertions.
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      // The three ways to get here: delete from a, insert from b, or keep or replace the last
      // character.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap counts as one edit instead of two: for "--fsp" and "--fps" the last cell takes
      // d[3][3] + 1 = 1. Both indices must exceed 1, as the test looks two characters back.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

// The host option a mistyped name most likely meant: the nearest within a
// few edits, else the one option it begins; empty when none is near.
std::string_view NearestOption(std::string_view name) {
  // The name must begin with "--", as the caller has checked; a shorter one would wrap this
  // unsigned subtraction.
  const size_t letters = name.size() - 2;  // after the "--"
  if (letters == 0) return {};
  std::string_view best;
  // The limit grows with the length: one edit up to 4 letters, two up to 8, three beyond. The
  // added 1 makes it an exclusive bound for the comparison below, so best stays empty unless
  // something is within the limit.
  size_t best_distance = (letters <= 4 ? 1 : letters <= 8 ? 2 : 3) + 1;
  std::string_view prefix_of;
  int prefixes = 0;
  for (const OptionSpec& option : kOptions) {
    if (option.name.empty()) continue;
    const size_t distance = EditDistance(name, option.name);
    // The strict comparison keeps the earlier table row on a tie.
    if (distance < best_distance) best = option.name, best_distance = distance;
    if (option.name.starts_with(name)) prefix_of = option.name, ++prefixes;
  }
  // "--full" is too far from every name by edits but begins only "--fullscreen", so that is
  // suggested. "--s" begins several and gets no suggestion.
  if (best.empty() && prefixes == 1) return prefix_of;
  return best;
}

// Expects error to be empty on entry: the window branch takes an empty error as success.
bool CheckCombination(const HostOptions& o, std::string& error) {
  // Equal times are allowed.
  if (o.from && o.to && *o.to < *o.from) {
    error = "--to must not be before --from";
    return false;
  }
  // These tests do not return, so a later message replaces an earlier one: with both --to and
  // --fps given, the --fps message is shown.
  if (!o.Offline()) {
    if (o.to) error = "--to needs --render (the window plays to the end of the song)";
    if (o.lossless) error = "--lossless needs --render with a video file";
    if (o.encoder_speed != EncoderSpeed::kDefault) {
      error = "--encoder-speed needs --render with a video file";
    }
    if (o.shutter) error = "--shutter needs --render (the window shows every refresh)";
    if (o.threads) error = "--threads needs --render (the window draws on one thread)";
    if (o.fps || o.every_refresh) {
      error = "--fps is for --render: the window shows the emulated display's own refreshes";
    }
    return error.empty();
  }
  if (o.shutter && o.every_refresh) {
    error = "--shutter blends the refreshes into --fps N frames; --fps refresh takes each alone";
    return false;
  }
  // Reached only for a render; without --render a given --fps has already been refused above.
  if (o.fps && *o.fps == 0) {
    error =
        "--fps 0 is gone (the program's own work sets its frame period): use 1 to 1000 or refresh";
    return false;
  }
  RenderTarget target;
  // The result needs no test, because SetRender stored the path only after this same call accepted
  // it.
  ClassifyRenderPath(o.render_path, target);
  if (o.lossless && target.kind != OutputKind::kVideo) {
    error = "--lossless needs --render with a .mp4, .mkv or .webm file";
    return false;
  }
  if (o.shutter && target.kind == OutputKind::kWav) {
    error = "--shutter needs --render with pictures: a video, DIR/ or .png";
    return false;
  }
  if (o.fullscreen) {
    error = "--fullscreen is for the window; --render opens none";
    return false;
  }
  // Only one offending option is named. --fps comes before --size, and --size before --threads.
  if (target.kind == OutputKind::kWav) {
    const char* unused = o.size ? "--size" : o.threads ? "--threads" : nullptr;
    if (o.fps || o.every_refresh) unused = "--fps";
    if (unused) {
      error = std::string(unused) + " is for pictures; a .wav render has none";
      return false;
    }
  }
  // With --shutter the rate does matter to a still, since 1/fps is the span that is blended.
  if (target.kind == OutputKind::kStill && (o.fps || o.every_refresh) && !o.shutter) {
    error = "--fps is for video and DIR/: a .png render is one still (with --shutter, the blend's)";
    return false;
  }
  if (target.kind == OutputKind::kStill && o.threads) {
    error = "--threads is for video and DIR/: a .png render makes its one still on one thread";
    return false;
  }
  if (o.encoder_speed != EncoderSpeed::kDefault && target.kind != OutputKind::kVideo) {
    error = "--encoder-speed needs --render with a .mp4, .mkv or .webm file";
    return false;
  }
  return true;
}

}  // namespace

// Accepts 0 to kMaxFps and writes fps only on success.
bool ParseFps(std::string_view text, int& fps) {
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || value < 0 || value > kMaxFps) {
    return false;
  }
  fps = value;
  return true;
}

namespace {

#if defined(__cpp_lib_to_chars)
bool ParseFixed(std::string_view text, double& value) {
  // The fixed format takes no exponent: "1e3" stops at the e, and the end test then refuses it.
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return ec == std::errc{} && end == text.data() + text.size();
}
#else
// A standard library without from_chars for reals (the browser build's):
// the same grammar (an optional minus, digits with at most one point, no
// exponent), read by strtod in the C locale the program never leaves.
bool ParseFixed(std::string_view text, double& value) {
  // A minus is let through here so that ParseSceneTime refuses negative times by range, as it does
  // with the other variant.
  std::string_view digits = text.starts_with('-') ? text.substr(1) : text;
  // Refuses foreign characters, then text without a digit such as "" or ".", then a second point.
  // With no point at all, find and rfind both give npos and agree.
  if (digits.find_first_not_of("0123456789.") != std::string_view::npos ||
      digits.find_first_of("0123456789") == std::string_view::npos ||
      digits.find('.') != digits.rfind('.')) {
    return false;
  }
  // strtod needs a terminating null, which a string_view does not promise, hence the copy.
  value = std::strtod(std::string(text).c_str(), nullptr);
  return true;
}
#endif

}  // namespace

bool ParseSceneTime(std::string_view text, double& t) {
  double value = 0;
  // from_chars also reads "nan" and "inf". The finite test is needed because NaN compares false
  // with both bounds and would pass the range.
  if (!ParseFixed(text, value) || !std::isfinite(value) || value < 0.0 || value > kMaxSceneTime) {
    return false;
  }
  t = value;
  return true;
}

bool ParseOutputSize(std::string_view text, OutputSize& size) {
  // The first x splits the text, so "320x400x2" leaves "400x2" for the height, which fails as a
  // number.
  const size_t x = text.find_first_of("xX");
  if (x == std::string_view::npos) return false;
  auto side = [](std::string_view digits, int& out) {
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return false;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    return ec == std::errc{} && end == digits.data() + digits.size() && out >= 1 &&
           out <= kMaxOutputSide;
  };
  // side may write its output before it fails, so both sides go into a local and size changes only
  // when both are good.
  OutputSize parsed;
  if (!side(text.substr(0, x), parsed.width) || !side(text.substr(x + 1), parsed.height)) {
    return false;
  }
  size = parsed;
  return true;
}

// args must not include the program's name. options is not reset first, so program_args is
// appended to what it already holds.
bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& options,
                      std::string& error) {
  error.clear();
  // The views point into args, which does not change during the call.
  std::vector<std::string_view> seen;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Only arguments with two dashes can be unknown here; everything else that is no host option
    // is left for the intro to judge.
    if (arg.starts_with("--") && !IsHostOption(arg) && !IsIntroKeyword(arg)) {
      const std::string_view name = std::string_view(arg).substr(0, arg.find('='));
      const std::string_view nearest = NearestOption(name);
      error = "unknown option " + Quoted(name) + " (" +
              (nearest.empty() ? std::string("--host-help lists the host options")
                               : "did you mean " + std::string(nearest) + "?") +
              ")";
      return false;
    }
    if (!IsHostOption(arg)) {
      options.program_args.push_back(arg);
      continue;
    }
    const size_t equals = arg.find('=');
    const std::string_view name = std::string_view(arg).substr(0, equals);
    // IsHostOption has just found this name, so the lookup does not return null.
    const OptionSpec& option = *FindOption(name);
    // One output and one size per run: a second would silently win.
    if (name == "--render" || name == "--size") {
      if (std::find(seen.begin(), seen.end(), name) != seen.end()) {
        error = std::string(name) + " is given twice";
        return false;
      }
      seen.push_back(name);
    }
    if (option.flag) {
      // Even an empty value is refused: "--mute=" fails like "--mute=1".
      if (equals != std::string::npos) {
        error = std::string(name) + " takes no value";
        return false;
      }
      options.*option.flag = true;
      continue;
    }
    std::string_view value;
    if (equals != std::string::npos) {
      // Only the first '=' separates, so "--module=a=b.s3m" gives "a=b.s3m". An empty value is
      // passed on for the setter to judge.
      value = std::string_view(arg).substr(equals + 1);
    } else if (i + 1 < args.size() && !IsHostOption(args[i + 1])) {
      // The next argument is taken unless it names a host option, so "--to --mute" reports a
      // missing value instead of swallowing --mute. A value that looks like a host option has to
      // be joined with '='. Advancing i keeps the value from being read again as an argument.
      value = args[++i];
    } else {
      error = std::string(name) + " needs " + std::string(option.argument);
      return false;
    }
    if (!option.set(value, options)) {
      error = std::string(name) + ": " + Quoted(value) + " is not ";
      if (option.expects.empty()) {
        error += "a path ending in .mp4, .mkv, .webm, .png, .wav or /";
      } else {
        error += option.expects;
      }
      return false;
    }
  }
  // A text that ends the run asks nothing of the other options but that they read.
  return options.OnlyText() || CheckCombination(options, error);
}

// Skips argv[0]. The strings made here die on return, which is why the setters copy their views
// into options.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  return ParseHostOptions(args, options, error);
}

std::string CpuHelpText() {
  std::string text = "processors for --cpu (the program's work costs their time):\n";
  // The loop variable must be a reference: the default is recognised below by its address, and a
  // copy would never match.
  for (const pc::CpuModel& model : pc::CpuModels()) {
    std::string left = "  " + std::string(model.name);
    // resize pads short names to the column but would also cut a name longer than 14 characters.
    left.resize(16, ' ');
    // Whole megahertz; the integer division drops the fraction, so 33,333,333 Hz would print as
    // 33.
    text += left + std::string(model.title) + ", " + std::to_string(model.clock_hz / 1'000'000) +
            " MHz" + (&model == &pc::DefaultCpuModel() ? ", the default" : "") + "\n";
    text += std::string(16, ' ') + "figures: " + std::string(model.source) + "\n";
  }
  return text;
}

std::string HostHelpText() {
  std::string text =
      "host options (taken before the intro's own options; an unknown --option is refused, "
      "every other argument reaches the intro):\n";
  // A continuation row has no name, so its left column is all spaces and its help lines up under
  // the option's.
  auto add = [&text](const OptionSpec& option) {
    std::string left;
    if (!option.name.empty()) {
      left.append("  ").append(option.name);
      if (!option.argument.empty()) left.append(" ").append(option.argument);
    }
    // Longer text would be cut here. The longest, "  --encoder-speed LEVEL", has 23 characters and
    // just leaves a space before the help.
    left.resize(24, ' ');
    text += left + std::string(option.help) + "\n";
  };
  for (const OptionSpec& option : kOptions) add(option);
  return text;
}

}  // namespace host
