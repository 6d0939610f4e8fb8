/*
 * Translates SDL keys into the bytes a PC keyboard sends, mostly from a table built at compile
 * time. ScanCodeBytes answers Pause and Print Screen itself, since their sequences do not fit an
 * entry of one code and a prefix flag, and looks up the rest. ViewerKey exchanges one SDL key for
 * another and so has to run before that lookup. Nothing here keeps state between calls.
 */
#include "host/run/key_mapping.h"

namespace host {
namespace {

constexpr uint8_t kExtendedPrefix = 0xE0;
constexpr uint8_t kReleaseBit = 0x80;

// make is the press code with bit 7 clear, which leaves that bit free to mark a release.
struct KeyCode {
  uint8_t make = 0;  // 0: the key is not on the PC keyboard
  bool extended = false;
};

// Indexed by SDL scancode. Keys not set here keep make 0 and send nothing.
constexpr std::array<KeyCode, SDL_NUM_SCANCODES> BuildTable() {
  std::array<KeyCode, SDL_NUM_SCANCODES> t{};
  auto set = [&t](SDL_Scancode s, uint8_t make, bool extended = false) { t[s] = {make, extended}; };
  set(SDL_SCANCODE_ESCAPE, 0x01);
  // Digit row: 1..9 are 0x02..0x0A, 0 is 0x0B.
  for (int i = 0; i < 9; ++i) set(SDL_Scancode(SDL_SCANCODE_1 + i), uint8_t(0x02 + i));
  set(SDL_SCANCODE_0, 0x0B);
  set(SDL_SCANCODE_MINUS, 0x0C);
  set(SDL_SCANCODE_EQUALS, 0x0D);
  set(SDL_SCANCODE_BACKSPACE, 0x0E);
  set(SDL_SCANCODE_TAB, 0x0F);
  // SDL numbers letters alphabetically while scan codes follow the keyboard's rows, so each row is
  // spelled out: Q is 0x10 and P, the tenth, 0x19.
  const SDL_Scancode row_q[] = {SDL_SCANCODE_Q, SDL_SCANCODE_W, SDL_SCANCODE_E, SDL_SCANCODE_R,
                                SDL_SCANCODE_T, SDL_SCANCODE_Y, SDL_SCANCODE_U, SDL_SCANCODE_I,
                                SDL_SCANCODE_O, SDL_SCANCODE_P};
  for (int i = 0; i < 10; ++i) set(row_q[i], uint8_t(0x10 + i));
  set(SDL_SCANCODE_LEFTBRACKET, 0x1A);
  set(SDL_SCANCODE_RIGHTBRACKET, 0x1B);
  set(SDL_SCANCODE_RETURN, 0x1C);
  set(SDL_SCANCODE_LCTRL, 0x1D);
  // A is 0x1E and L, the ninth, 0x26.
  const SDL_Scancode row_a[] = {SDL_SCANCODE_A, SDL_SCANCODE_S, SDL_SCANCODE_D,
                                SDL_SCANCODE_F, SDL_SCANCODE_G, SDL_SCANCODE_H,
                                SDL_SCANCODE_J, SDL_SCANCODE_K, SDL_SCANCODE_L};
  for (int i = 0; i < 9; ++i) set(row_a[i], uint8_t(0x1E + i));
  set(SDL_SCANCODE_SEMICOLON, 0x27);
  set(SDL_SCANCODE_APOSTROPHE, 0x28);
  set(SDL_SCANCODE_GRAVE, 0x29);
  set(SDL_SCANCODE_LSHIFT, 0x2A);
  set(SDL_SCANCODE_BACKSLASH, 0x2B);
  set(SDL_SCANCODE_NONUSHASH, 0x2B);
  // Z is 0x2C and M, the seventh, 0x32.
  const SDL_Scancode row_z[] = {SDL_SCANCODE_Z, SDL_SCANCODE_X, SDL_SCANCODE_C, SDL_SCANCODE_V,
                                SDL_SCANCODE_B, SDL_SCANCODE_N, SDL_SCANCODE_M};
  for (int i = 0; i < 7; ++i) set(row_z[i], uint8_t(0x2C + i));
  set(SDL_SCANCODE_COMMA, 0x33);
  set(SDL_SCANCODE_PERIOD, 0x34);
  set(SDL_SCANCODE_SLASH, 0x35);
  set(SDL_SCANCODE_RSHIFT, 0x36);
  set(SDL_SCANCODE_KP_MULTIPLY, 0x37);
  set(SDL_SCANCODE_LALT, 0x38);
  set(SDL_SCANCODE_SPACE, 0x39);
  set(SDL_SCANCODE_CAPSLOCK, 0x3A);
  // F1 to F10 run from 0x3B to 0x44; F11 and F12 lie apart and are set singly.
  for (int i = 0; i < 10; ++i) set(SDL_Scancode(SDL_SCANCODE_F1 + i), uint8_t(0x3B + i));
  set(SDL_SCANCODE_NUMLOCKCLEAR, 0x45);
  set(SDL_SCANCODE_SCROLLLOCK, 0x46);
  set(SDL_SCANCODE_KP_7, 0x47);
  set(SDL_SCANCODE_KP_8, 0x48);
  set(SDL_SCANCODE_KP_9, 0x49);
  set(SDL_SCANCODE_KP_MINUS, 0x4A);
  set(SDL_SCANCODE_KP_4, 0x4B);
  set(SDL_SCANCODE_KP_5, 0x4C);
  set(SDL_SCANCODE_KP_6, 0x4D);
  set(SDL_SCANCODE_KP_PLUS, 0x4E);
  set(SDL_SCANCODE_KP_1, 0x4F);
  set(SDL_SCANCODE_KP_2, 0x50);
  set(SDL_SCANCODE_KP_3, 0x51);
  set(SDL_SCANCODE_KP_0, 0x52);
  set(SDL_SCANCODE_KP_PERIOD, 0x53);
  set(SDL_SCANCODE_NONUSBACKSLASH, 0x56);
  set(SDL_SCANCODE_F11, 0x57);
  set(SDL_SCANCODE_F12, 0x58);
  // The extended keys.
  set(SDL_SCANCODE_KP_ENTER, 0x1C, true);
  set(SDL_SCANCODE_RCTRL, 0x1D, true);
  set(SDL_SCANCODE_KP_DIVIDE, 0x35, true);
  set(SDL_SCANCODE_RALT, 0x38, true);
  set(SDL_SCANCODE_HOME, 0x47, true);
  set(SDL_SCANCODE_UP, 0x48, true);
  set(SDL_SCANCODE_PAGEUP, 0x49, true);
  set(SDL_SCANCODE_LEFT, 0x4B, true);
  set(SDL_SCANCODE_RIGHT, 0x4D, true);
  set(SDL_SCANCODE_END, 0x4F, true);
  set(SDL_SCANCODE_DOWN, 0x50, true);
  set(SDL_SCANCODE_PAGEDOWN, 0x51, true);
  set(SDL_SCANCODE_INSERT, 0x52, true);
  set(SDL_SCANCODE_DELETE, 0x53, true);
  set(SDL_SCANCODE_LGUI, 0x5B, true);
  set(SDL_SCANCODE_RGUI, 0x5C, true);
  set(SDL_SCANCODE_APPLICATION, 0x5D, true);
  return t;
}

constexpr std::array<KeyCode, SDL_NUM_SCANCODES> kKeyCodes = BuildTable();

// The list may hold at most six bytes, the size of the array; Pause uses all of them.
ScanBytes Bytes(std::initializer_list<uint8_t> list) {
  ScanBytes b;
  for (uint8_t v : list) b.bytes[b.count++] = v;
  return b;
}

}  // namespace

ScanBytes ScanCodeBytes(SDL_Scancode key, bool pressed) {
  if (key == SDL_SCANCODE_PAUSE) {
    if (!pressed) return {};
    // The release is already part of the press: 0x9D and 0xC5 are 0x1D and 0x45 with bit 7 set.
    return Bytes({0xE1, 0x1D, 0x45, 0xE1, 0x9D, 0xC5});
  }
  if (key == SDL_SCANCODE_PRINTSCREEN) {
    // The release undoes the press in reverse order: 0x37 becomes 0xB7 and goes first, then 0x2A
    // as 0xAA.
    return pressed ? Bytes({0xE0, 0x2A, 0xE0, 0x37}) : Bytes({0xE0, 0xB7, 0xE0, 0xAA});
  }
  // Must come before the table access, which does not check its index.
  if (key < 0 || key >= SDL_NUM_SCANCODES) return {};
  const KeyCode code = kKeyCodes[key];
  if (code.make == 0) return {};
  // Releasing Left gives 0x4B | 0x80 = 0xCB, sent as E0 CB.
  const uint8_t byte = pressed ? code.make : uint8_t(code.make | kReleaseBit);
  return code.extended ? Bytes({kExtendedPrefix, byte}) : Bytes({byte});
}

// Apply it to press and release alike, or the program would see a make code without its matching
// release. Left then sends 4A, with no E0 before it.
SDL_Scancode ViewerKey(SDL_Scancode key) {
  switch (key) {
    case SDL_SCANCODE_LEFT:
      return SDL_SCANCODE_KP_MINUS;
    case SDL_SCANCODE_RIGHT:
      return SDL_SCANCODE_KP_PLUS;
    default:
      return key;
  }
}

}  // namespace host
