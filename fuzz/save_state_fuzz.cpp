// Fuzzes the save state reader. The first byte picks what the rest is:
//   0: a whole state, restored as given (the header's checks, the digest);
//   1: edits to a real state's payload, which is then sealed again with a
//      matching header and digest, so the devices' and records' loading
//      sees bytes a digest would have passed: a length to cut the payload
//      to (u32), then edits of three offset bytes and a value;
//   2: packed bytes, unpacked into a buffer of the length the next two
//      bytes give.
// Nothing is run after a restore: a state is trusted once its digest
// matches, and the reader's part is never to crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

#include "driver/save_state.h"
#include "driver/startup.h"
#include "pc/state_pack.h"
#include "pc/state_stream.h"
#include "state/intro.h"

namespace {

struct Machine {
  std::ostringstream out;
  pc::Pc pc{pc::PcConfig{.console = pc::Console(out, false)}};
  q2::Intro intro{pc};
};

// A state of a machine just started, stored, and its parts.
struct Base {
  Machine machine;
  std::vector<uint8_t> state;
  size_t digest_at = 0;  // the header's digest; the payload follows it
  Base() {
    q2::Startup(machine.intro, {});
    state = q2::SaveState(machine.intro, q2::StateCompression::kStored);
    digest_at = 70 + state[20];  // the processor's name is counted at byte 20
  }
  std::vector<uint8_t> Sealed(const std::vector<uint8_t>& payload) const {
    std::vector<uint8_t> out(state.begin(), state.begin() + static_cast<ptrdiff_t>(digest_at));
    for (size_t at : {digest_at - 16, digest_at - 8}) {
      for (int i = 0; i < 8; ++i)
        out[at + i] = static_cast<uint8_t>(uint64_t{payload.size()} >> (8 * i));
    }
    const uint64_t digest = pc::StateDigest(payload, pc::StateDigest(out));
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(digest >> (8 * i)));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Base base;
  static Machine target;  // every restore overwrites all it reads
  if (size == 0) return 0;
  const uint8_t mode = data[0] % 3;
  const std::span<const uint8_t> rest(data + 1, size - 1);
  if (mode == 0) {
    (void)q2::RestoreState(rest, target.intro);
  } else if (mode == 1) {
    std::vector<uint8_t> payload(base.state.begin() + static_cast<ptrdiff_t>(base.digest_at + 8),
                                 base.state.end());
    if (rest.size() >= 4) {
      const size_t cut = rest[0] | rest[1] << 8 | rest[2] << 16 | size_t{rest[3]} << 24;
      if (cut < payload.size()) payload.resize(cut);
      for (size_t i = 4; i + 4 <= rest.size() && !payload.empty(); i += 4) {
        const size_t at = (rest[i] | rest[i + 1] << 8 | size_t{rest[i + 2]} << 16) % payload.size();
        payload[at] = rest[i + 3];
      }
    }
    (void)q2::RestoreState(base.Sealed(payload), target.intro);
  } else if (rest.size() >= 2) {
    std::vector<uint8_t> out(rest[0] | rest[1] << 8);
    (void)pc::UnpackState(rest.subspan(2), out);
  }
  return 0;
}
