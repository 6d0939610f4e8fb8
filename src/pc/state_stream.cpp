/*
 * Turns values into a flat byte vector and back, and hashes the result. Writer and reader mirror
 * each other: a call on one needs the same call, in the same order, on the other, because the
 * bytes carry no field names. The reader moves one cursor forward and keeps its first error, after
 * which reads consume nothing. The vector catalogue sits on top and swaps host handlers for small
 * numbers.
 */
#include "pc/state_stream.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace pc {
namespace {

constexpr uint64_t kFnvPrime = 0x100000001B3ULL;

// Takes nine hash steps per record, one for the kind and eight for the size with its low byte
// first. The fixed step count keeps neighbouring records from running together.
uint64_t FoldShape(uint64_t hash, uint8_t kind, uint64_t size) {
  hash = (hash ^ kind) * kFnvPrime;
  for (int i = 0; i < 8; ++i) hash = (hash ^ static_cast<uint8_t>(size >> (8 * i))) * kFnvPrime;
  return hash;
}

}  // namespace

uint64_t Fnv1a64(std::span<const uint8_t> bytes, uint64_t hash) {
  for (const uint8_t b : bytes) hash = (hash ^ b) * kFnvPrime;
  return hash;
}

// Every target the program is built for is little-endian.
static_assert(std::endian::native == std::endian::little);

uint64_t StateDigest(std::span<const uint8_t> bytes, uint64_t hash) {
  const size_t words = bytes.size() / 8;
  for (size_t i = 0; i < words; ++i) {
    uint64_t w;
    std::memcpy(&w, bytes.data() + 8 * i, 8);
    hash = (hash ^ w) * kFnvPrime;
  }
  // With 11 bytes, one word is folded above and bytes 8..10 land in bits 0..23 here. With 8 bytes
  // this word is zero and is folded all the same.
  uint64_t last = 0;
  for (size_t i = 8 * words; i < bytes.size(); ++i) last |= uint64_t{bytes[i]} << (8 * (i % 8));
  hash = (hash ^ last) * kFnvPrime;
  // Without the length, the inputs {1} and {1, 0} would pad to the same word and get the same
  // digest.
  hash = (hash ^ bytes.size()) * kFnvPrime;
  // Multiplication carries a change only towards higher bits, so the shifts bring the high bits
  // back down.
  hash ^= hash >> 29;
  hash *= 0xBF58476D1CE4E5B9ULL;
  return hash ^ (hash >> 32);
}

void StateWriter::Shape(uint8_t kind, uint64_t size) {
  layout_ = FoldShape(layout_, kind, size);
}

void StateWriter::Bytes(std::span<const uint8_t> bytes) {
  Shape('B', bytes.size());
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void StateWriter::Blob(std::span<const uint8_t> bytes) {
  // The recorded size is 0 because the real length is data: a queue of 3 bytes and one of 300 must
  // give the same layout.
  Shape('V', 0);
  PutLittle(static_cast<uint64_t>(bytes.size()));
  out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void StateWriter::Tag(std::string_view tag) {
  Shape('T', tag.size());
  // The text goes into the layout too, so swapping one tag for another of equal length still
  // reaches the digest.
  layout_ = Fnv1a64(std::span(reinterpret_cast<const uint8_t*>(tag.data()), tag.size()), layout_);
  out_.insert(out_.end(), tag.begin(), tag.end());
}

void StateReader::Shape(uint8_t kind, uint64_t size) {
  layout_ = FoldShape(layout_, kind, size);
}

void StateReader::Fail(std::string_view message) {
  // An empty error string means success, so a message must not be empty or the failure would go
  // unnoticed.
  if (error_.empty()) error_ = message;
}

// Checks without moving the cursor; callers advance it after copying. Comparing with what remains
// avoids a sum that could overflow.
bool StateReader::Take(size_t count) {
  if (!Ok()) return false;
  if (count > Remaining()) {
    Fail("the state is truncated");
    return false;
  }
  return true;
}

uint64_t StateReader::GetLittle(size_t width) {
  if (!Take(width)) return 0;
  uint64_t v = 0;
  // The byte is widened before the shift, which would otherwise be done in int; width may be at
  // most 8.
  for (size_t i = 0; i < width; ++i) v |= uint64_t{in_[position_ + i]} << (8 * i);
  position_ += width;
  return v;
}

void StateReader::Bytes(std::span<uint8_t> out) {
  Shape('B', out.size());
  if (!Take(out.size())) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  if (!out.empty()) std::memcpy(out.data(), in_.data() + position_, out.size());
  position_ += out.size();
}

void StateReader::Blob(std::vector<uint8_t>& out, size_t max_size) {
  Shape('V', 0);
  const uint64_t size = GetLittle(8);
  out.clear();
  if (!Ok()) return;
  // The size comes from the stream, so it is checked before it takes part in pointer arithmetic or
  // an allocation. On failure out stays empty.
  if (size > max_size || size > Remaining()) {
    Fail(size > Remaining() ? "the state is truncated"
                            : "the state is damaged (a block is too long)");
    return;
  }
  out.assign(in_.begin() + static_cast<ptrdiff_t>(position_),
             in_.begin() + static_cast<ptrdiff_t>(position_ + size));
  position_ += size;
}

void StateReader::BlobInto(std::span<uint8_t> out) {
  Shape('V', 0);
  const uint64_t size = GetLittle(8);
  // A mismatch only records the error; Take then refuses, and the shared path below zeroes the
  // output.
  if (Ok() && size != out.size()) Fail("the state is damaged (a block has the wrong length)");
  if (!Take(out.size())) {
    std::fill(out.begin(), out.end(), 0);
    return;
  }
  if (!out.empty()) std::memcpy(out.data(), in_.data() + position_, out.size());
  position_ += out.size();
}

void StateReader::Tag(std::string_view tag) {
  Shape('T', tag.size());
  layout_ = Fnv1a64(std::span(reinterpret_cast<const uint8_t*>(tag.data()), tag.size()), layout_);
  if (!Take(tag.size())) return;
  if (std::memcmp(in_.data() + position_, tag.data(), tag.size()) != 0) {
    Fail("the state is damaged (expected its " + std::string(tag) + " section)");
    return;
  }
  position_ += tag.size();
}

void StateReader::ExpectEnd() {
  if (Ok() && Remaining() != 0) Fail("the state is damaged (bytes left over after its end)");
}

void VectorCatalog::Save(StateWriter& w, const InterruptVector& vector) const {
  uint16_t id = 0xFFFF;  // a handler the catalogue does not know: refused on restoring
  if (!vector.handler) {
    id = 0;
  } else {
    const auto it = std::find(known_.begin(), known_.end(), vector);
    // Numbers start at 1, leaving 0 for the empty vector: the third entry is saved as 3 and loaded
    // from known_[2]. Adding handlers in another order would change what saved numbers mean.
    if (it != known_.end()) id = static_cast<uint16_t>(1 + (it - known_.begin()));
  }
  w.Field(id);
}

void VectorCatalog::Load(StateReader& r, InterruptVector& vector) const {
  uint16_t id = 0;
  r.Field(id);
  if (id == 0) {
    vector = {};
  } else if (id <= known_.size()) {
    vector = known_[id - 1u];
  } else {
    r.Fail("the state names an interrupt handler this program does not have");
    vector = {};
  }
}

}  // namespace pc
