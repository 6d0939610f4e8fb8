#include "host/run/display_filter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
// Byte shuffles where the processor has them, chosen at run time (the
// program's baseline is SSE2); the same bytes either way.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__)) && !defined(__EMSCRIPTEN__)
#define Q2_FILTER_SHUFFLES 1
#include <immintrin.h>
#include <tmmintrin.h>
// And 512-bit registers with byte permutes over 128 bytes, chosen the same way.
#define Q2_WIDE_TARGET gnu::target("avx512f,avx512bw,avx512vbmi")
// GCC 12's 512-bit intrinsics start some results from an undefined register,
// which its own warning then reports: off for the code using them (clang,
// which builds the fuzz targets, neither warns nor knows the second group).
#if defined(__clang__)
#define Q2_WIDE_BEGIN
#define Q2_WIDE_END
#else
#define Q2_WIDE_BEGIN                                                                  \
  _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Wuninitialized\"") \
      _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")
#define Q2_WIDE_END _Pragma("GCC diagnostic pop")
#endif
#endif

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

// Per sum of the linear light of a block's three lines (a single line
// counts three times): the display value of its edge rows (low byte) and of
// its centre row (high byte) for the mean, sum / 3. Indexing by the sum
// saves each channel its division.
constexpr size_t kLightSums = 3 * 65535 + 1;

const std::vector<uint16_t>& BeamTable() {
  static const std::vector<uint16_t> table = [] {
    const auto& encode = EncodeTable();
    std::vector<uint16_t> t(kLightSums);
    for (size_t sum = 0; sum < t.size(); ++sum) {
      const uint64_t mean = sum / 3;
      const uint8_t edge = encode[(mean * kEdgeGain) >> 16];
      const uint8_t centre = encode[std::min<uint64_t>(65535, (mean * kCentreGain) >> 16)];
      t[sum] = static_cast<uint16_t>(edge | centre << 8);
    }
    return t;
  }();
  return table;
}

#if defined(Q2_FILTER_SHUFFLES)
// A table indexed by the sum of a block's light as one indexed by the mean:
// the sum 3 m gives what every sum from 3 m to 3 m + 2 gives.
std::vector<uint16_t> ByMean(const std::vector<uint16_t>& by_sum) {
  std::vector<uint16_t> t(65536);
  for (size_t m = 0; m < t.size(); ++m) t[m] = by_sum[3 * m];
  return t;
}

const std::vector<uint16_t>& BeamByMean() {
  static const std::vector<uint16_t> table = ByMean(BeamTable());
  return table;
}

#endif

// Blended rows: the edge row and the centre row of each block, each with
// spare bytes after it for 16-byte reads from any of its dots.
constexpr int kBlocks = (kSourceLines + kLinesPerBlock - 1) / kLinesPerBlock;
constexpr int kBlendedRows = 2 * kBlocks;
constexpr int kBlendedStride = kRowBytes + 16;

// The extended row: a source row, then (at kPairsAt) its neighbouring dots'
// mixes where the plan mixes them; spare bytes after each.
constexpr int kPairsAt = kBlendedStride;
constexpr int kExtendedRow = 2 * kBlendedStride;

// The blended row a row of the 320 x 1200 picture shows.
int BlendedRow(int row) {
  const int line = row / kRowsPerLine;
  return 2 * (line / kLinesPerBlock) + (row % kRowsPerLine == 1 ? 1 : 0);
}

struct Tap {
  int first;                     // first source index
  int count;                     // source indices covered
  std::vector<uint32_t> weight;  // per source index, summing to 1.0
};

// Area-averaging taps from source size s to destination size n: destination
// pixel o covers source interval [o s / n, (o + 1) s / n).
std::vector<Tap> AreaTaps(int s, int n) {
  std::vector<Tap> taps(static_cast<size_t>(n));
  const int64_t span = s;  // every destination pixel covers s / n source pixels (units of 1/n)
  for (int o = 0; o < n; ++o) {
    const int64_t a = int64_t{o} * s, b = a + span;  // in units of 1/n source pixel
    Tap& t = taps[static_cast<size_t>(o)];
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

static_assert(std::endian::native == std::endian::little,
              "dots are moved as the low bytes of words");

uint32_t Load32(const uint8_t* at) {
  uint32_t v;
  std::memcpy(&v, at, 4);
  return v;
}

void Store32(uint8_t* at, uint32_t v) {
  std::memcpy(at, &v, 4);
}

#if defined(__SSE2__)
// Sixteen bytes of one dot (the low three bytes of dot) repeated: five dots
// and the first byte of a sixth.
__m128i Repeated(uint32_t dot) {
  __m128i dots = _mm_cvtsi32_si128(static_cast<int32_t>(dot & 0x00FFFFFFu));
  dots = _mm_or_si128(dots, _mm_slli_si128(dots, 3));
  dots = _mm_or_si128(dots, _mm_slli_si128(dots, 6));
  return _mm_or_si128(dots, _mm_slli_si128(dots, 12));
}
#endif

// Output dot x repeats source dot `source`: the last run grows, or a new one
// starts.
void AddRepeat(FilterPlan& plan, int x, int source) {
  if (!plan.runs.empty()) {
    FilterPlan::Run& last = plan.runs.back();
    if (last.source == 3 * source && last.out + 3 * last.count == 3 * x) {
      ++last.count;
      return;
    }
  }
  plan.runs.push_back({3 * source, 3 * x, 1});
}

// Stores of 16 bytes, one every 15 bytes (five dots) from the run's start.
constexpr int kRunStore = 16;
constexpr int kRunStoreStep = 15;

void CountWideRuns(FilterPlan& plan) {
  const int row_bytes = 3 * plan.width;
  plan.wide_runs = 0;
  for (const FilterPlan::Run& run : plan.runs) {
    const int last_store = run.out + kRunStoreStep * ((3 * run.count - 1) / kRunStoreStep);
    if (last_store + kRunStore > row_bytes) break;
    ++plan.wide_runs;
  }
}

void AddPairWeights(FilterPlan& plan) {
  plan.pair_weights.clear();
  plan.pair_halves.clear();
  if (plan.mixes.empty()) return;
  int previous = -1;
  for (const FilterPlan::Mix& mix : plan.mixes) {
    if (mix.count != 2 || mix.first <= previous) return;
    previous = mix.first;
  }
  plan.pair_weights.assign(kRowBytes, 0);
  plan.pair_halves.assign(kRowBytes, -32768);
  for (const FilterPlan::Mix& mix : plan.mixes) {
    const int32_t w = plan.column_weights[static_cast<size_t>(mix.weight_at)];
    for (int c = 0; c < 3; ++c) {
      plan.pair_weights[static_cast<size_t>(mix.first + c)] =
          static_cast<int32_t>(static_cast<uint16_t>(w - 32768) | uint32_t{16384} << 16);
      plan.pair_halves[static_cast<size_t>(mix.first + c)] = static_cast<int16_t>(w - 32768);
    }
  }
}

// Short runs (under four dots on average) cost less gathered dot by dot,
// when every output dot is one dot of the extended row.
void AddGather(FilterPlan& plan) {
  plan.gather.clear();
  if (!plan.mixes.empty() && plan.pair_weights.empty()) return;
  if (4 * (plan.runs.size() + plan.mixes.size()) <= static_cast<size_t>(plan.width)) return;
  plan.gather.resize(static_cast<size_t>(plan.width));
  for (const FilterPlan::Run& run : plan.runs)
    for (int i = 0; i < run.count; ++i)
      plan.gather[static_cast<size_t>(run.out / 3 + i)] = run.source;
  for (const FilterPlan::Mix& mix : plan.mixes)
    plan.gather[static_cast<size_t>(mix.out / 3)] = kPairsAt + mix.first;
}

// Shuffle chunks, when every output dot is one dot of the source row or of
// its mixed pairs and every 16 output bytes fit one window of each.
// Per output dot, its byte offset in the source row, or in the pairs plus kPairsAt.
std::vector<int> DotSources(const FilterPlan& plan) {
  std::vector<int> from(static_cast<size_t>(plan.width));
  for (const FilterPlan::Run& run : plan.runs)
    for (int i = 0; i < run.count; ++i) from[static_cast<size_t>(run.out / 3 + i)] = run.source;
  for (const FilterPlan::Mix& mix : plan.mixes)
    from[static_cast<size_t>(mix.out / 3)] = kPairsAt + mix.first;
  return from;
}

// Where output byte b of a row is read: an offset in the source row (kind
// 0) or in its mixed pairs (kind 1).
struct ByteSource {
  int kind, at;
};
ByteSource SourceOfByte(const std::vector<int>& from, int b) {
  const int at = from[static_cast<size_t>(b / 3)] + b % 3;
  return at < kPairsAt ? ByteSource{0, at} : ByteSource{1, at - kPairsAt};
}

// The window of each kind the size output bytes from out read: from the
// least offset they read (a kind they do not read, from the row's start);
// false where those of one kind span size bytes or more.
bool ChunkWindows(const std::vector<int>& from, int out, int size, int (&window)[2]) {
  int first[2] = {kRowBytes, kRowBytes}, last[2] = {-1, -1};
  for (int b = out; b < out + size; ++b) {
    const ByteSource s = SourceOfByte(from, b);
    first[s.kind] = std::min(first[s.kind], s.at);
    last[s.kind] = std::max(last[s.kind], s.at);
  }
  for (int kind = 0; kind < 2; ++kind) {
    if (last[kind] - first[kind] >= size) return false;
    window[kind] = last[kind] < 0 ? 0 : first[kind];
  }
  return true;
}

// The same as chunks for 64 bytes at a time, each picked from a 64-byte
// window of the source row and one of its pairs (indices 64 and up). A window
// starts early enough to end within its row's spare bytes.
void AddWideChunks(FilterPlan& plan) {
  plan.wide_chunks.clear();
  plan.wide_shuffles.clear();
  constexpr int kWide = 64, kLastWindow = kRowBytes + 16 - kWide;
  const int row_bytes = 3 * plan.width;
  if (plan.chunks.empty() || row_bytes < kWide) return;
  const std::vector<int> from = DotSources(plan);
  for (int out = 0;; out += kWide) {
    out = std::min(out, row_bytes - kWide);
    int window[2];
    if (!ChunkWindows(from, out, kWide, window)) {
      plan.wide_chunks.clear();
      plan.wide_shuffles.clear();
      return;
    }
    for (int& w : window) w = std::min(w, kLastWindow);
    plan.wide_chunks.push_back({out, window[0], window[1]});
    for (int b = out; b < out + kWide; ++b) {
      const ByteSource s = SourceOfByte(from, b);
      plan.wide_shuffles.push_back(static_cast<uint8_t>(s.kind * kWide + s.at - window[s.kind]));
    }
    if (out + kWide == row_bytes) return;
  }
}

void AddChunks(FilterPlan& plan) {
  plan.chunks.clear();
  plan.chunk_shuffles.clear();
  const int row_bytes = 3 * plan.width;
  if (row_bytes < 16 || (!plan.mixes.empty() && plan.pair_weights.empty())) return;
  const std::vector<int> from = DotSources(plan);
  const size_t windows = plan.mixes.empty() ? 1 : 2;
  for (int out = 0;; out += 16) {
    out = std::min(out, row_bytes - 16);
    int window[2];
    if (!ChunkWindows(from, out, 16, window)) {
      plan.chunks.clear();
      plan.chunk_shuffles.clear();
      return;
    }
    plan.chunks.push_back({out, window[0], window[1]});
    const size_t at = plan.chunk_shuffles.size();
    plan.chunk_shuffles.resize(at + 16 * windows, 0x80);
    for (int b = out; b < out + 16; ++b) {
      const ByteSource s = SourceOfByte(from, b);
      plan.chunk_shuffles[at + 16 * static_cast<size_t>(s.kind) + static_cast<size_t>(b - out)] =
          static_cast<uint8_t>(s.at - window[s.kind]);
    }
    if (out + 16 == row_bytes) return;
  }
}

// Output rows whose taps are the same, up to order, are equal: one job each.
void AddRowJobs(FilterPlan& plan, const std::vector<std::vector<FilterPlan::RowTap>>& rows) {
  std::map<std::vector<std::pair<int, uint32_t>>, size_t> job_of;
  std::vector<std::vector<int>> members;
  for (size_t y = 0; y < rows.size(); ++y) {
    std::vector<std::pair<int, uint32_t>> key;
    for (const FilterPlan::RowTap& t : rows[y]) key.emplace_back(t.row, t.weight);
    std::sort(key.begin(), key.end());
    const auto [at, added] = job_of.try_emplace(key, members.size());
    if (added) {
      plan.jobs.push_back(
          {static_cast<int>(plan.row_taps.size()), static_cast<int>(key.size()), 0, 0});
      for (const auto& [row, weight] : key) plan.row_taps.push_back({row, weight});
      members.emplace_back();
    }
    members[at->second].push_back(static_cast<int>(y));
  }
  for (size_t j = 0; j < members.size(); ++j) {
    plan.jobs[j].row_at = static_cast<int>(plan.out_rows.size());
    plan.jobs[j].row_count = static_cast<int>(members[j].size());
    plan.out_rows.insert(plan.out_rows.end(), members[j].begin(), members[j].end());
  }
}

#if defined(__SSE2__)
// Every dot of a row mixed with the next by its pair weight, sixteen bytes at
// a time: w a + (1 - w) b = b + w (a - b), where w (a - b) is summed as
// (w - 0.5) (a - b) + 0.25 (2 (a - b)) in 32 bits (both weights fit signed
// 16 bits), plus 0.5 and floored, as the plain sum rounds. src has four
// spare bytes after its row; out takes kRowBytes bytes.
void MixPairs(const uint8_t* src, const int32_t* weights, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi32(32768);
  const auto load = [](const void* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const auto mix = [&](__m128i a, __m128i b, const int32_t* w) {
    const __m128i d = _mm_sub_epi16(a, b), d2 = _mm_add_epi16(d, d);
    const __m128i low =
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(d, d2), load(w)), half), 16);
    const __m128i high = _mm_srai_epi32(
        _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(d, d2), load(w + 4)), half), 16);
    return _mm_add_epi16(b, _mm_packs_epi32(low, high));
  };
  static_assert(kRowBytes % 16 == 0);
  for (int i = 0; i < kRowBytes; i += 16) {
    const __m128i a = load(src + i), b = load(src + i + 3);
    const __m128i low = mix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero), weights + i);
    const __m128i high =
        mix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero), weights + i + 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
}
#endif

// A two-dot mix. Red and blue go side by side in one 64-bit sum: neither
// lane's sum reaches 2^24, so neither carries into the other.
void MixTwo(const uint8_t* from, const uint16_t* w, uint8_t* at) {
  const uint32_t a = Load32(from), b = Load32(from + 3);
  const auto red_blue = [](uint32_t dot) {
    return uint64_t{dot & 0xFFu} | uint64_t{(dot >> 16) & 0xFFu} << 32;
  };
  const uint64_t rb = uint64_t{w[0]} * red_blue(a) + uint64_t{w[1]} * red_blue(b) +
                      (uint64_t{kOne / 2} << 32 | kOne / 2);
  const uint32_t g =
      uint32_t{w[0]} * ((a >> 8) & 0xFFu) + uint32_t{w[1]} * ((b >> 8) & 0xFFu) + kOne / 2;
  at[0] = static_cast<uint8_t>(rb >> 16);
  at[1] = static_cast<uint8_t>(g >> 16);
  at[2] = static_cast<uint8_t>(rb >> 48);
}

// Each output dot from its offset in the extended row, four at a time put
// together in registers and stored as 12 bytes without overlapping stores.
void GatherDots(const uint8_t* row, const std::vector<int>& offset, uint8_t* dst) {
  const size_t width = offset.size();
  size_t x = 0;
  for (; x + 4 <= width; x += 4) {
    const uint32_t a = Load32(row + offset[x]) & 0x00FFFFFFu;
    const uint32_t b = Load32(row + offset[x + 1]) & 0x00FFFFFFu;
    const uint32_t c = Load32(row + offset[x + 2]) & 0x00FFFFFFu;
    const uint32_t d = Load32(row + offset[x + 3]);
    const uint64_t low = a | (uint64_t{b} << 24) | (uint64_t{c} << 48);
    const uint32_t high = (c >> 16) | (d << 8);
    std::memcpy(dst + 3 * x, &low, 8);
    std::memcpy(dst + 3 * x + 8, &high, 4);
  }
  for (; x < width; ++x) std::memcpy(dst + 3 * x, row + offset[x], 3);
}

// Repeated source dots as runs of 16-byte stores.
void StoreRuns(const FilterPlan& plan, const uint8_t* src, uint8_t* dst) {
  const FilterPlan::Run* run = plan.runs.data();
  for (const FilterPlan::Run* end = run + plan.wide_runs; run != end; ++run) {
    const int source = run->source, out = run->out, bytes = 3 * run->count;
    // Every store starts on a dot.
#if defined(__SSE2__)
    const __m128i dots = Repeated(Load32(src + source));
    for (int b = 0; b < bytes; b += kRunStoreStep)
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + out + b), dots);
#else
    const uint32_t dot = Load32(src + source) & 0x00FFFFFFu;
    const uint64_t low = uint64_t{dot} * 0x0001000001000001u;  // three copies, apart
    const uint64_t high = low << 8 | dot >> 16;
    for (int b = 0; b < bytes; b += kRunStoreStep) {
      std::memcpy(dst + out + b, &low, 8);
      std::memcpy(dst + out + b + 8, &high, 8);
    }
#endif
  }
  for (const FilterPlan::Run* end = plan.runs.data() + plan.runs.size(); run != end; ++run) {
    const uint8_t* dot = src + run->source;
    uint8_t* at = dst + run->out;
    for (int i = 0; i < run->count; ++i, at += 3) {
      at[0] = dot[0];
      at[1] = dot[1];
      at[2] = dot[2];
    }
  }
}

// One output row from the extended row, whose source row has spare bytes
// after it. Stores through byte pointers may alias anything, so what a run or
// mix says is read into locals first.
void ScaleRow(const FilterPlan& plan, uint8_t* row, uint8_t* dst) {
  uint8_t* pairs = row + kPairsAt;
  const uint16_t* weights = plan.column_weights.data();
  if (!plan.pair_weights.empty()) {
#if defined(__SSE2__)
    MixPairs(row, plan.pair_weights.data(), pairs);
#else
    for (const FilterPlan::Mix mix : plan.mixes)
      MixTwo(row + mix.first, weights + mix.weight_at, pairs + mix.first);
#endif
  }
  if (!plan.gather.empty()) {
    GatherDots(row, plan.gather, dst);
    return;
  }
  StoreRuns(plan, row, dst);
  if (!plan.pair_weights.empty()) {
    for (const FilterPlan::Mix mix : plan.mixes) std::memcpy(dst + mix.out, pairs + mix.first, 3);
    return;
  }
  for (const FilterPlan::Mix mix : plan.mixes) {
    const uint8_t* from = row + mix.first;
    const uint16_t* w = weights + mix.weight_at;
    uint8_t* at = dst + mix.out;
    if (mix.count == 2) {
      MixTwo(from, w, at);
      continue;
    }
    uint32_t r = kOne / 2, g = kOne / 2, b = kOne / 2;
    for (int i = 0; i < mix.count; ++i) {
      r += uint32_t{w[i]} * from[3 * i];
      g += uint32_t{w[i]} * from[3 * i + 1];
      b += uint32_t{w[i]} * from[3 * i + 2];
    }
    at[0] = static_cast<uint8_t>(r >> 16);
    at[1] = static_cast<uint8_t>(g >> 16);
    at[2] = static_cast<uint8_t>(b >> 16);
  }
}

#if defined(Q2_FILTER_SHUFFLES)
bool HaveShuffles() {
  static const bool have = __builtin_cpu_supports("ssse3");
  return have;
}

// One output row by the plan's chunks: source (and pairs) windows with
// spare bytes after them for 16-byte reads.
template <bool kPairs>
[[gnu::target("ssse3")]] void ShuffleRow(const FilterPlan& plan, const uint8_t* source,
                                         const uint8_t* pairs, uint8_t* dst) {
  const auto load = [](const void* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  const uint8_t* shuffle = plan.chunk_shuffles.data();
  for (const FilterPlan::Chunk& chunk : plan.chunks) {
    __m128i bytes = _mm_shuffle_epi8(load(source + chunk.source), load(shuffle));
    shuffle += 16;
    if constexpr (kPairs) {
      bytes = _mm_or_si128(bytes, _mm_shuffle_epi8(load(pairs + chunk.pairs), load(shuffle)));
      shuffle += 16;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + chunk.out), bytes);
  }
}
#endif

#if defined(Q2_FILTER_SHUFFLES)
Q2_WIDE_BEGIN
[[Q2_WIDE_TARGET]] inline __m512i MixTwoRowsStep(__m512i x, __m512i y, __m512i w) {
  const __m512i d = _mm512_sub_epi16(y, x);
  const __m512i low = _mm512_mullo_epi16(d, w), high = _mm512_mulhi_epi16(d, w);
  return _mm512_add_epi16(x, _mm512_add_epi16(high, _mm512_srli_epi16(low, 15)));
}

[[Q2_WIDE_TARGET]] inline __m512i MixThreeRowsStep(__m512i x, __m512i y, __m512i z, __m512i w) {
  const __m512i half = _mm512_set1_epi32(32768);
  const __m512i dy = _mm512_sub_epi16(y, x), dz = _mm512_sub_epi16(z, x);
  const __m512i low = _mm512_srai_epi32(
      _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpacklo_epi16(dy, dz), w), half), 16);
  const __m512i high = _mm512_srai_epi32(
      _mm512_add_epi32(_mm512_madd_epi16(_mm512_unpackhi_epi16(dy, dz), w), half), 16);
  return _mm512_add_epi16(x, _mm512_packs_epi32(low, high));
}

// MixRowsSse2's loops 64 bytes at a time: every step stays within its 16-byte
// lane, so the same integers come out.
[[Q2_WIDE_TARGET]] void MixRowsWide(const uint8_t* const* rows, int count, const int16_t* weights,
                                    uint8_t* out) {
  static_assert(kRowBytes % 64 == 0);
  const __m512i zero = _mm512_setzero_si512();
  if (count == 2) {
    const __m512i w = _mm512_set1_epi16(weights[0]);
    for (int b = 0; b < kRowBytes; b += 64) {
      const __m512i x = _mm512_loadu_si512(rows[0] + b), y = _mm512_loadu_si512(rows[1] + b);
      const __m512i low =
          MixTwoRowsStep(_mm512_unpacklo_epi8(x, zero), _mm512_unpacklo_epi8(y, zero), w);
      const __m512i high =
          MixTwoRowsStep(_mm512_unpackhi_epi8(x, zero), _mm512_unpackhi_epi8(y, zero), w);
      _mm512_storeu_si512(out + b, _mm512_packus_epi16(low, high));
    }
    return;
  }
  const __m512i w = _mm512_set1_epi32(static_cast<int32_t>(
      static_cast<uint16_t>(weights[0]) | static_cast<uint32_t>(weights[1]) << 16));
  for (int b = 0; b < kRowBytes; b += 64) {
    const __m512i x = _mm512_loadu_si512(rows[0] + b), y = _mm512_loadu_si512(rows[1] + b),
                  z = _mm512_loadu_si512(rows[2] + b);
    const __m512i low =
        MixThreeRowsStep(_mm512_unpacklo_epi8(x, zero), _mm512_unpacklo_epi8(y, zero),
                         _mm512_unpacklo_epi8(z, zero), w);
    const __m512i high =
        MixThreeRowsStep(_mm512_unpackhi_epi8(x, zero), _mm512_unpackhi_epi8(y, zero),
                         _mm512_unpackhi_epi8(z, zero), w);
    _mm512_storeu_si512(out + b, _mm512_packus_epi16(low, high));
  }
}
Q2_WIDE_END
#endif

#if defined(__SSE2__)
// MixRows for two or three rows, sixteen bytes at a time in 16-bit lanes:
// with the weights summing to 1.0, sum w_i x_i = x_base + sum w_i (x_i -
// x_base) for any base row, and taking the heaviest as base leaves weights
// that fit signed 16 bits, except for two halves (false: the plain loops do
// those). The rounded sum keeps floor((... + 0.5) / 1.0) exactly.
bool MixRowsSse2(const uint8_t* blended, const FilterPlan::RowTap* taps, int count, bool wide,
                 uint8_t* out) {
  if (count > 3) return false;
  int base = 0;
  for (int i = 1; i < count; ++i)
    if (taps[i].weight > taps[base].weight) base = i;
  const uint8_t* rows[3];
  int16_t weights[2] = {0, 0};
  rows[0] = blended + static_cast<size_t>(taps[base].row) * kBlendedStride;
  for (int i = 0, k = 0; i < count; ++i) {
    if (i == base) continue;
    if (taps[i].weight >= 32768) return false;
    rows[1 + k] = blended + static_cast<size_t>(taps[i].row) * kBlendedStride;
    weights[k++] = static_cast<int16_t>(taps[i].weight);
  }
#if defined(Q2_FILTER_SHUFFLES)
  if (wide) {
    MixRowsWide(rows, count, weights, out);
    return true;
  }
#else
  static_cast<void>(wide);
#endif
  const __m128i zero = _mm_setzero_si128();
  const auto load = [](const uint8_t* at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  };
  static_assert(kRowBytes % 16 == 0);
  if (count == 2) {
    // floor((w d + 0.5) / 1.0) from the 16-bit halves of w d: the high half
    // plus the carry of adding 0.5 to the low half.
    const __m128i w = _mm_set1_epi16(weights[0]);
    const auto step = [w](__m128i x, __m128i y) {
      const __m128i d = _mm_sub_epi16(y, x);
      const __m128i low = _mm_mullo_epi16(d, w), high = _mm_mulhi_epi16(d, w);
      return _mm_add_epi16(x, _mm_add_epi16(high, _mm_srli_epi16(low, 15)));
    };
    for (int b = 0; b < kRowBytes; b += 16) {
      const __m128i x = load(rows[0] + b), y = load(rows[1] + b);
      const __m128i low = step(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
      const __m128i high = step(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b), _mm_packus_epi16(low, high));
    }
    return true;
  }
  // Pairs of differences times pairs of weights, summed in 32 bits.
  const __m128i w = _mm_set1_epi32(static_cast<int32_t>(static_cast<uint16_t>(weights[0]) |
                                                        static_cast<uint32_t>(weights[1]) << 16));
  const __m128i half = _mm_set1_epi32(32768);
  const auto step = [w, half](__m128i x, __m128i y, __m128i z) {
    const __m128i dy = _mm_sub_epi16(y, x), dz = _mm_sub_epi16(z, x);
    const __m128i low =
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(dy, dz), w), half), 16);
    const __m128i high =
        _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(dy, dz), w), half), 16);
    return _mm_add_epi16(x, _mm_packs_epi32(low, high));
  };
  for (int b = 0; b < kRowBytes; b += 16) {
    const __m128i x = load(rows[0] + b), y = load(rows[1] + b), z = load(rows[2] + b);
    const __m128i low =
        step(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero), _mm_unpacklo_epi8(z, zero));
    const __m128i high =
        step(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero), _mm_unpackhi_epi8(z, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b), _mm_packus_epi16(low, high));
  }
  return true;
}
#endif

// A source row mixed from count (two or more) blended rows, each weight
// below 1.0. Two or three rows (the usual cases) in one pass.
void MixRows(const uint8_t* blended, const FilterPlan::RowTap* taps, int count, bool wide,
             uint32_t* sum, uint8_t* out) {
#if defined(__SSE2__)
  if (MixRowsSse2(blended, taps, count, wide, out)) return;
#else
  static_cast<void>(wide);
#endif
  const uint8_t* first = blended + static_cast<size_t>(taps[0].row) * kBlendedStride;
  const uint8_t* second = blended + static_cast<size_t>(taps[1].row) * kBlendedStride;
  const uint16_t w0 = static_cast<uint16_t>(taps[0].weight);
  const uint16_t w1 = static_cast<uint16_t>(taps[1].weight);
  if (count == 2) {
    for (int b = 0; b < kRowBytes; ++b) {
      out[b] = static_cast<uint8_t>(
          (uint32_t{w0} * first[b] + uint32_t{w1} * second[b] + kOne / 2) >> 16);
    }
    return;
  }
  const uint8_t* third = blended + static_cast<size_t>(taps[2].row) * kBlendedStride;
  const uint16_t w2 = static_cast<uint16_t>(taps[2].weight);
  if (count == 3) {
    for (int b = 0; b < kRowBytes; ++b) {
      out[b] = static_cast<uint8_t>((uint32_t{w0} * first[b] + uint32_t{w1} * second[b] +
                                     uint32_t{w2} * third[b] + kOne / 2) >>
                                    16);
    }
    return;
  }
  for (int b = 0; b < kRowBytes; ++b)
    sum[b] =
        uint32_t{w0} * first[b] + uint32_t{w1} * second[b] + uint32_t{w2} * third[b] + kOne / 2;
  for (int i = 3; i < count; ++i) {
    const uint8_t* line = blended + static_cast<size_t>(taps[i].row) * kBlendedStride;
    const uint16_t w = static_cast<uint16_t>(taps[i].weight);
    for (int b = 0; b < kRowBytes; ++b) sum[b] += uint32_t{w} * line[b];
  }
  for (int b = 0; b < kRowBytes; ++b) out[b] = static_cast<uint8_t>(sum[b] >> 16);
}

// A dot column of a block equal, in every line, to the one left of it. With
// three lines, the 4-byte reads end at most at the first byte of the line
// after the block; the single last line is read by the byte.
template <int kLines>
bool SameAsLeft(const uint8_t* at) {
  if constexpr (kLines == 1) {
    return at[0] == at[-3] && at[1] == at[-2] && at[2] == at[-1];
  } else {
    uint32_t differ = 0;
    for (int line = 0; line < kLines; ++line) {
      const uint8_t* dot = at + line * kRowBytes;
      differ |= Load32(dot) ^ Load32(dot - 3);
    }
    return (differ & 0x00FFFFFFu) == 0;
  }
}

// One dot's edge and centre values from the kLines lines of its block, as
// the low three bytes of each. Inlined into the row loop, so that the dots'
// table reads overlap instead of waiting on each other through memory.
struct BlendedDot {
  uint32_t edge, centre;
};

template <int kLines>
[[gnu::always_inline]] inline BlendedDot BlendDot(const uint8_t* src, const uint16_t* beam) {
  uint32_t pair[3];
  for (int c = 0; c < 3; ++c) {
    uint32_t sum = kLinear[src[c]];
    if constexpr (kLines == 3) {
      sum += kLinear[src[kRowBytes + c]] + kLinear[src[2 * kRowBytes + c]];
    } else {
      sum *= 3;
    }
    pair[c] = beam[sum];
  }
  return {(pair[0] & 0xFFu) | (pair[1] & 0xFFu) << 8 | (pair[2] & 0xFFu) << 16,
          pair[0] >> 8 | (pair[1] & 0xFF00u) | (pair[2] & 0xFF00u) << 8};
}

// The same from the mean light of each channel (the block's means, at the
// dot's bytes) and a table indexed by it.
[[gnu::always_inline, maybe_unused]] inline BlendedDot BlendDotFromMeans(const uint16_t* mean,
                                                                         const uint16_t* beam) {
  const uint32_t r = beam[mean[0]], g = beam[mean[1]], b = beam[mean[2]];
  return {(r & 0xFFu) | (g & 0xFFu) << 8 | (b & 0xFFu) << 16,
          r >> 8 | (g & 0xFF00u) | (b & 0xFF00u) << 8};
}

// The edge and centre rows of one block of kLines scan lines. Dots equal to
// their left neighbour in every line (most of a picture: wide pixels, flat
// areas) take its values. Each dot is stored as four bytes: the fourth is the
// next dot's, written next (or a spare byte).
// With means (kMeans), the beam table is indexed by the mean light, not the
// sum. Without kCentre (where the plan's block mix makes both rows alike),
// only the edge row is stored.
template <int kLines, bool kMeans = false, bool kCentre = true>
void BlendBlock(const uint8_t* src, const uint16_t* means, const uint16_t* beam, uint8_t* edge,
                uint8_t* centre) {
  const auto blend = [=](int at) {
    if constexpr (kMeans) {
      return BlendDotFromMeans(means + at, beam);
    } else {
      return BlendDot<kLines>(src + at, beam);
    }
  };
  const auto store = [=](int at, const BlendedDot& dot) {
    Store32(edge + at, dot.edge);
    if constexpr (kCentre) Store32(centre + at, dot.centre);
  };
  BlendedDot dot = blend(0);
  store(0, dot);
  int at = 3;
#if defined(__SSE2__)
  if constexpr (kLines == 3) {
    // Five dots at a time, their bytes compared with the dots' left of them
    // in all three lines (the reads end in the line after the block at most);
    // five dots alike are stored at once.
    for (; at + 15 <= kRowBytes; at += 15) {
      __m128i equal = _mm_set1_epi8(-1);
      for (int line = 0; line < 3; ++line) {
        const uint8_t* from = src + line * kRowBytes + at;
        equal = _mm_and_si128(
            equal, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i*>(from - 3))));
      }
      const unsigned same = static_cast<unsigned>(_mm_movemask_epi8(equal));
      if ((same & 0x7FFFu) == 0x7FFFu) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(edge + at), Repeated(dot.edge));
        if constexpr (kCentre)
          _mm_storeu_si128(reinterpret_cast<__m128i*>(centre + at), Repeated(dot.centre));
        continue;
      }
      for (int j = 0; j < 15; j += 3) {
        if (((same >> j) & 7u) != 7u) dot = blend(at + j);
        store(at + j, dot);
      }
    }
  }
#endif
  for (; at < kRowBytes; at += 3) {
    if (!SameAsLeft<kLines>(src + at)) dot = blend(at);
    store(at, dot);
  }
}

#if defined(Q2_FILTER_SHUFFLES)
Q2_WIDE_BEGIN
// The mean light of a block's three lines, floor((L(a) + L(b) + L(c)) / 3),
// in 16 bits: with L(v) = 3 q(v) + r(v), it is q(a) + q(b) + q(c) +
// floor((r(a) + r(b) + r(c)) / 3). q's two bytes and r are byte tables,
// looked up 64 bytes at a time by permutes over two 64-byte halves of each
// table half.
struct LightThirds {
  std::array<uint8_t, 256> low{}, high{}, rest{};
};
constexpr LightThirds kLightThirds = [] {
  LightThirds t;
  for (size_t v = 0; v < 256; ++v) {
    const int third = kLinear[v] / 3;
    t.low[v] = static_cast<uint8_t>(third & 0xFF);
    t.high[v] = static_cast<uint8_t>(third >> 8);
    t.rest[v] = static_cast<uint8_t>(kLinear[v] % 3);
  }
  return t;
}();

// Buckets 16..255 of size means; false where one falls or rises more often
// than there are steps.
bool FillStairs(const std::vector<uint8_t>& by_mean, size_t size, std::array<uint8_t, 256>& base,
                std::initializer_list<std::array<uint8_t, 256>*> steps) {
  for (size_t k = 16; k < 256; ++k) {
    const size_t start = k * size;
    std::vector<uint8_t> rises;
    for (size_t l = 1; l < size; ++l) {
      if (by_mean[start + l] < by_mean[start + l - 1]) return false;
      rises.insert(rises.end(), by_mean[start + l] - by_mean[start + l - 1],
                   static_cast<uint8_t>(l));
    }
    if (rises.size() > steps.size()) return false;
    const size_t unused = steps.size() - rises.size();
    base[k] = static_cast<uint8_t>(by_mean[start] - unused);
    size_t i = 0;
    for (std::array<uint8_t, 256>* step : steps) {
      (*step)[k] = i < unused ? 0 : rises[i - unused];
      ++i;
    }
  }
  return true;
}

// The plan's block mix (by sum) as MeanSteps; false where it is no staircase
// of that shape.
bool MakeMeanSteps(const std::vector<uint16_t>& block_mix, FilterPlan::MeanSteps& steps) {
  std::vector<uint8_t> by_mean(65536);
  for (size_t m = 0; m < by_mean.size(); ++m) by_mean[m] = static_cast<uint8_t>(block_mix[3 * m]);
  std::copy_n(by_mean.begin(), 256, steps.dark.begin());
  return FillStairs(by_mean, 16, steps.mid_base, {&steps.mid_step}) &&
         FillStairs(by_mean, 256, steps.high_base, {&steps.high_first, &steps.high_second});
}

bool HaveWideLookups() {
  static const bool have = __builtin_cpu_supports("avx512f") &&
                           __builtin_cpu_supports("avx512bw") &&
                           __builtin_cpu_supports("avx512vbmi");
  return have;
}

struct WideTable {
  __m512i quarter[4];
};

[[Q2_WIDE_TARGET]] inline WideTable LoadWideTable(const std::array<uint8_t, 256>& t) {
  WideTable w;
  for (int i = 0; i < 4; ++i) w.quarter[i] = _mm512_loadu_si512(t.data() + 64 * i);
  return w;
}

[[Q2_WIDE_TARGET]] inline __m512i LookUp(const WideTable& t, __m512i index) {
  const __m512i low = _mm512_permutex2var_epi8(t.quarter[0], index, t.quarter[1]);
  const __m512i high = _mm512_permutex2var_epi8(t.quarter[2], index, t.quarter[3]);
  return _mm512_mask_blend_epi8(_mm512_movepi8_mask(index), low, high);
}

// MixPairs 32 bytes at a time in 16-bit lanes, from the pair weights' low
// halves v = w - 0.5 (-0.5 where a byte starts no mix, as 0 weighs it in the
// 16-bit pairs): w d + 0.5 = v d + 0.5 d + 0.5, whose floor / 1.0 is the
// high half of v d, plus floor(d / 2), plus the carry of the low half with
// 0.5 (one where d is odd, else the low half's top bit).
[[Q2_WIDE_TARGET]] void MixPairsWide(const uint8_t* src, const int16_t* weights, uint8_t* out) {
  const __m512i one = _mm512_set1_epi16(1);
  for (int i = 0; i < kRowBytes; i += 32) {
    const __m512i a =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i)));
    const __m512i b =
        _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + i + 3)));
    const __m512i v = _mm512_loadu_si512(weights + i);
    const __m512i d = _mm512_sub_epi16(a, b);
    const __m512i low = _mm512_mullo_epi16(v, d), high = _mm512_mulhi_epi16(v, d);
    const __m512i carry = _mm512_or_si512(_mm512_and_si512(d, one), _mm512_srli_epi16(low, 15));
    const __m512i mixed = _mm512_add_epi16(_mm512_add_epi16(b, high),
                                           _mm512_add_epi16(_mm512_srai_epi16(d, 1), carry));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), _mm512_cvtepi16_epi8(mixed));
  }
}

// One output row by the plan's wide chunks.
template <bool kPairs>
[[Q2_WIDE_TARGET]] void ShuffleRowWide(const FilterPlan& plan, const uint8_t* source,
                                       const uint8_t* pairs, uint8_t* dst) {
  const uint8_t* shuffle = plan.wide_shuffles.data();
  for (const FilterPlan::Chunk& chunk : plan.wide_chunks) {
    const __m512i index = _mm512_loadu_si512(shuffle);
    shuffle += 64;
    const __m512i from = _mm512_loadu_si512(source + chunk.source);
    __m512i bytes;
    if constexpr (kPairs) {
      bytes = _mm512_permutex2var_epi8(from, index, _mm512_loadu_si512(pairs + chunk.pairs));
    } else {
      bytes = _mm512_permutexvar_epi8(index, from);
    }
    _mm512_storeu_si512(dst + chunk.out, bytes);
  }
}

// The mean light of 64 bytes of a block's rows, in 16-bit lanes:
// unpacklo / unpackhi order (each 16-byte lane's first eight words, then its
// last eight).
struct MeanHalves {
  __m512i low, high;
};

struct LightThirdsWide {
  WideTable low, high, rest;
};

[[Q2_WIDE_TARGET]] inline LightThirdsWide LoadLightThirds() {
  return {LoadWideTable(kLightThirds.low), LoadWideTable(kLightThirds.high),
          LoadWideTable(kLightThirds.rest)};
}

[[Q2_WIDE_TARGET]] inline MeanHalves BlockMeanHalves(const LightThirdsWide& t, const uint8_t* src) {
  // floor(r / 3) for r in 0..6 (bytes 0 0 0 1 1 1 2), in each 16-byte lane.
  const __m512i thirds = _mm512_set4_epi32(0, 0, 0x00020101, 0x01000000);
  const __m512i zero = _mm512_setzero_si512();
  __m512i sum_low = zero, sum_high = zero, rests = zero;
  for (int line = 0; line < kLinesPerBlock; ++line) {
    const __m512i v = _mm512_loadu_si512(src + line * kRowBytes);
    const __m512i q_low = LookUp(t.low, v), q_high = LookUp(t.high, v);
    sum_low = _mm512_add_epi16(sum_low, _mm512_unpacklo_epi8(q_low, q_high));
    sum_high = _mm512_add_epi16(sum_high, _mm512_unpackhi_epi8(q_low, q_high));
    rests = _mm512_add_epi8(rests, LookUp(t.rest, v));
  }
  const __m512i carry = _mm512_shuffle_epi8(thirds, rests);
  return {_mm512_add_epi16(sum_low, _mm512_unpacklo_epi8(carry, zero)),
          _mm512_add_epi16(sum_high, _mm512_unpackhi_epi8(carry, zero))};
}

// One block's means, per byte of its rows (kRowBytes of them, in order).
[[Q2_WIDE_TARGET]] void BlockMeans(const uint8_t* src, uint16_t* means) {
  static_assert(kRowBytes % 64 == 0);
  const LightThirdsWide thirds = LoadLightThirds();
  // These put the halves' words back in order.
  const __m512i first = _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11);
  const __m512i second = _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15);
  for (int b = 0; b < kRowBytes; b += 64) {
    const MeanHalves m = BlockMeanHalves(thirds, src + b);
    _mm512_storeu_si512(means + b, _mm512_permutex2var_epi64(m.low, first, m.high));
    _mm512_storeu_si512(means + b + 32, _mm512_permutex2var_epi64(m.low, second, m.high));
  }
}

// The low bytes (and, one up, the high bytes) of MeanHalves' words, in
// order, as indices into the two halves.
constexpr std::array<uint8_t, 64> kMeanLowBytes = [] {
  std::array<uint8_t, 64> index{};
  for (int j = 0; j < 64; ++j) {
    const int lane = j / 16, r = j % 16;
    index[static_cast<size_t>(j)] =
        static_cast<uint8_t>(r < 8 ? 16 * lane + 2 * r : 64 + 16 * lane + 2 * (r - 8));
  }
  return index;
}();

// The block mix of a block by the mean light m of each byte, 64 bytes at a
// time from MeanSteps' tables: below 256 as is; below 4096 by m / 16 and
// one step within; above by m / 256 and up to two steps within.
[[Q2_WIDE_TARGET]] void MixedBlockWide(const uint8_t* src, const FilterPlan::MeanSteps& steps,
                                       uint8_t* out) {
  static_assert(kRowBytes % 64 == 0);
  const LightThirdsWide thirds = LoadLightThirds();
  const WideTable dark = LoadWideTable(steps.dark), mid_base = LoadWideTable(steps.mid_base),
                  mid_step = LoadWideTable(steps.mid_step),
                  high_base = LoadWideTable(steps.high_base),
                  high_first = LoadWideTable(steps.high_first),
                  high_second = LoadWideTable(steps.high_second);
  const __m512i low_bytes = _mm512_loadu_si512(kMeanLowBytes.data());
  const __m512i high_bytes = _mm512_add_epi8(low_bytes, _mm512_set1_epi8(1));
  const __m512i nibble = _mm512_set1_epi8(0x0F), one = _mm512_set1_epi8(1);
  const __m512i sixteen = _mm512_set1_epi8(16);
  for (int b = 0; b < kRowBytes; b += 64) {
    const MeanHalves m = BlockMeanHalves(thirds, src + b);
    const __m512i lo = _mm512_permutex2var_epi8(m.low, low_bytes, m.high);
    const __m512i hi = _mm512_permutex2var_epi8(m.low, high_bytes, m.high);
    const __mmask64 is_high = _mm512_cmpge_epu8_mask(hi, sixteen);
    __m512i mix = _mm512_setzero_si512();
    // Each kind looked up where some byte needs it (most pieces of a picture
    // are all light or all dark).
    if (is_high != ~__mmask64{0}) {
      // m / 16 where m < 4096: the high byte's low nibble, then the low
      // byte's high nibble.
      const __m512i by16 = _mm512_or_si512(_mm512_andnot_si512(nibble, _mm512_slli_epi16(hi, 4)),
                                           _mm512_and_si512(nibble, _mm512_srli_epi16(lo, 4)));
      const __m512i in16 = _mm512_and_si512(lo, nibble);
      __m512i mid = LookUp(mid_base, by16);
      mid =
          _mm512_mask_add_epi8(mid, _mm512_cmpge_epu8_mask(in16, LookUp(mid_step, by16)), mid, one);
      mix = _mm512_mask_blend_epi8(_mm512_test_epi8_mask(hi, hi), LookUp(dark, lo), mid);
    }
    if (is_high != 0) {
      __m512i high = LookUp(high_base, hi);
      high =
          _mm512_mask_add_epi8(high, _mm512_cmpge_epu8_mask(lo, LookUp(high_first, hi)), high, one);
      high = _mm512_mask_add_epi8(high, _mm512_cmpge_epu8_mask(lo, LookUp(high_second, hi)), high,
                                  one);
      mix = _mm512_mask_blend_epi8(is_high, mix, high);
    }
    _mm512_storeu_si512(out + b, mix);
  }
}
Q2_WIDE_END
#endif

void AddBlockMix(FilterPlan& plan) {
  plan.block_mix.clear();
  if (plan.jobs.empty() || plan.jobs[0].tap_count != 2) return;
  const FilterPlan::RowTap* first = plan.row_taps.data() + plan.jobs[0].tap_at;
  const uint32_t edge = first[0].weight, centre = first[1].weight;
  for (const FilterPlan::RowJob& job : plan.jobs) {
    const FilterPlan::RowTap* taps = plan.row_taps.data() + job.tap_at;  // by row
    if (job.tap_count != 2 || taps[0].row % 2 != 0 || taps[1].row != taps[0].row + 1 ||
        taps[0].weight != edge || taps[1].weight != centre) {
      return;
    }
  }
  const std::vector<uint16_t>& beam = BeamTable();
  plan.block_mix.resize(beam.size());
  for (size_t sum = 0; sum < beam.size(); ++sum) {
    const uint32_t mix = (edge * (beam[sum] & 0xFFu) + centre * (beam[sum] >> 8) + kOne / 2) >> 16;
    plan.block_mix[sum] = static_cast<uint16_t>(mix | mix << 8);
  }
  for (FilterPlan::RowJob& job : plan.jobs) {
    job.tap_count = 1;
    plan.row_taps[static_cast<size_t>(job.tap_at)].weight = kOne;
  }
#if defined(Q2_FILTER_SHUFFLES)
  plan.block_mix_steps.emplace();
  if (!MakeMeanSteps(plan.block_mix, *plan.block_mix_steps)) plan.block_mix_steps.reset();
#endif
}

}  // namespace

FilterPlan MakeFilterPlan(Look look, int width, int height) {
  FilterPlan plan;
  plan.look = look;
  plan.width = width;
  plan.height = height;
  std::vector<std::vector<FilterPlan::RowTap>> rows(static_cast<size_t>(height));
  if (look == Look::kRaw) {
    // Nearest neighbour.
    for (int x = 0; x < width; ++x)
      AddRepeat(plan, x, static_cast<int>(int64_t{x} * kSourceWidth / width));
    for (int y = 0; y < height; ++y)
      rows[static_cast<size_t>(y)] = {{static_cast<int>(int64_t{y} * kSourceLines / height), kOne}};
  } else {
    const std::vector<Tap> columns = AreaTaps(kSourceWidth, width);
    for (int x = 0; x < width; ++x) {
      const Tap& c = columns[static_cast<size_t>(x)];
      if (c.count == 1) {
        AddRepeat(plan, x, c.first);
        continue;
      }
      plan.mixes.push_back(
          {3 * x, 3 * c.first, c.count, static_cast<int>(plan.column_weights.size())});
      for (uint32_t w : c.weight) plan.column_weights.push_back(static_cast<uint16_t>(w));
    }
    AddPairWeights(plan);
    // Rows of the 320 x 1200 picture that show one blended row add up (a
    // line's two edge rows, too).
    const std::vector<Tap> taps = AreaTaps(kBlendRows, height);
    for (int y = 0; y < height; ++y) {
      const Tap& t = taps[static_cast<size_t>(y)];
      std::vector<FilterPlan::RowTap>& row = rows[static_cast<size_t>(y)];
      for (int i = 0; i < t.count; ++i) {
        const int blended = BlendedRow(t.first + i);
        const auto same = std::find_if(row.begin(), row.end(),
                                       [blended](const auto& tap) { return tap.row == blended; });
        if (same != row.end()) {
          same->weight += t.weight[static_cast<size_t>(i)];
        } else {
          row.push_back({blended, t.weight[static_cast<size_t>(i)]});
        }
      }
    }
  }
  CountWideRuns(plan);
  AddGather(plan);
  AddChunks(plan);
  AddWideChunks(plan);
  AddRowJobs(plan, rows);
  if (look == Look::kCrt) AddBlockMix(plan);
  return plan;
}

bool DisplayFilter::WideLookups() const {
#if defined(Q2_FILTER_SHUFFLES)
  return shuffles_ == Shuffles::kIfAvailable && HaveWideLookups();
#else
  return false;
#endif
}

void DisplayFilter::BlendLines(const pc::Picture& picture) {
  blended_.resize(static_cast<size_t>(kBlendedRows) * kBlendedStride);
  const bool mixed = !plan_.block_mix.empty();
  const uint16_t* beam = mixed ? plan_.block_mix.data() : BeamTable().data();
#if defined(Q2_FILTER_SHUFFLES)
  const bool wide = WideLookups();
  const uint16_t* beam_by_mean = nullptr;
  if (wide && !mixed) {  // the block mix takes its means in its own pass
    beam_by_mean = BeamByMean().data();
    means_.resize(kRowBytes);
  }
#endif
  for (int block = 0; block < kBlocks; ++block) {
    const int first = block * kLinesPerBlock;
    const uint8_t* src = picture.rgb.data() + static_cast<size_t>(first) * kRowBytes;
    uint8_t* edge = blended_.data() + static_cast<size_t>(2 * block) * kBlendedStride;
    uint8_t* centre = edge + kBlendedStride;
    if (first + kLinesPerBlock > kSourceLines) {
      BlendBlock<1>(src, nullptr, beam, edge, centre);  // the single last line
      continue;
    }
#if defined(Q2_FILTER_SHUFFLES)
    if (wide) {
      if (!mixed) {
        BlockMeans(src, means_.data());
        BlendBlock<kLinesPerBlock, true>(src, means_.data(), beam_by_mean, edge, centre);
        continue;
      }
      if (plan_.block_mix_steps) {
        MixedBlockWide(src, *plan_.block_mix_steps, edge);
        continue;
      }
    }
#endif
    if (mixed) {
      BlendBlock<kLinesPerBlock, false, false>(src, nullptr, beam, edge, centre);
    } else {
      BlendBlock<kLinesPerBlock>(src, nullptr, beam, edge, centre);
    }
  }
}

void DisplayFilter::Apply(const pc::Picture& picture, Look look, int width, int height,
                          std::vector<uint8_t>& out) {
  if (!ValidSize(width, height)) {
    out.clear();
    return;
  }
  if (plan_.look != look || plan_.width != width || plan_.height != height) {
    plan_ = MakeFilterPlan(look, width, height);
  }
  out.resize(static_cast<size_t>(width) * height * 3);
  if (look == Look::kCrt) BlendLines(picture);
  row_sum_.resize(kRowBytes);
#if defined(Q2_FILTER_SHUFFLES)
  if (shuffles_ != Shuffles::kNever && !plan_.chunks.empty() && HaveShuffles()) {
    ShuffleJobs(picture, out);
    return;
  }
#endif
  row_.resize(kExtendedRow);
  uint8_t* row = row_.data();
  const size_t out_row = static_cast<size_t>(width) * 3;
  for (const FilterPlan::RowJob& job : plan_.jobs) {
    const FilterPlan::RowTap* taps = plan_.row_taps.data() + job.tap_at;
    if (look == Look::kRaw) {
      std::memcpy(row, picture.rgb.data() + static_cast<size_t>(taps[0].row) * kRowBytes,
                  kRowBytes);
    } else if (job.tap_count == 1) {
      std::memcpy(row, blended_.data() + static_cast<size_t>(taps[0].row) * kBlendedStride,
                  kRowBytes);
    } else {
      MixRows(blended_.data(), taps, job.tap_count, false, row_sum_.data(), row);
    }
    const int* rows = plan_.out_rows.data() + job.row_at;
    uint8_t* first = out.data() + static_cast<size_t>(rows[0]) * out_row;
    ScaleRow(plan_, row, first);
    for (int i = 1; i < job.row_count; ++i)
      std::memcpy(out.data() + static_cast<size_t>(rows[i]) * out_row, first, out_row);
  }
}

#if defined(Q2_FILTER_SHUFFLES)
// The jobs in four overlapping steps, each a job behind the one before: a
// job's source row (mixed, or where it already is), its mixed pairs, its
// first output row, the copies of that row. A step reads only what the step
// before stored a whole job earlier: 16-byte reads across stores still on
// their way to the cache would wait for them.
void DisplayFilter::ShuffleJobs(const pc::Picture& picture, std::vector<uint8_t>& out) {
  constexpr size_t kSteps = 3;
  row_.resize(kSteps * kExtendedRow);
  const auto ring = [this](size_t job) { return row_.data() + job % kSteps * kExtendedRow; };
  std::array<const uint8_t*, kSteps> sources{};
  const size_t jobs = plan_.jobs.size(), out_row = static_cast<size_t>(plan_.width) * 3;
  const bool pairs = !plan_.pair_weights.empty(), wide = WideLookups();
  const bool wide_rows = wide && !plan_.wide_chunks.empty();
  for (size_t step = 0; step < jobs + 3; ++step) {
    if (step < jobs) {
      const FilterPlan::RowJob& job = plan_.jobs[step];
      const FilterPlan::RowTap* taps = plan_.row_taps.data() + job.tap_at;
      const uint8_t*& source = sources[step % kSteps];
      if (plan_.look == Look::kRaw) {
        // A scan line's 16-byte reads end in the next; the last is copied.
        source = picture.rgb.data() + static_cast<size_t>(taps[0].row) * kRowBytes;
        if (taps[0].row + 1 == kSourceLines) {
          std::memcpy(ring(step), source, kRowBytes);
          source = ring(step);
        }
      } else if (job.tap_count == 1) {
        source = blended_.data() + static_cast<size_t>(taps[0].row) * kBlendedStride;
      } else {
        MixRows(blended_.data(), taps, job.tap_count, wide, row_sum_.data(), ring(step));
        source = ring(step);
      }
    }
    if (pairs && step >= 1 && step <= jobs) {
      const uint8_t* source = sources[(step - 1) % kSteps];
      uint8_t* mixed = ring(step - 1) + kPairsAt;
      if (wide) {
        MixPairsWide(source, plan_.pair_halves.data(), mixed);
      } else {
        MixPairs(source, plan_.pair_weights.data(), mixed);
      }
    }
    if (step >= 2 && step < jobs + 2) {
      const size_t j = step - 2;
      uint8_t* first =
          out.data() +
          static_cast<size_t>(plan_.out_rows[static_cast<size_t>(plan_.jobs[j].row_at)]) * out_row;
      const uint8_t* source = sources[j % kSteps];
      if (wide_rows && pairs) {
        ShuffleRowWide<true>(plan_, source, ring(j) + kPairsAt, first);
      } else if (wide_rows) {
        ShuffleRowWide<false>(plan_, source, nullptr, first);
      } else if (pairs) {
        ShuffleRow<true>(plan_, source, ring(j) + kPairsAt, first);
      } else {
        ShuffleRow<false>(plan_, source, nullptr, first);
      }
    }
    if (step >= 3) {
      const FilterPlan::RowJob& job = plan_.jobs[step - 3];
      const int* rows = plan_.out_rows.data() + job.row_at;
      const uint8_t* first = out.data() + static_cast<size_t>(rows[0]) * out_row;
      for (int i = 1; i < job.row_count; ++i)
        std::memcpy(out.data() + static_cast<size_t>(rows[i]) * out_row, first, out_row);
    }
  }
}
#endif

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
