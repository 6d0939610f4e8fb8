#pragma once
// Options of the host (arguments that begin with "--" and name one of these);
// every other argument goes to the program's own command line unchanged.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/run/display_filter.h"
#include "host/run/render_target.h"
#include "pc/cpu_model.h"

namespace host {

struct OutputSize {
  int width = 0;
  int height = 0;
  bool operator==(const OutputSize&) const = default;
};

struct HostOptions {
  bool help = false;     // --help: the intro's help text, the host options and the keys
  bool version = false;  // --version
  bool host_help = false;
  bool mute = false;
  bool fullscreen = false;
  bool lossless = false;
  bool shutter = false;  // --shutter: frames blend the refreshes within them
  EncoderSpeed encoder_speed = EncoderSpeed::kDefault;
  std::string render_path;         // empty: the live window
  std::optional<int> fps;          // --render only; unset: 60
  bool every_refresh = false;      // --fps refresh: every refresh of the display
  std::optional<double> from;      // scene clock units
  std::optional<double> to;        // scene clock units
  std::optional<OutputSize> size;  // unset: the output kind's default
  Look look = Look::kCrt;
  int threads = 0;                        // --threads; 0: one per core
  std::string module_path;                // --module FILE.s3m
  std::string trace_sound_path;           // --trace-sound FILE
  std::string trace_frames_path;          // --trace-frames FILE
  const pc::CpuModel* cpu = nullptr;      // --cpu NAME; null: the default
  bool cpu_help = false;                  // --cpu help
  bool vsync = false;                     // --vsync
  int volume_percent = 100;               // --volume: the window's sound level
  std::string screenshot_dir;             // --screenshot-dir; empty: the pictures folder
  std::optional<OutputSize> window_size;  // --window WxH; unset: fitted to the screen
  std::string audio_device;               // --audio-device NAME (help: list them); empty: default
  bool loop = false;                      // --loop: the window starts again at the end
  std::vector<std::string> program_args;  // what ParseOptions sees

  bool Offline() const { return !render_path.empty(); }
  // Whether the run ends in a text before anything starts.
  bool OnlyText() const { return help || version || host_help || cpu_help; }
  const pc::CpuModel& Cpu() const { return cpu ? *cpu : pc::DefaultCpuModel(); }
};

inline constexpr int kOfflineDefaultFps = 60;
inline constexpr int kMaxFps = 1000;
inline constexpr int kMaxOutputSide = 8192;
// Past any song (at most 255 orders); the song itself sets the range checked
// before a run (CheckSceneTimes).
inline constexpr double kMaxSceneTime = 1000.0;
inline constexpr int kMaxThreads = 256;
// After the intro's help text for an argument it does not know, in a render.
inline constexpr const char* kRenderEndedInIntroHelp =
    "nothing was rendered: the intro does not know one of its arguments and showed its help";

// Fills options from argv[1..]; on a malformed host option returns false and
// sets error to one line saying what is wrong.
bool ParseHostOptions(int argc, char** argv, HostOptions& options, std::string& error);
bool ParseHostOptions(const std::vector<std::string>& args, HostOptions& options,
                      std::string& error);

// The one description of the host options: --host-help prints it and the
// documentation quotes it.
std::string HostHelpText();
// What --cpu help prints: every processor with its clock and the source of
// its figures.
std::string CpuHelpText();

// Value parsers, shared by the option table (exposed for the tests).
bool ParseFps(std::string_view text, int& fps);
bool ParseSceneTime(std::string_view text, double& t);
bool ParseOutputSize(std::string_view text, OutputSize& size);

}  // namespace host
