// The test module in the tests' data is the one EffectsSong builds,
// it converts cleanly, and the player plays it through to its end.
// Q2_WRITE_EFFECTS_SONG=1 rewrites the asset.
#include "effects_song.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "music_fixture.h"

namespace q2 {
namespace {

const char* const kAssetPath = Q2_TEST_DATA_DIR "/music/placeholder.s3m";

TEST(EffectsSong, AssetIsTheBuiltModule) {
  const std::vector<uint8_t> built = testing::BuildS3m(testing::EffectsSong());
  if (const char* w = std::getenv("Q2_WRITE_EFFECTS_SONG"); w && std::string(w) == "1") {
    std::ofstream(kAssetPath, std::ios::binary)
        .write(reinterpret_cast<const char*>(built.data()),
               static_cast<std::streamsize>(built.size()));
  }
  std::ifstream in(kAssetPath, std::ios::binary);
  ASSERT_TRUE(in) << kAssetPath;
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
  ASSERT_EQ(file.size(), built.size());
  const auto diff = std::mismatch(file.begin(), file.end(), built.begin());
  EXPECT_TRUE(diff.first == file.end())
      << "first difference at byte " << (diff.first - file.begin());
}

TEST(EffectsSong, ConvertsWithoutWarningsAndPlaysToItsEnd) {
  testing::MusicFixture f(testing::EffectsSong());
  ASSERT_TRUE(f.conversion.ok) << f.conversion.error;
  EXPECT_TRUE(f.conversion.warnings.empty()) << f.conversion.warnings.front();
  int ticks = 0;
  while (!f.m().SongEnded && ticks < 20000) f.Tick(), ++ticks;
  EXPECT_EQ(f.m().SongEnded, 1);
  EXPECT_EQ(f.m().CurrentOrder, 3);
  EXPECT_EQ(f.m().CurrentRow, 63);
}

}  // namespace
}  // namespace q2
