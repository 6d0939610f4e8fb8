#pragma once
// The main loop's own state.
namespace q2 {

struct LoopState {
  float SceneClock = 0.0f;
  float PrevSceneClock = 0.0f;
};

}  // namespace q2
