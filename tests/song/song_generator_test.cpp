// The committed module is exactly what the generator makes from the score.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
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

}  // namespace
}  // namespace q2::testing
