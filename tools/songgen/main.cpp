// q2_songgen <score/song.txt> <out.s3m> [--samples <dir>]: synthesises the
// samples, reads the score, checks the player's limits and writes the
// module (and, with --samples, each sample as a WAV file). The output is the
// same bytes on every run.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "note_releases.h"
#include "s3m_writer.h"
#include "score_parser.h"
#include "song_checks.h"
#include "synth.h"

namespace {

// An 8-bit mono WAV of one sample, for listening to a voice on its own.
void WriteWav(const std::string& path, const q2::songgen::Sample& s) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  auto u32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.put(static_cast<char>(v >> (8 * i) & 0xFF));
  };
  auto u16 = [&](uint16_t v) {
    out.put(static_cast<char>(v & 0xFF));
    out.put(static_cast<char>(v >> 8));
  };
  const auto size = static_cast<uint32_t>(s.data.size());
  out.write("RIFF", 4);
  u32(36 + size);
  out.write("WAVEfmt ", 8);
  u32(16);
  u16(1);  // PCM
  u16(1);  // mono
  u32(s.c2_rate);
  u32(s.c2_rate);
  u16(1);
  u16(8);
  out.write("data", 4);
  u32(size);
  for (int8_t v : s.data) out.put(static_cast<char>(static_cast<uint8_t>(v) ^ 0x80));
}

int Run(const char* score_path, const char* out_path, const char* sample_dir) {
  using namespace q2::songgen;
  Song song = ParseScore(score_path);
  for (Instrument& ins : song.instruments) ins.sample = SynthesiseVoice(ins.voice);
  std::vector<std::string> errors = CheckSong(song);
  if (errors.empty()) errors = AddReleases(song);
  for (const std::string& e : errors) std::fprintf(stderr, "q2_songgen: %s\n", e.c_str());
  if (!errors.empty()) return 1;
  const std::vector<uint8_t> bytes = WriteS3m(song);
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::fprintf(stderr, "q2_songgen: cannot write %s\n", out_path);
    return 1;
  }
  if (sample_dir != nullptr) {
    for (const Instrument& ins : song.instruments)
      WriteWav(std::string(sample_dir) + "/" + ins.voice + ".wav", ins.sample);
  }
  size_t samples = 0;
  for (const Instrument& ins : song.instruments) samples += ins.sample.data.size();
  std::printf("%s: %zu bytes, %zu orders, %zu patterns, %zu bytes of samples\n", out_path,
              bytes.size(), song.orders.size(), song.patterns.size(), samples);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool dump = argc == 5 && std::string(argv[3]) == "--samples";
  if (argc != 3 && !dump) {
    std::fprintf(stderr, "usage: q2_songgen <score/song.txt> <out.s3m> [--samples <dir>]\n");
    return 2;
  }
  try {
    return Run(argv[1], argv[2], dump ? argv[4] : nullptr);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "q2_songgen: %s\n", e.what());
    return 1;
  }
}
