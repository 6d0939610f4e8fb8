#pragma once
// The packing of a save state's payload: LZ77 over a 64 KiB window, in
// byte-aligned sequences, written by the same steps on every target (the
// browser build has no zlib), so a state's packed bytes are the same
// everywhere. A state is mostly long runs of zeros (sample memory past the
// samples, the heap past its blocks) and tables repeated from state to state
// within one; matches take both.
//
// A sequence is a token byte (high nibble: literal count, low nibble: match
// length - 4; 15 in either continues in bytes of 255 and a last one below
// it), the literals, then, unless the input ends with these literals, the
// match's distance back (u16 little-endian, 1..65,535) and the continuation
// of its length. The input's length is known to the unpacker.
#include <cstdint>
#include <span>
#include <vector>

namespace pc {

std::vector<uint8_t> PackState(std::span<const uint8_t> raw);

// Unpacks into out, which must be exactly as long as the unpacked bytes;
// false for anything that is not a packing of that length (never reads or
// writes outside the spans).
bool UnpackState(std::span<const uint8_t> packed, std::span<uint8_t> out);

}  // namespace pc
