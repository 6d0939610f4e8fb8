/*
 * Scales a scanned-out picture to the output size, either by picking the nearest dot or through a
 * monitor-like blend. For the blend, Apply first has BlendLines turn the 400 lines into 1200 rows
 * of display values, then has Resample shrink or stretch those rows, vertically first and
 * horizontally second. The weights come from AreaTaps and stay in the filter object until the
 * width or height changes. BlendLines must run before Resample, which reads both the rows and the
 * content ids it leaves behind.
 */
#include "host/display_filter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace host {
namespace {

constexpr int kSourceWidth = pc::Picture::kWidth;
constexpr int kSourceLines = pc::Picture::kHeight;
constexpr int kRowsPerLine = 3;
constexpr int kBlendRows = kSourceLines * kRowsPerLine;  // 1200
constexpr int kLinesPerBlock = 3;
static_assert(kSourceLines % kLinesPerBlock == 1, "blocks of three lines and one last line");
constexpr int kRowBytes = kSourceWidth * 3;
constexpr uint32_t kOne = 65536;  // 16.16 weights

// The beam profile across one scan line's three rows, in linear light,
// averaging 1: edges a little darker than the centre.
constexpr uint32_t kEdgeGain = 61604;    // 0.94
// Two edge rows and one centre row add up to 2 * 61604 + 73400 = 196608 = 3 * 65536, so a change
// to one gain needs a matching change to the other to keep the brightness.
constexpr uint32_t kCentreGain = 73400;  // 1.12

constexpr double kGamma = 2.2;

// 8-bit display value -> 16-bit linear light.
const std::array<uint16_t, 256>& LinearTable() {
  // Built on the first call and shared by later ones.
  static const std::array<uint16_t, 256> table = [] {
    std::array<uint16_t, 256> t{};
    for (int v = 0; v < 256; ++v) {
      t[v] = static_cast<uint16_t>(std::lround(std::pow(v / 255.0, kGamma) * 65535.0));
    }
    return t;
  }();
  return table;
}

// 16-bit linear light -> 8-bit display value.
const std::array<uint8_t, 65536>& EncodeTable() {
  static const std::array<uint8_t, 65536> table = [] {
    std::array<uint8_t, 65536> t{};
    for (int l = 0; l < 65536; ++l) {
      t[l] = static_cast<uint8_t>(std::lround(std::pow(l / 65535.0, 1.0 / kGamma) * 255.0));
    }
    return t;
  }();
  return table;
}

// Area-averaging taps from source size s to destination size n: destination
// pixel o covers source interval [o s / n, (o + 1) s / n).
std::vector<DisplayFilter::Tap> AreaTaps(int s, int n) {
  // Example with s = 3, n = 2: pixel 0 covers 0 to 3 in half-pixel units, so it takes source 0
  // with weight 43690 and source 1 with 21845; the missing 1 goes to the larger, making 43691.
  std::vector<DisplayFilter::Tap> taps(static_cast<size_t>(n));
  const int64_t span = s;  // every destination pixel covers s / n source pixels (units of 1/n)
  for (int o = 0; o < n; ++o) {
    const int64_t a = int64_t{o} * s, b = a + span;  // in units of 1/n source pixel
    DisplayFilter::Tap& t = taps[static_cast<size_t>(o)];
    t.first = static_cast<int>(a / n);
    // The interval's end is exclusive; without the - 1, an interval ending exactly on a pixel
    // border would gain a tap of zero weight.
    const int last = static_cast<int>((b - 1) / n);
    t.count = last - t.first + 1;
    t.weight.resize(static_cast<size_t>(t.count));
    uint32_t total = 0;
    size_t largest = 0;
    for (int i = 0; i < t.count; ++i) {
      const int64_t lo = std::max(a, int64_t{t.first + i} * n);
      const int64_t hi = std::min(b, int64_t{t.first + i + 1} * n);
      t.weight[static_cast<size_t>(i)] = static_cast<uint32_t>((hi - lo) * kOne / span);
      total += t.weight[static_cast<size_t>(i)];
      if (t.weight[static_cast<size_t>(i)] > t.weight[largest]) largest = static_cast<size_t>(i);
    }
    // The divisions round down, so total never exceeds kOne. Weights that add up to exactly 65536
    // keep a flat colour unchanged.
    t.weight[largest] += kOne - total;  // the rounding remainder
  }
  return taps;
}

// The lower bound also keeps zero out of the divisions by width and height.
bool ValidSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxFilterSize && height <= kMaxFilterSize;
}

// Reads one byte beyond the dot and masks it off, so the caller's row must have a byte to spare at
// its end.
uint32_t LoadDot(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v & 0x00FFFFFFu;
}

// One source dot per output dot. Four dots at a time are put together in
// registers and stored as 12 bytes without overlapping stores; the source row
// has a spare byte after it for the 4-byte reads.
void GatherDots(const uint8_t* src, const std::vector<int>& offset, int width, uint8_t* dst) {
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    const uint32_t a = LoadDot(src + offset[static_cast<size_t>(x)]);
    const uint32_t b = LoadDot(src + offset[static_cast<size_t>(x + 1)]);
    const uint32_t c = LoadDot(src + offset[static_cast<size_t>(x + 2)]);
    const uint32_t d = LoadDot(src + offset[static_cast<size_t>(x + 3)]);
    // Dots a and b fill bytes 0 to 5. Of c only the low two bytes fit into this word; its third
    // opens the next one, followed by d.
    const uint64_t low = a | (uint64_t{b} << 24) | (uint64_t{c} << 48);
    const uint32_t high = (c >> 16) | (d << 8);
    std::memcpy(dst + 3 * x, &low, 8);
    std::memcpy(dst + 3 * x + 8, &high, 4);
  }
  // The one to three dots left over are copied exactly, without touching bytes past the end of the
  // output row.
  for (; x < width; ++x) std::memcpy(dst + 3 * x, src + offset[static_cast<size_t>(x)], 3);
}

void ApplyRaw(const pc::Picture& picture, int width, int height, std::vector<uint8_t>& out) {
  std::vector<int> column_offset(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    // Rounds down to the nearest source column: at width 640, x = 5 gives column 2 and byte offset
    // 6.
    column_offset[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * kSourceWidth / width) * 3;
  }
  const size_t out_row = static_cast<size_t>(width) * 3;
  std::array<uint8_t, kRowBytes + 1> padded{};  // a spare byte for 4-byte reads
  int previous_line = -1;
  for (int y = 0; y < height; ++y) {
    const int line = static_cast<int>(int64_t{y} * kSourceLines / height);
    uint8_t* dst = out.data() + static_cast<size_t>(y) * out_row;
    // Source lines never go backwards as y grows, so a repeat always sits directly above. The
    // start value -1 keeps row 0 from looking for one.
    if (line == previous_line) {
      std::memcpy(dst, dst - out_row, out_row);
      continue;
    }
    std::memcpy(padded.data(), picture.rgb.data() + static_cast<size_t>(line) * kRowBytes,
                kRowBytes);
    GatherDots(padded.data(), column_offset, width, dst);
    previous_line = line;
  }
}

}  // namespace

// Averages each block of three lines in linear light and writes the result as nine rows, in the
// pattern edge, centre, edge for each line. The picture's last line forms a block of its own with
// three rows.
void DisplayFilter::BlendLines(const pc::Picture& picture) {
  const auto& linear = LinearTable();
  const auto& encode = EncodeTable();
  lines_.resize(static_cast<size_t>(kBlendRows) * kRowBytes + 1);  // a spare byte for 4-byte reads
  row_content_.resize(kBlendRows);
  std::array<uint8_t, kRowBytes> edge{}, centre{};
  for (int first = 0; first < kSourceLines; first += kLinesPerBlock) {
    const int count = std::min(kLinesPerBlock, kSourceLines - first);
    const uint8_t* src = picture.rgb.data() + static_cast<size_t>(first) * kRowBytes;
    for (int i = 0; i < kRowBytes; ++i) {
      // A whole block, or the single last line.
      const uint32_t mean = count == kLinesPerBlock
                                ? (uint32_t{linear[src[i]]} + linear[src[kRowBytes + i]] +
                                   linear[src[2 * kRowBytes + i]]) /
                                      3
                                : linear[src[i]];
      // The product needs 64 bits: 65535 * 61604 is close to the 32-bit limit, and the centre gain
      // below goes past it.
      edge[i] = encode[(uint64_t{mean} * kEdgeGain) >> 16];
      // A gain above 1 can leave the table: full light gives 65535 * 73400 >> 16 = 73398, hence
      // the clamp.
      centre[i] = encode[std::min<uint64_t>(65535, (uint64_t{mean} * kCentreGain) >> 16)];
    }
    for (int row = first * kRowsPerLine; row < (first + count) * kRowsPerLine; ++row) {
      const bool is_centre = row % kRowsPerLine == 1;
      std::memcpy(lines_.data() + static_cast<size_t>(row) * kRowBytes,
                  (is_centre ? centre : edge).data(), kRowBytes);
      // Rows with the same id hold the same bytes. The highest id is 2 * 133 + 1 = 267, well
      // inside the kBlendRows entries Resample indexes with it.
      row_content_[static_cast<size_t>(row)] = 2 * (first / kLinesPerBlock) + (is_centre ? 1 : 0);
    }
  }
}

// One output row from one source row (RGB, with a spare byte after it).
void DisplayFilter::ScaleRow(const uint8_t* src, int width, uint8_t* dst) const {
  // With one tap per column the weight is the full 65536, so plain copying gives the same result
  // as the sums below.
  if (columns_single_) {
    GatherDots(src, column_offset_, width, dst);
    return;
  }
  for (int x = 0; x < width; ++x) {
    const Tap& c = columns_[static_cast<size_t>(x)];
    for (int ch = 0; ch < 3; ++ch) {
      // Starting at one half makes the final shift round to nearest. The sum peaks at 255 * 65536
      // + 32768, so it fits 32 bits and the result stays within a byte.
      uint32_t sum = kOne / 2;
      for (int i = 0; i < c.count; ++i)
        sum += c.weight[static_cast<size_t>(i)] * src[3 * (c.first + i) + ch];
      dst[3 * x + ch] = static_cast<uint8_t>(sum >> 16);
    }
  }
}

void DisplayFilter::PrepareTaps(int width, int height) {
  if (columns_for_ != width) {
    columns_ = AreaTaps(kSourceWidth, width);
    columns_for_ = width;
    // True when the width is a multiple of 320, such as 640 or 960, as no output dot then
    // straddles two source columns.
    columns_single_ =
        std::all_of(columns_.begin(), columns_.end(), [](const Tap& t) { return t.count == 1; });
    column_offset_.resize(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x)
      column_offset_[static_cast<size_t>(x)] = 3 * columns_[static_cast<size_t>(x)].first;
  }
  if (rows_for_ != height) {
    rows_ = AreaTaps(kBlendRows, height);
    rows_for_ = height;
  }
}

void DisplayFilter::Resample(int width, int height, std::vector<uint8_t>& out) {
  PrepareTaps(width, height);
  row_sum_.resize(kRowBytes);
  // Output rows already made from one source row, by content (rows of equal
  // content share an id), so repeats are copies.
  made_from_.assign(kBlendRows, -1);
  std::array<uint8_t, kRowBytes + 1> mixed{};
  const size_t out_row = static_cast<size_t>(width) * 3;
  for (int y = 0; y < height; ++y) {
    const Tap& r = rows_[static_cast<size_t>(y)];
    uint8_t* dst = out.data() + static_cast<size_t>(y) * out_row;
    // A row lying inside a single blended row needs no mixing, and can be copied if a row of equal
    // content was already scaled in this call.
    if (r.count == 1) {
      int& made = made_from_[static_cast<size_t>(row_content_[static_cast<size_t>(r.first)])];
      if (made >= 0) {
        std::memcpy(dst, out.data() + static_cast<size_t>(made) * out_row, out_row);
      } else {
        ScaleRow(lines_.data() + static_cast<size_t>(r.first) * kRowBytes, width, dst);
        made = y;
      }
      continue;
    }
    // Mixing rows first means the horizontal pass runs once per output row. These sums work on
    // display values; linear light is used only in BlendLines.
    std::fill(row_sum_.begin(), row_sum_.end(), kOne / 2);
    for (int i = 0; i < r.count; ++i) {
      const uint8_t* line = lines_.data() + static_cast<size_t>(r.first + i) * kRowBytes;
      const uint32_t w = r.weight[static_cast<size_t>(i)];
      for (int b = 0; b < kRowBytes; ++b) row_sum_[static_cast<size_t>(b)] += w * line[b];
    }
    for (int b = 0; b < kRowBytes; ++b)
      mixed[static_cast<size_t>(b)] = static_cast<uint8_t>(row_sum_[static_cast<size_t>(b)] >> 16);
    ScaleRow(mixed.data(), width, dst);
  }
}

void DisplayFilter::Apply(const pc::Picture& picture, Look look, int width, int height,
                          std::vector<uint8_t>& out) {
  // A refused size leaves out empty, which is how a caller can tell.
  if (!ValidSize(width, height)) {
    out.clear();
    return;
  }
  out.resize(static_cast<size_t>(width) * height * 3);
  if (look == Look::kRaw) {
    ApplyRaw(picture, width, height, out);
    return;
  }
  BlendLines(picture);
  Resample(width, height, out);
}

// Uses a fresh filter, so the weights are worked out on each crt call; a DisplayFilter that is
// kept reuses them while the size stays the same.
void ApplyFilter(const pc::Picture& picture, Look look, int width, int height,
                 std::vector<uint8_t>& out) {
  DisplayFilter filter;
  filter.Apply(picture, look, width, height, out);
}

}  // namespace host
