// --from is the exact seek: what a render from scene time S makes is the
// same stretch of a render from the start, byte for byte: stills, every
// frame of a folder on the whole run's capture grid, and the sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace host {
namespace {

using testing::ReadWholeFile;
using testing::Render;
using testing::ScratchDir;

std::string Still(const ScratchDir& dir, const std::vector<std::string>& range) {
  const std::filesystem::path path = dir / "still.png";
  std::vector<std::string> args = {"--render", path, "--filter", "raw"};
  args.insert(args.end(), range.begin(), range.end());
  const testing::ProcessResult r = Render(args);
  EXPECT_EQ(r.exit_code, 0) << ::testing::PrintToString(range) << r.err;
  return ReadWholeFile(path);
}

// The samples of a WAV file written by the program (a 44-byte header).
std::string WavData(const std::filesystem::path& path) {
  const std::string bytes = ReadWholeFile(path);
  return bytes.size() < 44 ? std::string() : bytes.substr(44);
}

std::vector<std::string> Frames(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    if (e.path().extension() == ".png") names.push_back(e.path());
  }
  std::sort(names.begin(), names.end());
  std::vector<std::string> frames;
  for (const auto& n : names) frames.push_back(ReadWholeFile(n));
  return frames;
}

// The still at T from the start and from several earlier S: the dark
// opening, a raytraced scene refining its splats, the greetings, and S = T
// (which once gave the buffers start-up left, a black picture).
TEST(ExactSeekRender, StillsFromAnEarlierSceneTimeAreTheWholeRunsStill) {
  struct Case {
    const char* from;
    const char* to;
  } cases[] = {
      {"0.6", "2.3"},    // from the opening into the first raytraced set
      {"13.1", "13.6"},  // inside a raytraced scene, its picture still refining
      {"18.6", "18.9"},  // the greetings, drawn at random places
      {"22", "22"},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    const std::string whole = Still(dir, {"--to", c.to});
    ASSERT_FALSE(whole.empty()) << c.to;
    EXPECT_TRUE(Still(dir, {"--from", c.from, "--to", c.to}) == whole)
        << "--from " << c.from << " --to " << c.to;
  }
}

// A frame folder from 10 to 12 is the tail of the one from the start to 12,
// frame for frame on the whole run's grid; its sound is the tail of that
// folder's and the same samples of the whole song's music render.
TEST(ExactSeekRender, FrameFolderAndSoundFromTenAreTheWholeRunsFromThere) {
  ScratchDir dir;
  const std::vector<std::string> common = {"--fps", "5", "--filter", "raw"};
  auto folder = [&](const std::string& name, std::vector<std::string> range) {
    std::vector<std::string> args = {"--render", dir / name + "/"};
    args.insert(args.end(), common.begin(), common.end());
    args.insert(args.end(), range.begin(), range.end());
    const testing::ProcessResult r = Render(args);
    EXPECT_EQ(r.exit_code, 0) << name << ": " << r.err;
  };
  folder("whole", {"--to", "12"});
  folder("part", {"--from", "10", "--to", "12"});
  const std::vector<std::string> whole = Frames(dir / "whole");
  const std::vector<std::string> part = Frames(dir / "part");
  ASSERT_GT(part.size(), 20u);
  ASSERT_LT(part.size(), whole.size());
  const size_t first = whole.size() - part.size();
  for (size_t i = 0; i < part.size(); ++i) {
    ASSERT_TRUE(part[i] == whole[first + i])
        << "frame " << i << " of the part, " << first + i << " of the whole run";
  }

  const std::string whole_sound = WavData(dir / "whole/audio.wav");
  const std::string part_sound = WavData(dir / "part/audio.wav");
  ASSERT_GT(part_sound.size(), 0u);
  ASSERT_LT(part_sound.size(), whole_sound.size());
  const size_t offset = whole_sound.size() - part_sound.size();
  EXPECT_TRUE(whole_sound.compare(offset, part_sound.size(), part_sound) == 0);

  // The music alone from 10 (on the default capture grid) is a stretch of
  // the whole song's samples too.
  ASSERT_EQ(Render({"--render", dir / "song.wav"}).exit_code, 0);
  ASSERT_EQ(Render({"--render", dir / "part.wav", "--from", "10", "--to", "12"}).exit_code, 0);
  const std::string song = WavData(dir / "song.wav");
  ASSERT_GE(song.size(), offset + part_sound.size());
  EXPECT_TRUE(song.compare(offset, part_sound.size(), part_sound) == 0);
  const std::string music = WavData(dir / "part.wav");
  ASSERT_GT(music.size(), 4096u);
  const size_t at = song.find(music.substr(0, 4096));
  ASSERT_NE(at, std::string::npos) << "the music from 10 is not in the whole song";
  EXPECT_EQ(at % 4, 0u);
  EXPECT_TRUE(song.compare(at, music.size(), music) == 0);
}

}  // namespace
}  // namespace host
