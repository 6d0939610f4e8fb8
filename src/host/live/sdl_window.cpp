#include "host/live/sdl_window.h"

#include <algorithm>
#include <cstddef>

#include "host/live/window_icon.h"

namespace host {
namespace {

void SetIcon(SDL_Window* window) {
  Image icon;
  std::string error;
  if (!WindowIcon(icon, error)) return;  // the window works without one
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      icon.pixels.data(), icon.width, icon.height, 24, icon.width * 3, SDL_PIXELFORMAT_RGB24);
  if (!surface) return;
  SDL_SetWindowIcon(window, surface);  // copied by SDL
  SDL_FreeSurface(surface);
}

}  // namespace

SdlWindow::~SdlWindow() {
  if (overlay_texture_) SDL_DestroyTexture(overlay_texture_);
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

bool SdlWindow::Open(bool fullscreen, Look look, std::string& error, std::optional<ViewRect> size) {
  look_ = look;
  if (!size) {
    SDL_Rect usable{0, 0, 1024, 768};
    SDL_GetDisplayUsableBounds(0, &usable);
    size = DefaultWindowSize(usable.w, usable.h);
  }
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             size->width, size->height, flags);
  if (!window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
  SetIcon(window_);
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  if (fullscreen) ToggleFullscreen();
  return true;
}

bool SdlWindow::IsFullscreen() const {
  return SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// Full screen is asked of the window manager; without one nothing changes
// the window while SDL takes it to be as large as the display. So without
// one the window itself is first moved and sized to cover the display, and
// given back its place on the way out. A window manager (it gives the window
// a frame) keeps the window's place itself: moving the window as well would
// count the frame twice and shift it at every round trip.
void SdlWindow::ToggleFullscreen() {
  if (IsFullscreen()) {
    SDL_SetWindowFullscreen(window_, 0);
    if (!managed_full_) {
      SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
      SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    }
    return;
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  managed_full_ = SDL_GetWindowBordersSize(window_, &top, &left, &bottom, &right) == 0 &&
                  (top | left | bottom | right) != 0;
  SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  SDL_Rect display{};
  const int index = SDL_GetWindowDisplayIndex(window_);
  if (!managed_full_ && index >= 0 && SDL_GetDisplayBounds(index, &display) == 0) {
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
  }
  SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

ViewRect SdlWindow::OutputRect() const {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  return FitFourByThree(width, height);
}

void SdlWindow::ToOutput(int x, int y, int& out_x, int& out_y) const {
  int window_width = 0, window_height = 0, width = 0, height = 0;
  SDL_GetWindowSize(window_, &window_width, &window_height);
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  out_x = window_width > 0 ? static_cast<int>(int64_t{x} * width / window_width) : x;
  out_y = window_height > 0 ? static_cast<int>(int64_t{y} * height / window_height) : y;
}

void SdlWindow::Show(const pc::Picture& picture, const OverlayCanvas* overlay) {
  shown_ = OutputRect();
  if (shown_.width <= 0 || shown_.height <= 0) return;  // minimised
  last_ = picture;
  const ViewRect source{0, 0, pc::Picture::kWidth,
                        look_ == Look::kCrt ? 3 * pc::Picture::kHeight : pc::Picture::kHeight};
  if (!texture_ || !(texture_size_ == source)) {
    if (texture_) SDL_DestroyTexture(texture_);
    // 32-bit pixels: what renderers hold natively, so neither the upload
    // nor the copy converts (a 24-bit texture costs the software renderer
    // more than everything else in a frame).
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 source.width, source.height);
    texture_size_ = source;
    if (!texture_) return;
    SDL_SetTextureScaleMode(texture_,
                            look_ == Look::kCrt ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  filter_.Apply(picture, look_, source.width, source.height, source_);
  if (source_.empty()) return;
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &locked, &pitch) != 0) return;
  const uint8_t* from = source_.data();
  for (int y = 0; y < source.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked) + ptrdiff_t{y} * pitch);
    for (int x = 0; x < source.width; ++x, from += 3) {
      row[x] = uint32_t{from[0]} << 16 | uint32_t{from[1]} << 8 | from[2];
    }
  }
  SDL_UnlockTexture(texture_);
  Present(overlay);
}

void SdlWindow::Redraw(const OverlayCanvas* overlay) {
  if (!texture_) return;
  shown_ = OutputRect();
  if (shown_.width <= 0 || shown_.height <= 0) return;
  Present(overlay);
}

void SdlWindow::Present(const OverlayCanvas* overlay) {
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  const SDL_Rect dst{shown_.x, shown_.y, shown_.width, shown_.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  if (overlay && overlay->Width() > 0 && overlay->Height() > 0) {
    const ViewRect size{0, 0, overlay->Width(), overlay->Height()};
    if (!overlay_texture_ || !(overlay_size_ == size)) {
      if (overlay_texture_) SDL_DestroyTexture(overlay_texture_);
      overlay_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STREAMING, size.width, size.height);
      overlay_size_ = size;
      if (overlay_texture_) {
        SDL_SetTextureBlendMode(overlay_texture_, SDL_BLENDMODE_BLEND);
        SDL_SetTextureScaleMode(overlay_texture_, SDL_ScaleModeNearest);
      }
    }
    if (overlay_texture_ && SDL_UpdateTexture(overlay_texture_, nullptr, overlay->Pixels().data(),
                                              overlay->Width() * 4) == 0) {
      SDL_RenderCopy(renderer_, overlay_texture_, nullptr, &dst);
    }
  }
  SDL_RenderPresent(renderer_);
}

const std::vector<uint8_t>& SdlWindow::ShownPixels() {
  filter_.Apply(last_, look_, shown_.width, shown_.height, pixels_);
  return pixels_;
}

}  // namespace host
