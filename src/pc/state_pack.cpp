#include "pc/state_pack.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pc {
namespace {

constexpr size_t kMinMatch = 4;
constexpr size_t kWindow = 65535;  // the farthest a match reaches back
constexpr int kHashBits = 16;
constexpr int kChainDepth = 16;  // candidates tried per position
// A match this long is taken without looking at the other candidates.
constexpr size_t kGoodEnough = 256;
constexpr size_t kLongMatchEdge = 64;

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint32_t Hash(uint32_t v) {
  return (v * 2654435761u) >> (32 - kHashBits);
}

// How many bytes from a and b agree, up to limit; eight at a time.
size_t CommonLength(const uint8_t* a, const uint8_t* b, size_t limit) {
  size_t length = 0;
  while (length + 8 <= limit) {
    uint64_t x, y;
    std::memcpy(&x, a + length, 8);
    std::memcpy(&y, b + length, 8);
    if (x != y) return length + static_cast<size_t>(std::countr_zero(x ^ y) / 8);  // little-endian
    length += 8;
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}

void PutLength(std::vector<uint8_t>& out, size_t rest) {
  for (; rest >= 255; rest -= 255) out.push_back(255);
  out.push_back(static_cast<uint8_t>(rest));
}

void PutSequence(std::vector<uint8_t>& out, const uint8_t* literals, size_t literal_count,
                 size_t distance, size_t match_length) {
  const size_t l = literal_count < 15 ? literal_count : 15;
  const size_t m =
      match_length == 0 ? 0 : (match_length - kMinMatch < 15 ? match_length - kMinMatch : 15);
  out.push_back(static_cast<uint8_t>(l << 4 | m));
  if (l == 15) PutLength(out, literal_count - 15);
  out.insert(out.end(), literals, literals + literal_count);
  if (match_length == 0) return;
  out.push_back(static_cast<uint8_t>(distance));
  out.push_back(static_cast<uint8_t>(distance >> 8));
  if (m == 15) PutLength(out, match_length - kMinMatch - 15);
}

}  // namespace

std::vector<uint8_t> PackState(std::span<const uint8_t> raw) {
  std::vector<uint8_t> out;
  out.reserve(raw.size() / 4);
  const uint8_t* in = raw.data();
  const size_t n = raw.size();
  // head: the last position of each hash; chain: the one before each
  // position with its hash, within the window (0 is "none": position 0 is
  // never a candidate, which costs nothing).
  std::vector<uint32_t> head(size_t{1} << kHashBits, 0);
  std::vector<uint32_t> chain(kWindow + 1, 0);
  const auto insert = [&](size_t p) {
    const uint32_t h = Hash(Load32(in + p));
    chain[p % (kWindow + 1)] = head[h];
    head[h] = static_cast<uint32_t>(p);
  };

  size_t anchor = 0, p = 0;
  while (n >= kMinMatch && p + kMinMatch <= n) {
    size_t best_length = 0, best_distance = 0;
    const uint32_t here = Load32(in + p);
    size_t candidate = head[Hash(here)];
    for (int depth = 0; depth < kChainDepth && candidate != 0 && p - candidate <= kWindow;
         ++depth) {
      if (Load32(in + candidate) == here) {
        const size_t length = kMinMatch + CommonLength(in + candidate + kMinMatch,
                                                       in + p + kMinMatch, n - p - kMinMatch);
        if (length > best_length) {
          best_length = length;
          best_distance = p - candidate;
          if (length >= kGoodEnough) break;
        }
      }
      const size_t previous = chain[candidate % (kWindow + 1)];
      if (previous >= candidate) break;  // the slot was reused by a later position
      candidate = previous;
    }
    if (p != 0) insert(p);
    if (best_length < kMinMatch) {
      ++p;
      continue;
    }
    PutSequence(out, in + anchor, p - anchor, best_distance, best_length);
    // The positions a match covers become candidates too; of a long one (a
    // run of zeros, mostly) only its first and last stretch, which is where
    // later matches start or go on from.
    const size_t end = p + best_length;
    const size_t tail = end > kLongMatchEdge ? end - kLongMatchEdge : 0;
    const size_t last = n - kMinMatch;  // the last position with four bytes
    for (size_t q = p + 1; q < end && q <= p + kLongMatchEdge && q <= last; ++q) insert(q);
    for (size_t q = std::max(tail, p + kLongMatchEdge + 1); q < end && q <= last; ++q) insert(q);
    p = end;
    anchor = p;
  }
  // The last sequence is literals alone (perhaps none): the unpacker ends there.
  PutSequence(out, in + anchor, n - anchor, 0, 0);
  return out;
}

bool UnpackState(std::span<const uint8_t> packed, std::span<uint8_t> out) {
  size_t in = 0, o = 0;
  const auto length = [&](size_t& value) {
    for (;;) {
      if (in >= packed.size()) return false;
      const uint8_t b = packed[in++];
      value += b;
      if (value > out.size()) return false;
      if (b != 255) return true;
    }
  };
  for (;;) {
    if (in >= packed.size()) return false;
    const uint8_t token = packed[in++];
    size_t literals = token >> 4;
    if (literals == 15 && !length(literals)) return false;
    if (literals > packed.size() - in || literals > out.size() - o) return false;
    if (literals) std::memcpy(out.data() + o, packed.data() + in, literals);
    in += literals;
    o += literals;
    if (o == out.size()) return in == packed.size() && (token & 0x0F) == 0;
    if (packed.size() - in < 2) return false;
    const size_t distance = packed[in] | size_t{packed[in + 1]} << 8;
    in += 2;
    size_t match = (token & 0x0F) + kMinMatch;
    if ((token & 0x0F) == 15 && !length(match)) return false;
    if (distance == 0 || distance > o || match > out.size() - o) return false;
    uint8_t* to = out.data() + o;
    if (distance >= match) {
      std::memcpy(to, to - distance, match);
    } else if (distance == 1) {
      std::memset(to, to[-1], match);  // a run of one byte
    } else {
      for (size_t i = 0; i < match; ++i) to[i] = to[i - distance];  // overlaps what it copies
    }
    o += match;
  }
}

}  // namespace pc
