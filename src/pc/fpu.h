#pragma once
// The x87 control word. The program loads 0x033F (all exceptions masked,
// 64-bit precision, round to nearest). On an x86 host the value is loaded into
// the real x87 too, which governs long double arithmetic; elsewhere it is only
// kept. No exception is ever unmasked: a value that would unmask one is kept
// as given but loaded with all exceptions masked.
#include <cstdint>

namespace pc {

class StateWriter;
class StateReader;

class Fpu {
 public:
  static constexpr uint16_t kProgramControlWord = 0x033F;
  static constexpr uint16_t kExceptionMasks = 0x003F;

  void SetControl(uint16_t control_word);
  uint16_t Control() const { return control_word_; }
  bool Present() const { return present_; }
  void SetPresent(bool present) { present_ = present; }

  // Loading a state loads its control word, as SetControl does.
  void Save(StateWriter& w) const;
  void Load(StateReader& r);

 private:
  uint16_t control_word_ = 0x037F;  // the power-on value
  bool present_ = true;
};

}  // namespace pc
