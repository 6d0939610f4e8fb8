#pragma once
// A suite of window tests under an X server of its own, whose screen size
// the suite names (Suite::kScreen, "WxH"), with SDL's dummy audio driver
// (sound taken at the real rate), and the events its tests push.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/virtual_x_server.h"

namespace host {

template <class Suite>
class WindowSuite : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_.Start(Suite::kScreen);
    display_ = server_.Display();
  }

  static void TearDownTestSuite() { server_.Stop(); }

  void SetUp() override {
    if (display_.empty()) GTEST_SKIP() << "Xvfb is not available";
    q2::testing::UseVirtualDisplay(display_);
  }

  static void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
  // A key pressed and released.
  static void Press(uint32_t window_id, SDL_Scancode key) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = window_id;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = key;
    e.key.keysym.sym = SDL_GetKeyFromScancode(key);
    Push(e);
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    Push(e);
  }
  // The left button pressed and released at (x, y) of the window.
  static void Click(uint32_t window_id, int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.windowID = window_id;
    e.button.button = SDL_BUTTON_LEFT;
    e.button.state = SDL_PRESSED;
    e.button.x = x;
    e.button.y = y;
    Push(e);
    e.type = SDL_MOUSEBUTTONUP;
    e.button.state = SDL_RELEASED;
    Push(e);
  }
  static void Quit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    Push(e);
  }

  static inline q2::testing::VirtualXServer server_;
  static inline std::string display_;
};

}  // namespace host
