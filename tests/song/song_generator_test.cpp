// The committed module is exactly what the generator makes from the score.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "song/s3m_reader.h"

namespace q2::testing {
namespace {

namespace fs = std::filesystem;

TEST(SongGenerator, RemakesTheCommittedModuleByteForByte) {
  const fs::path generator = fs::path(Q2_BINARY_DIR) / "tools/songgen/q2_songgen";
  ASSERT_TRUE(fs::exists(generator)) << generator << " is not built";
  const fs::path out =
      fs::temp_directory_path() / ("q2_song_regenerated_" + std::to_string(::getpid()) + ".s3m");
  const std::string command = generator.string() + " " + Q2_SOURCE_DIR +
                              "/assets/music/score/song.txt " + out.string() + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<uint8_t> made = ReadFileBytes(out);
  const std::vector<uint8_t> committed =
      ReadFileBytes(fs::path(Q2_SOURCE_DIR) / "assets/music/song.s3m");
  fs::remove(out);
  size_t first = 0;
  while (first < made.size() && first < committed.size() && made[first] == committed[first])
    ++first;
  EXPECT_TRUE(first == made.size() && first == committed.size())
      << "regenerated " << made.size() << " bytes, committed " << committed.size()
      << "; first difference at byte " << first
      << " (run: cmake --build build --target song, and commit assets/music/song.s3m)";
}

struct RunResult {
  int status = 0;
  std::string errors;
};

// Runs the generator on a score written to a fresh directory.
RunResult Generate(const std::string& score, const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("q2_song_score_" + name + "_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "song.txt") << score;
  const fs::path errors = dir / "errors.txt";
  const std::string command = (fs::path(Q2_BINARY_DIR) / "tools/songgen/q2_songgen").string() +
                              " " + (dir / "song.txt").string() + " " + (dir / "out.s3m").string() +
                              " > /dev/null 2> " + errors.string();
  RunResult result;
  result.status = std::system(command.c_str());
  std::stringstream text;
  text << std::ifstream(errors).rdbuf();
  result.errors = text.str();
  fs::remove_all(dir);
  return result;
}

// A playable one-pattern score; each case below breaks one thing in it.
std::string Score(const std::string& instruments, const std::string& cells,
                  const std::string& extra = "") {
  return "speed 6\ntempo 128\npan 3 12\n" + instruments + "track t\n" + cells +
         "end\npattern 0 \"p\"\n  0 t\nend\norder 0\n" + extra;
}

TEST(SongGenerator, RefusesBrokenScoresWithAClearMessage) {
  const std::string kick = "instrument 1 kick 64 \"kick\"\n";
  const std::string eight_instruments = [] {
    std::string s;
    for (int i = 1; i <= 8; ++i) s += "instrument " + std::to_string(i) + " hat 32 \"h\"\n";
    return s;
  }();
  const struct {
    const char* name;
    std::string score;
    const char* message;
  } cases[] = {
      {"valid", Score(kick, "00 C-4 01 .. ...\n"), ""},
      {"note", Score(kick, "00 H-4 01 .. ...\n"), "song.txt:6: bad note H-4"},
      {"volume", Score(kick, "00 C-4 01 65 ...\n"), "volume above 64"},
      {"row", Score(kick, "64 C-4 01 .. ...\n"), "64 is outside 0..63"},
      {"unknown_track", Score(kick, "", "pattern 1 \"q\"\n  1 nothing\nend\n"),
       "unknown track nothing"},
      {"no_instrument", Score(kick, "00 C-4 .. .. ...\n"), "a note needs its instrument"},
      {"undefined_instrument", Score(kick, "00 C-4 02 .. ...\n"), "instrument 2 is not defined"},
      {"tempo_effect", Score(kick, "00 C-4 01 .. T80\n"), "effect T is not used"},
      {"pattern_loop", Score(kick, "00 C-4 01 .. SB2\n"), "only S8x, SCx and SDx"},
      {"effect_memory", Score(kick, "00 C-4 01 .. J00\n"), "effect J needs a non-zero parameter"},
      {"eight_instruments", Score(eight_instruments, "00 C-4 01 .. ...\n"),
       "the song needs 1 to 7 instruments"},
      {"unknown_voice", Score("instrument 1 gong 64 \"g\"\n", ""), "unknown synthesiser voice"},
      {"missing_pattern", Score(kick, "", "order 3\n"), "order names pattern 3"},
      {"sequence", Score(kick, "", "track s rows 48\nend\npattern 1 \"q\"\n  1 s\nend\n"),
       "a sequence's rows must divide 64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = Generate(c.score, c.name);
    if (std::string(c.message).empty()) {
      EXPECT_EQ(result.status, 0) << result.errors;
    } else {
      EXPECT_NE(result.status, 0);
      EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    }
  }
}

}  // namespace
}  // namespace q2::testing
