#pragma once
// Scales the 320 x 400 scanout to an output size (normally 4:3) in one of two
// looks:
// - raw: each dot and scan line as it is, nearest neighbour;
// - crt: each group of three scan lines (lines 3j .. 3j + 2, one pixel block
//   of either display path) blends into one colour, mixed in linear light as
//   the eye mixes a monitor's lines, and a faint beam profile keeps the scan
//   lines visible. Pictures whose three lines are equal (HiColor) keep their
//   sharp edges. The pass works at 320 x 1200 (three rows per scan line) and
//   is then scaled to the output size by area averaging.
#include <cstdint>
#include <string_view>
#include <vector>

#include "pc/vga_scanout.h"

namespace host {

enum class Look { kCrt, kRaw };

// Output sizes accepted; anything outside gives an empty result.
inline constexpr int kMaxFilterSize = 16384;

// Holds the intermediate picture and the resampling weights between calls,
// so a window filtering every frame allocates nothing after the first.
class DisplayFilter {
 public:
  // out receives width * height * 3 bytes, RGB888 row-major (empty for a
  // size outside 1..kMaxFilterSize).
  void Apply(const pc::Picture& picture, Look look, int width, int height,
             std::vector<uint8_t>& out);

  struct Tap {
    int first;                     // first source index
    int count;                     // source indices covered
    std::vector<uint32_t> weight;  // per source index, 16.16 fixed point, summing to 1.0
  };

 private:
  void BlendLines(const pc::Picture& picture);
  void PrepareTaps(int width, int height);
  void Resample(int width, int height, std::vector<uint8_t>& out);
  void ScaleRow(const uint8_t* src, int width, uint8_t* dst) const;

  std::vector<uint8_t> lines_;    // 320 x 1200 RGB, plus one spare byte
  std::vector<int> row_content_;  // per row of lines_: equal ids, equal rows
  std::vector<int> made_from_;    // per content id: the output row made from it, or -1
  std::vector<Tap> columns_, rows_;
  std::vector<int> column_offset_;  // byte offset of each column's source dot
  bool columns_single_ = false;     // every column takes exactly one source dot
  int columns_for_ = 0, rows_for_ = 0;
  std::vector<uint32_t> row_sum_;
};

// The crt look's gamma 2.2, in integers (the same bytes in every build and
// on every target): an 8-bit display value as 16-bit linear light, and back,
// each rounded to nearest.
uint16_t LinearLight(uint8_t value);
uint8_t DisplayValue(uint16_t light);

// A one-off filter (allocates its scratch on each call).
void ApplyFilter(const pc::Picture& picture, Look look, int width, int height,
                 std::vector<uint8_t>& out);

}  // namespace host
