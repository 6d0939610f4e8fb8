#include "host/run/display_filter.h"

#include <algorithm>
#include <array>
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
constexpr uint32_t kCentreGain = 73400;  // 1.12

// Gamma 2.2, as integers so that every build and every target gives the
// same bytes (a library's pow may differ in its last bit from another's).
// kLinear[v] = round(65535 (v / 255)^2.2).
constexpr std::array<uint16_t, 256> kLinear = {
    0,     0,     2,     4,     7,     11,    17,    24,    32,    42,    53,    65,    79,
    94,    111,   129,   148,   169,   192,   216,   242,   270,   299,   330,   362,   396,
    432,   469,   508,   549,   591,   635,   681,   729,   779,   830,   883,   938,   995,
    1053,  1113,  1175,  1239,  1305,  1373,  1443,  1514,  1587,  1663,  1740,  1819,  1900,
    1983,  2068,  2155,  2243,  2334,  2427,  2521,  2618,  2717,  2817,  2920,  3024,  3131,
    3240,  3350,  3463,  3578,  3694,  3813,  3934,  4057,  4182,  4309,  4438,  4570,  4703,
    4838,  4976,  5115,  5257,  5401,  5547,  5695,  5845,  5998,  6152,  6309,  6468,  6629,
    6792,  6957,  7124,  7294,  7466,  7640,  7816,  7994,  8175,  8358,  8543,  8730,  8919,
    9111,  9305,  9501,  9699,  9900,  10102, 10307, 10515, 10724, 10936, 11150, 11366, 11585,
    11806, 12029, 12254, 12482, 12712, 12944, 13179, 13416, 13655, 13896, 14140, 14386, 14635,
    14885, 15138, 15394, 15652, 15912, 16174, 16439, 16706, 16975, 17247, 17521, 17798, 18077,
    18358, 18642, 18928, 19216, 19507, 19800, 20095, 20393, 20694, 20996, 21301, 21609, 21919,
    22231, 22546, 22863, 23182, 23504, 23829, 24156, 24485, 24817, 25151, 25487, 25826, 26168,
    26512, 26858, 27207, 27558, 27912, 28268, 28627, 28988, 29351, 29717, 30086, 30457, 30830,
    31206, 31585, 31966, 32349, 32735, 33124, 33514, 33908, 34304, 34702, 35103, 35507, 35913,
    36321, 36732, 37146, 37562, 37981, 38402, 38825, 39252, 39680, 40112, 40546, 40982, 41421,
    41862, 42306, 42753, 43202, 43654, 44108, 44565, 45025, 45487, 45951, 46418, 46888, 47360,
    47835, 48313, 48793, 49275, 49761, 50249, 50739, 51232, 51728, 52226, 52727, 53230, 53736,
    54245, 54756, 55270, 55787, 56306, 56828, 57352, 57879, 58409, 58941, 59476, 60014, 60554,
    61097, 61642, 62190, 62741, 63295, 63851, 64410, 64971, 65535};
// kEncodeStep[v] = the least linear level l with round(255 (l / 65535)^(1 / 2.2)) > v,
// that is ceil(65535 ((v + 0.5) / 255)^2.2).
constexpr std::array<uint16_t, 255> kEncodeStep = {
    1,     1,     3,     6,     10,    15,    21,    29,    37,    48,    59,    72,    87,
    103,   120,   139,   159,   181,   205,   230,   256,   285,   314,   346,   379,   414,
    451,   489,   529,   570,   614,   659,   706,   754,   805,   857,   911,   966,   1024,
    1083,  1145,  1208,  1273,  1339,  1408,  1479,  1551,  1625,  1702,  1780,  1860,  1942,
    2026,  2111,  2199,  2289,  2381,  2474,  2570,  2667,  2767,  2869,  2972,  3078,  3186,
    3295,  3407,  3521,  3636,  3754,  3874,  3996,  4120,  4246,  4374,  4504,  4636,  4771,
    4907,  5046,  5187,  5329,  5474,  5621,  5770,  5922,  6075,  6231,  6388,  6548,  6710,
    6875,  7041,  7209,  7380,  7553,  7728,  7905,  8085,  8267,  8450,  8636,  8825,  9015,
    9208,  9403,  9600,  9800,  10001, 10205, 10411, 10620, 10830, 11043, 11258, 11476, 11696,
    11918, 12142, 12368, 12597, 12828, 13062, 13297, 13535, 13776, 14018, 14263, 14511, 14760,
    15012, 15266, 15523, 15782, 16043, 16307, 16573, 16841, 17111, 17384, 17660, 17937, 18218,
    18500, 18785, 19072, 19361, 19653, 19948, 20244, 20544, 20845, 21149, 21455, 21764, 22075,
    22389, 22704, 23023, 23344, 23667, 23992, 24320, 24651, 24984, 25319, 25657, 25997, 26340,
    26685, 27033, 27383, 27735, 28090, 28447, 28807, 29170, 29534, 29902, 30271, 30644, 31018,
    31396, 31775, 32158, 32542, 32929, 33319, 33711, 34106, 34503, 34903, 35305, 35710, 36117,
    36527, 36939, 37354, 37771, 38191, 38614, 39039, 39466, 39896, 40329, 40764, 41202, 41642,
    42085, 42530, 42978, 43428, 43881, 44337, 44795, 45256, 45719, 46185, 46653, 47124, 47598,
    48074, 48553, 49034, 49518, 50005, 50494, 50986, 51480, 51977, 52477, 52979, 53483, 53991,
    54501, 55013, 55529, 56047, 56567, 57090, 57616, 58144, 58675, 59209, 59745, 60284, 60826,
    61370, 61917, 62466, 63018, 63573, 64130, 64690, 65253};

// 16-bit linear light -> 8-bit display value.
const std::array<uint8_t, 65536>& EncodeTable() {
  static const std::array<uint8_t, 65536> table = [] {
    std::array<uint8_t, 65536> t{};
    size_t v = 0;
    for (size_t l = 0; l < t.size(); ++l) {
      while (v < kEncodeStep.size() && kEncodeStep[v] <= l) ++v;
      t[l] = static_cast<uint8_t>(v);
    }
    return t;
  }();
  return table;
}

// Area-averaging taps from source size s to destination size n: destination
// pixel o covers source interval [o s / n, (o + 1) s / n).
std::vector<DisplayFilter::Tap> AreaTaps(int s, int n) {
  std::vector<DisplayFilter::Tap> taps(static_cast<size_t>(n));
  const int64_t span = s;  // every destination pixel covers s / n source pixels (units of 1/n)
  for (int o = 0; o < n; ++o) {
    const int64_t a = int64_t{o} * s, b = a + span;  // in units of 1/n source pixel
    DisplayFilter::Tap& t = taps[static_cast<size_t>(o)];
    t.first = static_cast<int>(a / n);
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
    t.weight[largest] += kOne - total;  // the rounding remainder
  }
  return taps;
}

bool ValidSize(int width, int height) {
  return width >= 1 && height >= 1 && width <= kMaxFilterSize && height <= kMaxFilterSize;
}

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
    const uint64_t low = a | (uint64_t{b} << 24) | (uint64_t{c} << 48);
    const uint32_t high = (c >> 16) | (d << 8);
    std::memcpy(dst + 3 * x, &low, 8);
    std::memcpy(dst + 3 * x + 8, &high, 4);
  }
  for (; x < width; ++x) std::memcpy(dst + 3 * x, src + offset[static_cast<size_t>(x)], 3);
}

void ApplyRaw(const pc::Picture& picture, int width, int height, std::vector<uint8_t>& out) {
  std::vector<int> column_offset(static_cast<size_t>(width));
  for (int x = 0; x < width; ++x) {
    column_offset[static_cast<size_t>(x)] = static_cast<int>(int64_t{x} * kSourceWidth / width) * 3;
  }
  const size_t out_row = static_cast<size_t>(width) * 3;
  std::array<uint8_t, kRowBytes + 1> padded{};  // a spare byte for 4-byte reads
  int previous_line = -1;
  for (int y = 0; y < height; ++y) {
    const int line = static_cast<int>(int64_t{y} * kSourceLines / height);
    uint8_t* dst = out.data() + static_cast<size_t>(y) * out_row;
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

void DisplayFilter::BlendLines(const pc::Picture& picture) {
  const auto& linear = kLinear;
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
      edge[i] = encode[(uint64_t{mean} * kEdgeGain) >> 16];
      centre[i] = encode[std::min<uint64_t>(65535, (uint64_t{mean} * kCentreGain) >> 16)];
    }
    for (int row = first * kRowsPerLine; row < (first + count) * kRowsPerLine; ++row) {
      const bool is_centre = row % kRowsPerLine == 1;
      std::memcpy(lines_.data() + static_cast<size_t>(row) * kRowBytes,
                  (is_centre ? centre : edge).data(), kRowBytes);
      row_content_[static_cast<size_t>(row)] = 2 * (first / kLinesPerBlock) + (is_centre ? 1 : 0);
    }
  }
}

// One output row from one source row (RGB, with a spare byte after it).
void DisplayFilter::ScaleRow(const uint8_t* src, int width, uint8_t* dst) const {
  if (columns_single_) {
    GatherDots(src, column_offset_, width, dst);
    return;
  }
  for (int x = 0; x < width; ++x) {
    const Tap& c = columns_[static_cast<size_t>(x)];
    for (int ch = 0; ch < 3; ++ch) {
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

uint16_t LinearLight(uint8_t value) {
  return kLinear[value];
}

uint8_t DisplayValue(uint16_t light) {
  return EncodeTable()[light];
}

void ApplyFilter(const pc::Picture& picture, Look look, int width, int height,
                 std::vector<uint8_t>& out) {
  DisplayFilter filter;
  filter.Apply(picture, look, width, height, out);
}

}  // namespace host
