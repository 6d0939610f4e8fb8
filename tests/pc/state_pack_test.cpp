// The save state packer: what it packs unpacks to the same bytes, and
// nothing else unpacks (truncations, wrong lengths, references before the
// start), without reading or writing outside the buffers.
#include "pc/state_pack.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pc {
namespace {

// A deterministic byte source (xorshift) for the incompressible cases.
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    b = static_cast<uint8_t>(seed);
  }
  return v;
}

struct PackCase {
  std::string name;
  std::vector<uint8_t> raw;
};

std::vector<PackCase> Cases() {
  std::vector<PackCase> cases = {
      {"empty", {}},
      {"one byte", {42}},
      {"three bytes", {1, 2, 3}},
      {"four equal bytes", {9, 9, 9, 9}},
      {"a run of zeros (sample memory past the samples)", std::vector<uint8_t>(1 << 20, 0)},
      {"noise", Noise(100'000, 1)},
      {"literals of 15 (the nibble's limit)", Noise(15, 2)},
      {"literals of 270 (one continuation byte of 255)", Noise(270, 3)},
  };
  // Matches of every length around the nibble's limit, after literals.
  for (size_t length : {4, 18, 19, 20, 273, 274, 275}) {
    std::vector<uint8_t> v = Noise(40, 4);
    v.insert(v.end(), v.begin(), v.begin() + static_cast<ptrdiff_t>(std::min<size_t>(length, 40)));
    while (v.size() < 40 + length) v.push_back(v[v.size() - 40]);
    v.push_back(0x5A);
    cases.push_back({"a match of " + std::to_string(length), v});
  }
  // Overlapping copies: a repeat of 2 and of 3 bytes.
  for (size_t period : {2, 3, 7}) {
    std::vector<uint8_t> v = Noise(period, 5);
    while (v.size() < 5000) v.push_back(v[v.size() - period]);
    cases.push_back({"a repeat of " + std::to_string(period) + " bytes", v});
  }
  // Repeats at the window's edge and just beyond it.
  for (size_t distance : {65535, 65536}) {
    std::vector<uint8_t> v = Noise(distance, 6);
    const std::vector<uint8_t> head(v.begin(), v.begin() + 1000);
    v.insert(v.end(), head.begin(), head.end());
    cases.push_back({"a repeat " + std::to_string(distance) + " back", v});
  }
  // Mixed, as a state is: runs, tables, noise.
  std::vector<uint8_t> mixed = Noise(20'000, 7);
  mixed.resize(mixed.size() + 70'000, 0);
  const std::vector<uint8_t> table = Noise(3000, 8);
  for (int i = 0; i < 5; ++i) mixed.insert(mixed.end(), table.begin(), table.end());
  cases.push_back({"mixed", mixed});
  return cases;
}

TEST(StatePack, UnpacksToWhatWasPacked) {
  for (const PackCase& c : Cases()) {
    const std::vector<uint8_t> packed = PackState(c.raw);
    std::vector<uint8_t> out(c.raw.size(), 0xCC);
    ASSERT_TRUE(UnpackState(packed, out)) << c.name;
    EXPECT_TRUE(out == c.raw) << c.name;
  }
}

TEST(StatePack, RunsAndRepeatsShrink) {
  EXPECT_LT(PackState(std::vector<uint8_t>(1 << 20, 0)).size(), 5000u);
  const std::vector<uint8_t> noise = Noise(50'000, 9);
  std::vector<uint8_t> twice = noise;  // the repeat within the window
  twice.insert(twice.end(), noise.begin(), noise.begin() + 40'000);
  EXPECT_LT(PackState(twice).size(), PackState(noise).size() + 1000);
}

TEST(StatePack, OnlyExactPackingsOfTheGivenLengthUnpack) {
  for (const PackCase& c : Cases()) {
    if (c.raw.size() > 100'000) continue;  // the cut at every byte is enough on the small ones
    const std::vector<uint8_t> packed = PackState(c.raw);
    // Every truncation, into a buffer sized for the whole.
    for (size_t cut = 0; cut < packed.size(); ++cut) {
      std::vector<uint8_t> out(c.raw.size());
      EXPECT_FALSE(UnpackState(std::span(packed).first(cut), out)) << c.name << ", cut at " << cut;
    }
    // The wrong length.
    std::vector<uint8_t> longer(c.raw.size() + 1), shorter(c.raw.empty() ? 0 : c.raw.size() - 1);
    EXPECT_FALSE(UnpackState(packed, longer)) << c.name;
    if (!c.raw.empty()) {
      EXPECT_FALSE(UnpackState(packed, shorter)) << c.name;
    }
  }
}

TEST(StatePack, ReferencesOutsideTheOutputAreRefused) {
  struct {
    const char* name;
    std::vector<uint8_t> packed;
    size_t length;
  } cases[] = {
      {"distance 0", {0x10, 7, 0, 0, 0x00}, 5},
      {"a distance before the start", {0x10, 7, 2, 0, 0x00}, 5},
      {"a match beyond the end", {0x1F, 7, 1, 0, 200, 0x00}, 10},
      {"literals beyond the input", {0x50, 1, 2}, 5},
      {"a literal count beyond the output", {0xF0, 255, 255, 255, 255}, 100},
      {"bytes after the last sequence", {0x10, 7, 0x00}, 1},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> out(c.length);
    EXPECT_FALSE(UnpackState(c.packed, out)) << c.name;
  }
}

}  // namespace
}  // namespace pc
