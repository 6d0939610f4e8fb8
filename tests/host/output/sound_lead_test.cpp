#include "host/output/sound_lead.h"

#include <gtest/gtest.h>

#include <memory>

namespace host {
namespace {

TEST(SoundLead, FramesCoverHalfASecondAtEveryRate) {
  const struct {
    uint64_t numerator, denominator;
    size_t frames;
  } cases[] = {
      {1, 1, 1},      {60, 1, 30},          {87, 1, 44},
      {1000, 1, 500}, {3146875, 44900, 36},  // every refresh, about 70.086 a second
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SoundLeadFrames(c.numerator, c.denominator), c.frames) << c.numerator;
  }
}

// The pictures go on in order and unchanged, the sound in order and whole,
// and until the end each picture goes with the sound of the frames up to
// `lead` after it.
TEST(SoundLead, PicturesFollowTheirSoundByTheLeadAndNothingIsLost) {
  constexpr size_t kLead = 3;
  constexpr int kFrames = 10;
  std::vector<uint8_t> pictures;  // the first byte of each picture given
  std::vector<int16_t> sound;
  std::vector<size_t> sound_before;  // sound given up to and with each picture
  SoundLead lead(kLead,
                 [&](const pc::Picture& picture, const std::vector<int16_t>& audio, std::string&) {
                   pictures.push_back(picture.rgb[0]);
                   sound.insert(sound.end(), audio.begin(), audio.end());
                   sound_before.push_back(sound.size());
                   return true;
                 });
  auto picture = std::make_unique<pc::Picture>();
  std::string error;
  std::vector<int16_t> expected_sound;
  for (int i = 0; i < kFrames; ++i) {
    picture->rgb[0] = static_cast<uint8_t>(i / 2);  // pairs of equal pictures
    const std::vector<int16_t> audio(static_cast<size_t>(i % 3) * 2 + 2, static_cast<int16_t>(i));
    expected_sound.insert(expected_sound.end(), audio.begin(), audio.end());
    ASSERT_TRUE(lead.Add(*picture, audio, error));
    EXPECT_EQ(pictures.size(), i + 1 > int(kLead) ? size_t(i + 1) - kLead : 0u) << i;
  }
  ASSERT_TRUE(lead.Flush(error));
  EXPECT_EQ(pictures, (std::vector<uint8_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4}));
  EXPECT_EQ(sound, expected_sound);
  // Picture k goes with the sound of frames 0..k+3: 2, 4 or 6 samples each.
  auto sound_of_frames = [](int n) {
    size_t total = 0;
    for (int i = 0; i < n; ++i) total += static_cast<size_t>(i % 3) * 2 + 2;
    return total;
  };
  for (int k = 0; k < kFrames; ++k) {
    EXPECT_EQ(sound_before[static_cast<size_t>(k)],
              sound_of_frames(std::min(kFrames, k + 1 + int(kLead))))
        << k;
  }
}

TEST(SoundLead, AFailureOfTheReceiverIsPassedOn) {
  SoundLead lead(1, [](const pc::Picture&, const std::vector<int16_t>&, std::string& error) {
    error = "encoder gone";
    return false;
  });
  auto picture = std::make_unique<pc::Picture>();
  std::string error;
  EXPECT_TRUE(lead.Add(*picture, {1, 2}, error));
  EXPECT_FALSE(lead.Add(*picture, {3, 4}, error));
  EXPECT_EQ(error, "encoder gone");
}

}  // namespace
}  // namespace host
