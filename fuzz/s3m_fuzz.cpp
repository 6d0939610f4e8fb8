// Fuzz target for the S3M converter: any input is either rejected with a
// one-line message or converted into an image the player loads and plays
// for a few hundred ticks without reading outside its tables.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>

#include "driver/divide_guard.h"
#include "music/music.h"
#include "music/s3m_convert.h"
#include "music/sequencer.h"
#include "state/intro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const q2::S3mConversion result = q2::ConvertS3m(data, size);
  if (!result.ok) {
    if (result.error.empty() || result.error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  const q2::ModuleImage image = result.image.View();
  if (image.first_block_size > q2::kModuleBlockLimit ||
      image.second_block_size > q2::kModuleBlockLimit)
    std::abort();
  std::ostringstream console;
  pc::PcConfig config{.console = pc::Console(console, false)};
  pc::Pc machine(config);
  q2::Intro intro(machine);
  q2::InstallDivideGuard(intro);
  q2::DetectCard(intro);
  q2::ResetCard(intro);
  q2::InitPlayer(intro);
  intro.music.Module = &image;
  q2::LoadModule(intro);
  if (intro.music.ModuleLoadFailed) std::abort();  // the converter admits only loadable modules
  q2::StartMusic(intro);
  for (int tick = 0; tick < 400 && !intro.music.SongEnded; ++tick) q2::SongTick(intro);
  std::vector<int16_t> audio;
  machine.gus.Render(256, audio);
  return 0;
}
