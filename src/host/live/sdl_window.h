#pragma once
// The live window: a resizable SDL window that shows the filtered picture in
// the 4:3 shape of a monitor, centred, with black bars where the window's
// shape differs, and the host's overlay over it.
#include <SDL.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/live/overlay_canvas.h"
#include "host/live/window_size.h"
#include "host/run/display_filter.h"
#include "pc/vga_scanout.h"

namespace host {

inline constexpr const char* kWindowTitle = "quellorbinade 2";

class SdlWindow {
 public:
  SdlWindow() = default;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;
  ~SdlWindow();

  // size: the window's (unset: DefaultWindowSize of the usable screen).
  bool Open(bool fullscreen, Look look, std::string& error,
            std::optional<ViewRect> size = std::nullopt);
  // The window system's connection is gone: nothing of the window can be
  // destroyed any more (SDL would wait for the server to confirm), so it is
  // left to the process's end.
  void Abandon() {
    window_ = nullptr, renderer_ = nullptr, texture_ = nullptr, overlay_texture_ = nullptr;
  }
  void ToggleFullscreen();
  bool IsFullscreen() const;
  void Resize(int width, int height) { SDL_SetWindowSize(window_, width, height); }
  // Shows picture in the window's 4:3 area, its look made once per picture
  // that differs from the one shown. Drawn by a graphics card, the CPU does
  // only the look's own pass at the scanout's width (320 x 1200 for crt,
  // 320 x 400 for raw) and the renderer scales that to the window (linear
  // for crt, nearest for raw); drawn by the processor, the look is made at
  // the shown size (again when that changes) straight into the window
  // system's buffer. The overlay (null: none) is drawn over it, scaled up
  // from its size.
  void Show(const pc::Picture& picture, const OverlayCanvas* overlay = nullptr);
  // Draws the picture shown again, laid out for the window's size now (the
  // window was uncovered or resized, or the overlay changed).
  void Redraw(const OverlayCanvas* overlay = nullptr);
  // "" when the window is drawn without a renderer.
  const char* RendererName() const {
    SDL_RendererInfo info{};
    return renderer_ && SDL_GetRendererInfo(renderer_, &info) == 0 ? info.name : "";
  }
  uint32_t Id() const { return window_ ? SDL_GetWindowID(window_) : 0; }
  // The last picture shown, filtered to the shown size (for screenshots).
  const std::vector<uint8_t>& ShownPixels();
  ViewRect ShownRect() const { return shown_; }
  // Where the picture goes in the renderer's output as it is now.
  ViewRect OutputRect() const;
  // A point of the window's (mouse events') coordinates in output pixels.
  void ToOutput(int x, int y, int& out_x, int& out_y) const;

 private:
  // The picture's look at the scanout's width into the texture; false when
  // it could not be made.
  bool Upload(const pc::Picture& picture);
  // Without a renderer: bars, the look at the shown size and the overlay
  // written into the window system's buffer.
  void DrawToSurface(const OverlayCanvas* overlay);
  void OutputSize(int& width, int& height) const;
  void DrawOverlay(const OverlayCanvas& overlay, const SDL_Rect& dst);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  SDL_Texture* overlay_texture_ = nullptr;
  ViewRect overlay_size_;
  bool overlay_shown_ = false;  // the picture on the screen has the overlay over it
  Look look_ = Look::kCrt;
  SDL_Rect windowed_{};        // where the window was before full screen
  bool managed_full_ = false;  // full screen given by a window manager
  // No renderer: drawn by the processor into the window system's buffer.
  bool to_surface_ = false;
  ViewRect texture_size_;
  ViewRect shown_;
  pc::Picture last_;             // the picture last shown
  bool has_picture_ = false;     // last_ holds one
  bool look_made_ = false;       // source_ (and the texture) hold last_'s look
  ViewRect look_size_;           // source_'s size
  std::vector<uint8_t> source_;  // that look, RGB888
  std::vector<uint8_t> pixels_;
  DisplayFilter filter_;
};

}  // namespace host
