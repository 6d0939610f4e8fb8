/*
 * Logs sound card port accesses as text lines, through an observer that Attach installs and Detach
 * removes. Accesses made while out_ is null are not logged.
 */
#include "host/sound_trace.h"

#include <cstdio>

#include "state/intro.h"

namespace host {

std::string FormatSoundAccess(uint32_t timer_ticks, const pc::GusPortAccess& a) {
  char line[64];
  // A 16-bit write of 0x1234 to port 0x345 at tick 7 gives "7 W 0x345 0x1234 16".
  std::snprintf(line, sizeof line,
                a.width == 16 ? "%u %c 0x%03X 0x%04X 16" : "%u %c 0x%03X 0x%02X 8", timer_ticks,
                a.write ? 'W' : 'R', a.port, a.value);
  return line;
}

bool SoundTrace::Open(const std::string& path, std::string& error) {
  file_.open(path, std::ios::binary);
  if (!file_) {
    error = path + ": cannot create the sound trace";
    return false;
  }
  out_ = &file_;
  return true;
}

void SoundTrace::Attach(pc::Pc& machine, const q2::Intro& intro) {
  machine_ = &machine;
  // The observer keeps this and a reference to intro, so both must live until Detach.
  machine.gus.observer = [this, &intro](const pc::GusPortAccess& a) {
    if (!out_) return;
    *out_ << FormatSoundAccess(intro.music.TimerTickCount, a) << '\n';
    ++lines_;
  };
}

void SoundTrace::Detach() {
  if (machine_) machine_->gus.observer = nullptr;
  machine_ = nullptr;
  if (out_) out_->flush();
}

}  // namespace host
