#pragma once
// The byte streams a save state is written to and read from. Every value is
// written as explicit little-endian bytes of its width (bools as one byte
// 0/1, singles and doubles as their IEEE bit patterns), so a state has the
// same bytes on every target. The reader checks every read against the end
// of its bytes and never reads beyond it: a short or malformed state makes
// it fail with one line (the first problem found), and every value read
// after that is zero.
//
// Both streams also fold the shape of what passes through them (the kind and
// width of each value, the length of each fixed block) into a layout digest:
// two builds that serialize the same fields in the same order have the same
// digest, whatever the values.
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "pc/cpu_frame.h"

namespace pc {

// 64-bit FNV-1a over bytes, continuing from hash.
inline constexpr uint64_t kFnvOffsetBasis = 0xCBF29CE484222325ULL;
uint64_t Fnv1a64(std::span<const uint8_t> bytes, uint64_t hash = kFnvOffsetBasis);
// The digest of a state's bytes: FNV-1a's step over 64-bit little-endian
// words (a zero-padded last word, then the length) and a final mix. Each
// step is a bijection of the hash, so a change confined to one word always
// changes the digest; eight times fewer steps than FNV-1a over bytes.
uint64_t StateDigest(std::span<const uint8_t> bytes, uint64_t hash = kFnvOffsetBasis);

// The kind a field's shape records, beside its width: the writer and the
// reader must agree on it.
template <typename T>
constexpr uint8_t StateKindOf() {
  if constexpr (std::same_as<T, bool>) return 'b';
  if constexpr (std::same_as<T, float> || std::same_as<T, double>) return 'f';
  if constexpr (std::signed_integral<T>) return 'i';
  return 'u';
}

// A value's bytes as another type of the same width (the browser build's
// library has no std::bit_cast).
template <typename To, typename From>
To BitsAs(const From& from) {
  static_assert(sizeof(To) == sizeof(From));
  To to;
  std::memcpy(&to, &from, sizeof to);
  return to;
}

template <typename T>
concept StateScalar = std::integral<T> || std::same_as<T, float> || std::same_as<T, double>;

class StateWriter {
 public:
  template <StateScalar T>
  void Field(const T& value) {
    Shape(StateKindOf<T>(), sizeof(T));
    if constexpr (std::same_as<T, bool>) {
      out_.push_back(value ? 1 : 0);
    } else if constexpr (std::same_as<T, float>) {
      PutLittle(BitsAs<uint32_t>(value));
    } else if constexpr (std::same_as<T, double>) {
      PutLittle(BitsAs<uint64_t>(value));
    } else {
      PutLittle(static_cast<std::make_unsigned_t<T>>(value));
    }
  }
  template <StateScalar T, size_t N>
  void Field(const std::array<T, N>& values) {
    if constexpr (sizeof(T) == 1 && !std::same_as<T, bool>) {
      Bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(values.data()), N));
    } else {
      for (const T& v : values) Field(v);
    }
  }
  template <StateScalar T, size_t N, size_t M>
  void Field(const std::array<std::array<T, M>, N>& rows) {
    for (const auto& row : rows) Field(row);
  }
  // A block of bytes whose length the layout fixes (video memory, a table).
  void Bytes(std::span<const uint8_t> bytes);
  // A block whose length varies with the state (a queue, the heap's used
  // part): its length first, then the bytes.
  void Blob(std::span<const uint8_t> bytes);
  // A section mark: what comes next, checked by the reader.
  void Tag(std::string_view tag);

  std::vector<uint8_t>& Data() { return out_; }
  const std::vector<uint8_t>& Data() const { return out_; }
  uint64_t Layout() const { return layout_; }

 private:
  template <typename U>
  void PutLittle(U v) {
    for (size_t i = 0; i < sizeof(U); ++i) out_.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  void Shape(uint8_t kind, uint64_t size);

  std::vector<uint8_t> out_;
  uint64_t layout_ = kFnvOffsetBasis;
};

class StateReader {
 public:
  explicit StateReader(std::span<const uint8_t> bytes) : in_(bytes) {}

  template <StateScalar T>
  void Field(T& value) {
    Shape(StateKindOf<T>(), sizeof(T));
    if constexpr (std::same_as<T, bool>) {
      const uint8_t b = static_cast<uint8_t>(GetLittle(1));
      if (b > 1) Fail("the state is damaged (a flag is neither 0 nor 1)");
      value = b == 1;
    } else if constexpr (std::same_as<T, float>) {
      value = BitsAs<float>(static_cast<uint32_t>(GetLittle(4)));
    } else if constexpr (std::same_as<T, double>) {
      value = BitsAs<double>(GetLittle(8));
    } else {
      value = static_cast<T>(static_cast<std::make_unsigned_t<T>>(GetLittle(sizeof(T))));
    }
  }
  template <StateScalar T, size_t N>
  void Field(std::array<T, N>& values) {
    if constexpr (sizeof(T) == 1 && !std::same_as<T, bool>) {
      Bytes(std::span<uint8_t>(reinterpret_cast<uint8_t*>(values.data()), N));
    } else {
      for (T& v : values) Field(v);
    }
  }
  template <StateScalar T, size_t N, size_t M>
  void Field(std::array<std::array<T, M>, N>& rows) {
    for (auto& row : rows) Field(row);
  }
  // Fills out completely (zeros once the reader has failed).
  void Bytes(std::span<uint8_t> out);
  // A Blob of at most max_size bytes, into out (resized).
  void Blob(std::vector<uint8_t>& out, size_t max_size);
  // A Blob whose length must be exactly out.size().
  void BlobInto(std::span<uint8_t> out);
  void Tag(std::string_view tag);

  // The first problem stays; later ones are dropped.
  void Fail(std::string_view message);
  bool Ok() const { return error_.empty(); }
  const std::string& Error() const { return error_; }
  size_t Remaining() const { return in_.size() - position_; }
  // Fails unless every byte has been read.
  void ExpectEnd();
  uint64_t Layout() const { return layout_; }

 private:
  uint64_t GetLittle(size_t width);
  bool Take(size_t count);  // false (and failed) when fewer bytes are left
  void Shape(uint8_t kind, uint64_t size);

  std::span<const uint8_t> in_;
  size_t position_ = 0;
  std::string error_;
  uint64_t layout_ = kFnvOffsetBasis;
};

// Interrupt vectors in a state: a vector holds a host function and its
// object, which mean nothing to another process, so a state names each by
// its place in a catalogue of the handlers the machine and the program can
// install (0 is the empty vector). The catalogue is built the same way on
// saving and restoring, with the objects of the machine at hand.
class VectorCatalog {
 public:
  void Add(InterruptVector vector) { known_.push_back(vector); }
  size_t Size() const { return known_.size(); }

  void Save(StateWriter& w, const InterruptVector& vector) const;
  void Load(StateReader& r, InterruptVector& vector) const;

 private:
  std::vector<InterruptVector> known_;
};

}  // namespace pc
