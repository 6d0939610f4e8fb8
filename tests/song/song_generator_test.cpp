// The committed module is exactly what the generator makes from the score.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "song/s3m_reader.h"

namespace q2::testing {
namespace {

namespace fs = std::filesystem;

// Runs the built generator on the committed score and compares its output with the committed
// module, so a change to the score or the generator without a new song.s3m fails here.
TEST(SongGenerator, RemakesTheCommittedModuleByteForByte) {
  const fs::path generator = fs::path(Q2_BINARY_DIR) / "tools/songgen/q2_songgen";
  ASSERT_TRUE(fs::exists(generator)) << generator << " is not built";
  // The process id keeps test processes running at the same time from writing to the same file.
  const fs::path out =
      fs::temp_directory_path() / ("q2_song_regenerated_" + std::to_string(::getpid()) + ".s3m");
  const std::string command = generator.string() + " " + Q2_SOURCE_DIR +
                              "/assets/music/score/song.txt " + out.string() + " > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::vector<uint8_t> made = ReadFileBytes(out);
  const std::vector<uint8_t> committed =
      ReadFileBytes(fs::path(Q2_SOURCE_DIR) / "assets/music/song.s3m");
  // Both files are in memory by now, so the output can go before the check and a mismatch leaves
  // nothing behind.
  fs::remove(out);
  // first ends at the first differing byte or at the end of the shorter file. It equals both sizes
  // only when the files are identical: 10 matching bytes against a 12-byte file stop at 10 and
  // fail.
  size_t first = 0;
  while (first < made.size() && first < committed.size() && made[first] == committed[first])
    ++first;
  EXPECT_TRUE(first == made.size() && first == committed.size())
      << "regenerated " << made.size() << " bytes, committed " << committed.size()
      << "; first difference at byte " << first
      << " (run: cmake --build build --target song, and commit assets/music/song.s3m)";
}

// status is the raw value of std::system, and the tests only ask whether it is zero. After a
// failed run module keeps its defaults and has no patterns.
struct RunResult {
  int status = 0;
  std::string errors;
  S3mModule module;  // what it wrote, when it succeeded
};

// Runs the generator on a score written to a fresh directory.
RunResult Generate(const std::string& score, const std::string& name) {
  const fs::path dir =
      fs::temp_directory_path() / ("q2_song_score_" + name + "_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  // The temporary stream closes at the end of this statement, so the score is on disk before the
  // generator starts.
  std::ofstream(dir / "song.txt") << score;
  const fs::path errors = dir / "errors.txt";
  const std::string command = (fs::path(Q2_BINARY_DIR) / "tools/songgen/q2_songgen").string() +
                              " " + (dir / "song.txt").string() + " " + (dir / "out.s3m").string() +
                              " > /dev/null 2> " + errors.string();
  RunResult result;
  result.status = std::system(command.c_str());
  std::stringstream text;
  // A run without messages leaves an empty file. Inserting that sets the fail bit on text, but
  // str() still returns an empty string.
  text << std::ifstream(errors).rdbuf();
  result.errors = text.str();
  // ReadS3m throws on a file it cannot open, so it is called only after success, and before the
  // directory is removed.
  if (result.status == 0) result.module = ReadS3m(dir / "out.s3m");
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
  // Eight definitions are one more than the limit of 7 named in the expected message.
  const std::string eight_instruments = [] {
    std::string s;
    for (int i = 1; i <= 8; ++i) s += "instrument " + std::to_string(i) + " hat 32 \"h\"\n";
    return s;
  }();
  // The first case has an empty message and must succeed. It shows that the shared base is
  // accepted, so the other refusals come from the one thing each case changes.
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
      // A substring search lets the generator print more around the message, such as a path before
      // the file name.
      EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
    }
  }
}

// The effect the module holds on a row of pattern 0, channel 0: "SC5", or "..." for none.
std::string EffectAt(const S3mModule& m, size_t pattern, int row) {
  // A module without this pattern makes at() throw instead of reading out of range. Only channel 0
  // is looked at.
  const S3mCell& cell = m.patterns.at(pattern)[static_cast<size_t>(row)][0];
  if (cell.command == 0) return "...";
  char text[8];
  // Commands count from 1 for A: 19 gives 'A' - 1 + 19, which is S, and with info 0xC5 the text is
  // "SC5".
  std::snprintf(text, sizeof text, "%c%02X", 'A' - 1 + cell.command, cell.info);
  return text;
}

// A note that would restart a voice still sounding gets a note cut on the
// last tick of the row before; silent voices, glides and other channels'
// notes get none.
TEST(SongGenerator, EndsASoundingNoteOnTheRowBeforeTheNextNote) {
  const std::string pad = "release 5\ninstrument 1 pad 40 \"pad\"\n";
  const std::string kick = "release 5\ninstrument 1 kick 64 \"kick\"\n";
  // Score sets speed 6, so a row has ticks 0 to 5 and "release 5" cuts on the last one. A note on
  // row 8 therefore expects SC5 on row 7. SC7 lies past tick 5 and never cuts, so that voice still
  // needs its release. In the last case the order repeats pattern 0, so the note on row 0 follows
  // row 63 and the release belongs there.
  const struct {
    const char* name;
    std::string score;
    std::vector<std::pair<int, std::string>> effects;  // row of pattern 0, effect there
  } cases[] = {
      {"a looped note restarted",
       Score(pad, "00 C-4 01 .. ...\n08 E-4 01 .. ...\n"),
       {{7, "SC5"}, {6, "..."}, {63, "..."}}},
      {"without a release tick",
       Score("instrument 1 pad 40 \"pad\"\n", "00 C-4 01 .. ...\n08 E-4 01 .. ...\n"),
       {{7, "..."}}},
      {"a looped note silenced by its volume",
       Score(pad, "00 C-4 01 .. ...\n04 ... .. 00 ...\n08 E-4 01 .. ...\n"),
       {{7, "..."}}},
      {"a looped note faded out",
       Score(pad, "00 C-4 01 .. ...\n04-05 ... .. .. D08\n08 E-4 01 .. ...\n"),
       {{7, "..."}}},
      {"a looped note cut short", Score(pad, "00 C-4 01 .. SC3\n08 E-4 01 .. ...\n"), {{7, "..."}}},
      {"a looped note with a cut past its row's last tick",
       Score(pad, "00 C-4 01 .. SC7\n08 E-4 01 .. ...\n"),
       {{7, "SC5"}}},
      {"a glide into the next note",
       Score(pad, "00 C-4 01 .. ...\n08 E-4 01 .. G08\n"),
       {{7, "..."}}},
      {"a kick restarted while it booms",
       Score(kick, "00 C-4 01 .. ...\n01 C-4 01 .. ...\n"),
       {{0, "SC5"}}},
      {"a kick restarted after it died away",
       Score(kick, "00 C-4 01 .. ...\n48 C-4 01 .. ...\n"),
       {{47, "..."}}},
      {"over the pattern's end into the next order",
       Score(pad, "00 C-4 01 .. ...\n", "order 0\n"),
       {{63, "SC5"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const RunResult result = Generate(c.score, "release");
    // A failed run must stop here, since EffectAt would throw on a module without patterns.
    ASSERT_EQ(result.status, 0) << result.errors;
    for (const auto& [row, effect] : c.effects)
      EXPECT_EQ(EffectAt(result.module, 0, row), effect) << "row " << row;
  }
}

TEST(SongGenerator, RefusesAReleaseItCannotWrite) {
  const std::string pad = "release 5\ninstrument 1 pad 40 \"pad\"\n";
  // Each case leaves no correct place for the cut. D01 or G04 already fills the effect column of
  // row 7. With orders 0, 0, 1, pattern 0 is followed once by its own note on row 0 and once by
  // pattern 1, whose first note is on row 32, so a single stored row 63 cannot suit both. Release
  // 6 is outside ticks 0 to 5. The glide's message stops before the level, leaving that figure
  // open.
  const struct {
    const char* name;
    std::string score;
    const char* message;
  } cases[] = {
      {"effect column taken", Score(pad, "00 C-4 01 .. ...\n07 ... .. .. D01\n08 E-4 01 .. ...\n"),
       "pattern 0 row 7 channel 0: the next note cuts a voice still at -6 dB and needs a release "
       "on this row, but D holds the effect column"},
      {"a glide up to the restart",
       Score(pad, "00 C-4 01 .. ...\n04 D-4 01 .. G04\n05-07 ... .. .. G04\n08 D-4 01 .. ...\n"),
       "pattern 0 row 7 channel 0: the next note cuts a voice still at"},
      {"restarts after one order, rings on after another",
       Score(pad, "00 C-4 01 .. ...\n",
             "track u\n32 C-4 01 .. ...\nend\npattern 1 \"q\"\n  0 u\nend\norder 0 1\n"),
       "pattern 0 row 63 channel 0: the note sounding here restarts in one order and rings on in "
       "another"},
      {"tick past the row", Score("release 6\ninstrument 1 pad 40 \"pad\"\n", ""),
       "the release tick must be below the speed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases can share one directory name because Generate removes the directory before it
    // returns.
    const RunResult result = Generate(c.score, "refused_release");
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
  }
}

}  // namespace
}  // namespace q2::testing
