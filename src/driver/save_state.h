#pragma once
// Save states: the whole machine and every record of the program as bytes,
// taken between two passes of the main loop (when every interrupt handler
// has returned), and put back into a machine built the same way, after which
// running on gives the same pictures, sound and chip accesses, byte for
// byte, as the run that was never interrupted.
//
// A state is a header and a payload:
//   magic "Q2STATE" 0x1A, format version (u32), build id (u64),
//   the machine it was saved on: processor name (u8 length, bytes), sound
//   card present (u8) and its base port (u16), heap range (u32, u32), waits
//   for the retrace (u8), the module's digest (u64);
//   the moment: machine time (u64), SceneClock (single);
//   compression (u8: 0 stored, 1 packed), payload length as saved and
//   unpacked (u64, u64), and the digest (pc::StateDigest) of everything
//   before it, then of the payload as saved (u64).
// All little-endian. The payload is the machine's devices and state in a
// fixed order (Pc::SaveState), then the program's records field by field.
// Pointers are kept as what they mean: heap blocks as linear addresses,
// pattern references as offsets into the module's blocks, interrupt vectors
// as ids of the handlers the machine and the program can install.
//
// The host's alarm lives in the machine clock and comes back with it: a
// front end whose alarm hook should fire at another moment sets it again
// after restoring.
//
// What is not in a state, and why: the module image itself (read-only host
// memory; the state carries its digest and the machine restored into must
// play the same one), the work costs (the processor's, and the processor
// must be the same), the host's hooks and the chip's observer. The tables
// start-up builds are saved with the rest (a few tens of kilobytes, and a
// restore then needs no start-up in the machine it goes into). A state is
// trusted once its digest matches: the reader checks what could take it
// outside the machine's memory, not whether the program would have made it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace q2 {

struct Intro;

inline constexpr uint32_t kSaveStateFormat = 1;

// Packed: see pc/state_pack.h.
enum class StateCompression : uint8_t { kStored = 0, kPacked = 1 };

// The machine time, and the scene time of the picture, a state was taken at.
struct StateMoment {
  uint64_t machine_time = 0;
  float scene_clock = 0.0f;
};

// The state of intro's machine and program, now (between two passes).
// Empty while the machine is delivering an event (from a hook or a
// handler): the pass it interrupted lives on the host's stack, which no
// state can hold.
std::vector<uint8_t> SaveState(const Intro& intro,
                               StateCompression compression = StateCompression::kPacked);

// Puts state into intro and its machine, which must be built with the same
// processor, sound card, heap and retrace wait, and play the same module.
// Empty on success; otherwise one line saying why the state was refused
// (nothing is changed when the header, digest or unpacking fails; a payload
// that fails later leaves the machine part restored, to be thrown away).
std::string RestoreState(std::span<const uint8_t> state, Intro& intro);

// The header's checks alone (no unpacking), and the moment on success.
std::string CheckState(std::span<const uint8_t> state, const Intro& intro, StateMoment& moment);

// This build's id: the format version, the program's version and the
// layout of the payload (the kind and width of every field, in order).
uint64_t SaveStateBuildId();

}  // namespace q2
