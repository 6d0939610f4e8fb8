#include "host/run/run_core.h"

#include <iostream>

#include "host/run/key_mapping.h"
#include "host/run/scene_time.h"
#include "host/run/song_seek.h"

namespace host {
namespace {

// Escape as the keyboard sends it: make code, then break code.
constexpr uint8_t kEscapePress = 0x01;
constexpr uint8_t kEscapeRelease = 0x81;

pc::PcConfig ConfigFor(const MachineSetup& setup, RunCore::Console console, std::ostream& kept) {
  pc::PcConfig config;
  config.sound_card = setup.sound_card;
  config.cpu = setup.cpu;
  config.wait_for_retrace = setup.wait_for_retrace;
  if (console == RunCore::Console::kKept) config.console = pc::Console(kept, false);
  return config;
}

}  // namespace

MachineSetup MachineSetupOf(const HostOptions& options) {
  return {.sound_card = !options.mute, .cpu = &options.Cpu(), .wait_for_retrace = options.vsync};
}

RunCore::RunCore(const MachineSetup& setup, Console console)
    : machine_(ConfigFor(setup, console, console_text_)), intro_(machine_), steps_(intro_) {
  machine_.hooks.refresh = [this](const pc::Pc&, uint64_t index, uint64_t time) {
    AtRefresh(index, time);
  };
}

void RunCore::TraceTo(std::ostream* out) {
  trace_ = out;
  if (trace_) *trace_ << kFrameTraceHeader << '\n';
}

bool RunCore::Start(const std::vector<std::string>& program_args, std::optional<double> from) {
  if (!steps_.Start(program_args)) return false;
  if (from) Seek(*from);
  started_ = true;
  writes_at_pass_end_ = machine_.DisplayWrites();  // start-up's picture shows no pass
  return true;
}

bool RunCore::Step() {
  if (!started_ || Ended()) return false;
  const bool running = steps_.Step();
  if (trace_) *trace_ << FrameTraceLine(steps_.LastPass()) << '\n';
  writes_at_pass_end_ = machine_.DisplayWrites();
  return running;
}

void RunCore::Seek(double t) {
  SeekToRow(intro_, t);
}

double RunCore::SongSceneTime() const {
  return SceneClockOfTicks(intro_.music.MusicTickCount);
}

void RunCore::AtRefresh(uint64_t index, uint64_t time) {
  if (!on_refresh_) return;
  const bool this_pass = machine_.DisplayWrites() != writes_at_pass_end_;
  on_refresh_({.index = index,
               .time = time,
               .changed = pictures_.Changed(machine_),
               .scene_time = this_pass ? intro_.loop.SceneClock : steps_.LastPass().scene_clock,
               .painted_by_pass = steps_.Passes() > 0 || this_pass});
}

void RunCore::DeliverKey(int usage, bool down) {
  if (!started_ || Ended()) return;
  const ScanBytes bytes = ScanCodeBytes(static_cast<SDL_Scancode>(usage), down);
  for (uint8_t i = 0; i < bytes.count; ++i) machine_.PressKeyByte(bytes.bytes[i]);
}

void RunCore::RequestEnd() {
  if (!started_ || Ended()) return;
  machine_.PressKeyByte(kEscapePress);
  machine_.PressKeyByte(kEscapeRelease);
}

void RunCore::PassOnConsoleText() {
  const std::string text = console_text_.str();
  console_text_.str({});
  if (text.find_first_not_of("\r\n") == std::string::npos) return;
  std::cout << text << std::flush;
}

}  // namespace host
