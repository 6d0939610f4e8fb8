// q2_songgen <score/song.txt> <out.s3m>: synthesises the samples, reads the
// score, checks the player's limits and writes the module. The output is
// the same bytes on every run.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>

#include "s3m_writer.h"
#include "score_parser.h"
#include "song_checks.h"
#include "synth.h"

namespace {

int Run(const char* score_path, const char* out_path) {
  using namespace q2::songgen;
  Song song = ParseScore(score_path);
  for (Instrument& ins : song.instruments) ins.sample = SynthesiseVoice(ins.voice);
  const std::vector<std::string> errors = CheckSong(song);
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
  size_t samples = 0;
  for (const Instrument& ins : song.instruments) samples += ins.sample.data.size();
  std::printf("%s: %zu bytes, %zu orders, %zu patterns, %zu bytes of samples\n", out_path,
              bytes.size(), song.orders.size(), song.patterns.size(), samples);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: q2_songgen <score/song.txt> <out.s3m>\n");
    return 2;
  }
  try {
    return Run(argv[1], argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "q2_songgen: %s\n", e.what());
    return 1;
  }
}
