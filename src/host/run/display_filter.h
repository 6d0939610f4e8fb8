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
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "pc/vga_scanout.h"

namespace host {

enum class Look { kCrt, kRaw };

// Output sizes accepted; anything outside gives an empty result.
inline constexpr int kMaxFilterSize = 16384;

// What one output size and look needs, worked out once: which source dots
// make each output dot and which source rows each output row, with their
// weights, and which output rows come out equal. Offsets are in bytes, 3 per
// dot; weights are 16.16 fixed point.
struct FilterPlan {
  struct Run {  // output dots that each repeat one source dot
    int source;
    int out;
    int count;
  };
  struct Mix {  // an output dot mixed from count source dots from first
    int out;
    int first;
    int count;
    int weight_at;  // into column_weights
  };
  struct RowTap {
    int row;  // a blended row (crt: edge and centre row of each block) or a scan line (raw)
    uint32_t weight;
  };
  struct RowJob {           // one distinct output row and every output row equal to it
    int tap_at, tap_count;  // into row_taps, one per distinct source row
    int row_at, row_count;  // into out_rows, ascending
  };

  Look look = Look::kRaw;
  int width = 0, height = 0;
  std::vector<Run> runs;  // left to right
  // The first wide_runs runs may be written by 16-byte stores: what these
  // write past a run's end is still in the row and is written again later.
  int wide_runs = 0;
  std::vector<Mix> mixes;                // left to right
  std::vector<uint16_t> column_weights;  // each below 1.0 (a mix has two dots or more)
  // When every mix is of two neighbouring dots (as at sizes wider than the
  // source), per source byte: the weight w of its dot against the next, as
  // w - 0.5 in the low 16 bits and 0.25 in the high 16 bits, so that all the
  // row's mixes can be made at once; otherwise empty.
  std::vector<int32_t> pair_weights;
  // The same weights' w - 0.5 alone (-0.5 where no mix starts), for mixing
  // 32 bytes at a time in 16-bit lanes; empty with pair_weights.
  std::vector<int16_t> pair_halves;
  // Per output dot, where it is taken from when the dots are gathered one by
  // one instead (a dot of the source row, or a mix of two after it); empty
  // when runs and mixes are stored.
  std::vector<int> gather;
  // Where the processor shuffles bytes (SSSE3), each 16 bytes of an output
  // row are picked from one 16-byte window of the source row and, when the
  // plan mixes pairs, one of the mixed pairs: per window its offset and 16
  // byte indices into it (0x80: from the other window). Empty where some 16
  // output bytes need more than 16 bytes of either (narrow sizes) or a row
  // is narrower than 16 bytes.
  struct Chunk {
    int out;     // byte offset in the output row; the last chunk may overlap the one before
    int source;  // window offsets in the source row and in its mixed pairs
    int pairs;
  };
  std::vector<Chunk> chunks;
  std::vector<uint8_t> chunk_shuffles;  // 16 per window, source then pairs
  // The same 64 bytes at a time where the processor permutes bytes over 128
  // (where there are chunks and 64 output bytes need at most 64 bytes of
  // either row): 64 indices each, from 64 on into the pairs' window.
  std::vector<Chunk> wide_chunks;
  std::vector<uint8_t> wide_shuffles;
  std::vector<RowTap> row_taps;
  std::vector<RowJob> jobs;
  std::vector<int> out_rows;
  // crt, where every output row mixes the edge and centre rows of one block
  // by the same weights (heights 400 and 800): per sum of a block's three
  // lines of light, that mix (in both bytes), which the blend then makes in
  // place of the edge row, each job taking it as its one tap; otherwise
  // empty.
  std::vector<uint16_t> block_mix;
  // The block mix by a block's mean light m (sum / 3) never falls and rises
  // at most 255 times: a staircase, kept as byte tables that 64 bytes are
  // looked up in at once. Below 256 by m itself (dark); up to 4096 by m / 16,
  // as the bucket's first value plus one for each of its steps (offsets in
  // the bucket where the mix rises by one) at or below m % 16; above that by
  // m / 256 with two steps. A step at 0 always counts: buckets with fewer
  // rises have them, and a first value one less for each. Made with
  // block_mix in builds with 64-byte lookups; none otherwise, or where the
  // mix is not such a staircase.
  struct MeanSteps {
    std::array<uint8_t, 256> dark, mid_base, mid_step, high_base, high_first, high_second;
  };
  std::optional<MeanSteps> block_mix_steps;
};

// The plan for a size in 1..kMaxFilterSize.
FilterPlan MakeFilterPlan(Look look, int width, int height);

// Holds, between calls, the blended lines and the plan for the last output
// size and look, so a caller filtering every frame at one size allocates and
// plans nothing after the first.
class DisplayFilter {
 public:
  // Whether rows may be made by the processor's byte shuffles where it has
  // them (SSSE3) and, where it has 512-bit registers with byte permutes
  // (AVX-512 VBMI), the blend's light, the mixes and the rows 64 bytes at a
  // time (the same bytes as without; kNarrow, 16-byte shuffles only, and
  // kNever let a test check the other ways).
  enum class Shuffles { kIfAvailable, kNarrow, kNever };

  DisplayFilter() = default;
  explicit DisplayFilter(Shuffles shuffles) : shuffles_(shuffles) {}

  // out receives width * height * 3 bytes, RGB888 row-major (empty for a
  // size outside 1..kMaxFilterSize).
  void Apply(const pc::Picture& picture, Look look, int width, int height,
             std::vector<uint8_t>& out);

 private:
  void BlendLines(const pc::Picture& picture);
  bool WideLookups() const;
  void ShuffleJobs(const pc::Picture& picture, std::vector<uint8_t>& out);

  Shuffles shuffles_ = Shuffles::kIfAvailable;
  FilterPlan plan_;
  std::vector<uint8_t> blended_;  // edge and centre row of each block of lines
  // One block's means per byte, where the light is looked up 64 bytes at a
  // time.
  std::vector<uint16_t> means_;
  // One source row (a blended row, a mix of them, or a scan line), then its
  // neighbouring dots mixed.
  std::vector<uint8_t> row_;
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
