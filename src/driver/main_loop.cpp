/*
 * Runs the show as a function of one clock. Each pass derives SceneClock, in patterns, from the
 * music's tick count, picks the scene for that time, steps the ray tracer, draws the layers and
 * text in a fixed order, presents the picture and only then handles the keys. The layers with a
 * fade draw nothing at strength 0. A seek has to change the tick count, since the next pass
 * overwrites a clock that was merely set.
 */
#include "driver/main_loop.h"

#include <cmath>
#include <string>

#include "display/frame_buffer.h"
#include "display/number_text.h"
#include "display/output.h"
#include "driver/startup.h"
#include "driver/timeline.h"
#include "layers/greeting_names.h"
#include "layers/ground_plane.h"
#include "layers/text.h"
#include "layers/warp_layers.h"
#include "music/music.h"
#include "raytrace/camera_path.h"
#include "raytrace/lens_flares.h"
#include "raytrace/ray_budget.h"
#include "raytrace/scene_sets.h"
#include "state/intro.h"
#include "state/numeric.h"
#include "state/portable_math.h"

namespace q2 {
namespace {

// Press codes: a release code has bit 7 set (0x81 for Escape), so letting a key go matches none of
// these.
constexpr uint8_t kKeyEscape = 0x01;
constexpr uint8_t kKeyPadPlus = 0x4E;
constexpr uint8_t kKeyPadMinus = 0x4A;

void AdvanceSceneClock(Intro& intro) {
  LoopState& loop = intro.loop;
  loop.PrevSceneClock = loop.SceneClock;
  // Divided as double, so the clock keeps its fraction, and worked out anew each pass, so no
  // rounding error adds up.
  loop.SceneClock = static_cast<float>(static_cast<double>(intro.music.MusicTickCount) /
                                       kTicksPerRow / kRowsPerPattern);
}

void DrawWarpTunnel(Intro& intro, float t) {
  const float f = FadeStrength(kWarpTunnelFade, t);
  if (!(f > 0)) return;
  if (SetRampLinear(intro, Low16Signed(Trunc(12.0 * f)), Low16Signed(Trunc(6.0 * f)),
                    Low16Signed(Trunc(24.0 * f)))) {
    DrawWarpPlain(intro, Low16Signed(Trunc(-300.0 * t)));
  }
}

// The ground-plane bands' brightness: a cosine limited to 0..1 as a single.
double Wave(double angle) {
  return Clamp01(static_cast<float>(Cos(angle)));
}

void DrawGroundPlanes(Intro& intro, float t) {
  const float f = FadeStrength(kGroundPlaneFade, t);
  if (!(f > 0)) return;
  // At t = 4 this runs k from 7 to 9. The q wave peaks where k = 2t; for 7 and 9 its angle is 2
  // and -2 radians, whose negative cosine is cut to 0, so band 8 alone is lit.
  const int32_t hi = Trunc(2.0 * t + 1.5);
  const int32_t lo = Trunc(2.0 * t - 0.5);
  for (int32_t k = lo; k <= hi; ++k) {
    const double fd = f;
    // p runs 0.1 ahead of q on the clock and r 0.1 behind, so a band's three parts peak one after
    // the other.
    const double p = Wave(2.0 * (2.0 * (t + 0.1) - k)) * fd * 48 * 0.3;
    const double q = Wave(2.0 * (2.0 * t - k)) * fd * fd * 48 * 0.5;
    const double r = Wave(2.0 * (2.0 * (t - 0.1) - k)) * fd * 48 * 1.2;
    if (SetRampLinear(intro, Low16Signed(Trunc(0.5 * r)), Low16Signed(Trunc(0.7 * p + 0.4 * q)),
                      Low16Signed(Trunc(p + q + r)))) {
      const int16_t band = static_cast<int16_t>(static_cast<uint16_t>(80 * k));  // a 16-bit product
      DrawGroundPlane(intro, Low16Signed(Trunc(band - 350.0 * t)));
    }
  }
}

void DrawShadedWarps(Intro& intro, float t) {
  const float f = FadeStrength(kShadedWarpsFade, t);
  if (!(f > 0)) return;
  const double fd = f;
  const int16_t g = Low16Signed(Trunc(fd * 96 * 0.9));
  SetRampUpper(intro, g, g, g);
  DrawWarpShadedA(intro, Low16Signed(Trunc(-300.0 * t)));
  SetRampUpper(intro, Low16Signed(Trunc(fd * 96 * 0.9)), Low16Signed(Trunc(fd * 96 * 0.7)),
               Low16Signed(Trunc(fd * 96 * 0.0)));
  DrawWarpShadedB(intro, Low16Signed(Trunc(-731.0 * t)));
}

void DrawPlasmaAndGreetings(Intro& intro, float t) {
  const float f = FadeStrength(kPlasmaFade, t);
  if (!(f > 0)) return;
  // True on the first pass in each 1/32 of the clock. From 18.02 to 18.04 the truncated products
  // go from 576 to 577, so a name is drawn, with index Trunc(1.28) = 1. A slow pass that crosses
  // several steps shows only the last one's name.
  const bool new_step = Trunc(intro.loop.PrevSceneClock * 32.0) != Trunc(t * 32.0);
  if (new_step && t >= 18 && t < 20) {
    const int16_t g = Low16Signed(Trunc(double{f} * 48 * 1.8));
    SetRampLinear(intro, g, g, g);
    const int16_t x = static_cast<int16_t>(30 + intro.random.Below(100));  // drawn first
    const int16_t y = static_cast<int16_t>(10 + intro.random.Below(72));
    const int32_t index = Trunc((t - 18.0) * 32);  // 0..63 while 18 <= t < 20
    DrawTextCentred(intro, x, y, GreetingNames[static_cast<size_t>(index) % GreetingNames.size()]);
  } else {
    const int16_t g = Low16Signed(Trunc(double{f} * 24));
    SetRampLinear(intro, g, g, g);
  }
  DrawPlasma(intro, Low16Signed(Trunc(300.0 * t)));
}

void DrawDebugOverlay(Intro& intro, float t) {
  DrawText(intro, 0, 1, IntToStr(intro.raytrace.RaysTraced, 0));
  DrawTextCentred(intro, 80, 1, IntToStr(static_cast<int32_t>(intro.pc.heap.FreeBytes()), 0));
  const std::string s = RealToStr(t, 0, 2);
  DrawText(intro, static_cast<int16_t>(159 - TextWidth(s)), 1, s);
}

void DrawTitleCards(Intro& intro, float t) {
  // In 64ths of the clock: the first card shows from 1.96875 until 2.5, the second from 6 until
  // 6.5.
  const int16_t m = Low16Signed(Trunc(t * 64.0));
  if (m >= 126 && m <= 159) {
    DrawTextCentred(intro, 80, 46, "k y v");
  } else if (m >= 384 && m <= 415) {
    DrawTextCentred(intro, 80, 46, "q u e l l o r b i n a d e   2");
  }
}

void Present(Intro& intro) {
  if (intro.settings.HiColorEnabled) {
    if (intro.settings.HiColor15Bit) {
      PresentHiColor15(intro);
    } else {
      PresentHiColor16(intro);
    }
  } else {
    PresentFakeTruecolor(intro);
  }
}

void HandleKeys(Intro& intro) {
  KeyboardState& k = intro.keyboard;
  while (k.KeyRingTail != k.KeyRingHead) {
    const uint8_t c = k.KeyRing[k.KeyRingTail];
    float& clock = intro.loop.SceneClock;
    if (c == kKeyPadPlus && intro.settings.DebugMode) {
      // From 5.7 this goes to 6, and the minus key goes to 4. SeekToClock reads the clock, so it
      // is set first.
      clock = std::trunc(clock) + 1.0f;
      SeekToClock(intro);
    } else if (c == kKeyPadMinus && intro.settings.DebugMode) {
      clock = std::trunc(clock) - 1.0f;
      if (clock < 0) clock = 0;
      SeekToClock(intro);
    } else if (c == kKeyEscape) {
      Shutdown(intro);
    }
    ++k.KeyRingTail;
  }
}

}  // namespace

void SeekSong(Intro& intro, uint16_t order, uint16_t row, int32_t tick) {
  // A timer interrupt between these writes could meet the new song position with the old tick
  // count. Interrupts are on afterwards, whatever they were before the call.
  intro.pc.DisableInterrupts();
  SetSongPosition(intro, order, row);
  intro.music.MusicTickCount = tick;
  intro.raytrace.RayDeadline = tick;
  intro.pc.EnableInterrupts();
}

void SeekToClock(Intro& intro) {
  const int32_t o = Round(intro.loop.SceneClock);
  SeekSong(intro, Low16(o), 0, static_cast<int32_t>(static_cast<uint32_t>(o) * kTicksPerPattern));
}

void RunFrame(Intro& intro) {
  intro.pc.cpu.Charge(intro.costs.pass + intro.costs.scene_setup);
  AdvanceSceneClock(intro);
  const float t = intro.loop.SceneClock;
  LoadSceneSet(intro.raytrace, t);
  intro.raytrace.RayGainPrevious = intro.raytrace.RayGain;
  UpdateCameraPath(intro, t);
  intro.display.ImageEnergy = static_cast<float>(intro.display.ImageEnergy * 0.8);
  RunRaytracerStep(intro);
  DrawWarpTunnel(intro, t);
  DrawGroundPlanes(intro, t);
  DrawShadedWarps(intro, t);
  DrawPlasmaAndGreetings(intro, t);
  if (t < 8 || t > 12) DrawLensFlares(intro);
  if (intro.settings.DebugMode) DrawDebugOverlay(intro, t);
  if (intro.music.MusicPaused) DrawTextCentred(intro, 80, 46, "paused");
  DrawTitleCards(intro, t);
  Present(intro);
  // t was read at the top of the pass, so a seek made here shows from the next pass on.
  HandleKeys(intro);
  if (intro.music.SongEnded) Shutdown(intro);
}

void RunPass(Intro& intro) {
  RunFrame(intro);
  intro.pc.EndOfFrame();
}

void RunMainLoop(Intro& intro) {
  for (;;) RunPass(intro);
}

}  // namespace q2
