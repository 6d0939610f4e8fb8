#include "host/live/sdl_window.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "host/live/window_icon.h"

namespace host {
namespace {

// Whether the renderer's OpenGL is a rasterizer that runs on the processor
// (Mesa's llvmpipe or softpipe, without a graphics card).
bool GlDrawsOnTheProcessor(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name) return false;
  const std::string_view name = info.name;
  if (name.substr(0, 6) != "opengl") return false;
  // The renderer's context is current once it is made.
  using GetString = const unsigned char* (*)(unsigned int);
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (!get_string) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const unsigned char* text = get_string(kGlRenderer);
  if (!text) return false;
  std::string gl = reinterpret_cast<const char*>(text);
  std::transform(gl.begin(), gl.end(), gl.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const char* software : {"llvmpipe", "softpipe", "software rasterizer", "swrast"}) {
    if (gl.find(software) != std::string::npos) return true;
  }
  return false;
}

// One row of RGB888 dots as 32-bit 0x00RRGGBB pixels.
void ToPixels(const uint8_t* from, int width, uint32_t* to) {
  if (width <= 0) return;
  // Four bytes read at once, R G B and the next dot's R: swapped, the first
  // three are the pixel (the row's last dot is read on its own, so nothing
  // past the picture is).
  int x = 0;
  for (; x + 1 < width; ++x, from += 3) {
    uint32_t four;
    std::memcpy(&four, from, sizeof four);
    if constexpr (std::endian::native == std::endian::little) four = __builtin_bswap32(four);
    to[x] = four >> 8;
  }
  to[x] = uint32_t{from[0]} << 16 | uint32_t{from[1]} << 8 | from[2];
}

#if defined(__x86_64__)
// The same, four dots (twelve bytes) a shuffle.
__attribute__((target("ssse3"))) void ToPixelsSsse3(const uint8_t* from, int width, uint32_t* to) {
  const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
  int x = 0;
  for (; x + 6 <= width; x += 4, from += 12) {  // sixteen bytes read: two dots to spare
    const __m128i dots = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(to + x), _mm_shuffle_epi8(dots, order));
  }
  ToPixels(from, width - x, to + x);
}
#endif

// RGB888 rows of width dots as 32-bit 0x00RRGGBB rows pitch bytes apart.
void ToPixelRows(const uint8_t* from, int width, int height, uint8_t* to, int pitch) {
#if defined(__x86_64__)
  const auto to_pixels = __builtin_cpu_supports("ssse3") ? ToPixelsSsse3 : ToPixels;
#else
  const auto to_pixels = ToPixels;
#endif
  for (int y = 0; y < height; ++y) {
    to_pixels(from + size_t(y) * width * 3, width,
              reinterpret_cast<uint32_t*>(to + ptrdiff_t{y} * pitch));
  }
}

// Black bars where the window's size differs from shown's.
std::array<SDL_Rect, 4> Bars(const ViewRect& shown, int width, int height) {
  const int right = shown.x + shown.width, bottom = shown.y + shown.height;
  return {SDL_Rect{0, 0, shown.x, height},
          {right, 0, width - right, height},
          {0, 0, width, shown.y},
          {0, bottom, width, height - bottom}};
}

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
  // Where the processor draws (OpenGL on it emulates a graphics card with a
  // thread per core; SDL's software renderer scales on the processor too),
  // the window is drawn straight into the window system's buffer: the look
  // made at the shown size (what a still of that size shows) costs less
  // than any scale of the look's pass, and nothing is copied again. A
  // renderer asked for by name stays, unless it is SDL's software one.
  SDL_RendererInfo info{};
  if (!renderer_ ||
      (SDL_GetRendererInfo(renderer_, &info) == 0 && info.flags & SDL_RENDERER_SOFTWARE) ||
      (!SDL_GetHint(SDL_HINT_RENDER_DRIVER) && GlDrawsOnTheProcessor(renderer_))) {
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    to_surface_ = SDL_GetWindowSurface(window_) != nullptr;
    if (!to_surface_) renderer_ = SDL_CreateRenderer(window_, -1, 0);  // a renderer after all
  }
  if (!to_surface_ && !renderer_) {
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

void SdlWindow::Show(const pc::Picture& picture, const OverlayCanvas* overlay) {
  // A picture like the one on the screen (a paused scene, the dark opening,
  // a frame the program composed again unchanged) is already there: neither
  // its look nor its upload nor a present is needed, unless the window's
  // size has changed or an overlay is to be drawn or taken away.
  const ViewRect output = OutputRect();
  if (output.width <= 0 || output.height <= 0) return;  // minimised
  const bool same = has_picture_ && look_made_ && picture.rgb == last_.rgb;
  if (same && output == shown_ && !overlay && !overlay_shown_) return;
  if (!same) {
    last_ = picture;
    has_picture_ = true;
    look_made_ = false;
  }
  Redraw(overlay);
}

bool SdlWindow::Upload(const pc::Picture& picture) {
  const ViewRect size{0, 0, pc::Picture::kWidth,
                      look_ == Look::kCrt ? 3 * pc::Picture::kHeight : pc::Picture::kHeight};
  if (!texture_ || !(texture_size_ == size)) {
    if (texture_) SDL_DestroyTexture(texture_);
    // 32-bit pixels: what renderers hold natively, so neither the upload
    // nor the copy converts (a 24-bit texture costs the software renderer
    // more than everything else in a frame).
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 size.width, size.height);
    texture_size_ = size;
    if (!texture_) return false;
    SDL_SetTextureScaleMode(texture_,
                            look_ == Look::kCrt ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  filter_.Apply(picture, look_, size.width, size.height, source_);
  look_size_ = size;
  if (source_.empty()) return false;
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &locked, &pitch) != 0) return false;
  ToPixelRows(source_.data(), size.width, size.height, static_cast<uint8_t*>(locked), pitch);
  SDL_UnlockTexture(texture_);
  return true;
}

void SdlWindow::OutputSize(int& width, int& height) const {
  width = height = 0;
  if (renderer_) {
    SDL_GetRendererOutputSize(renderer_, &width, &height);
  } else if (window_) {
    SDL_GetWindowSizeInPixels(window_, &width, &height);
  }
}

ViewRect SdlWindow::OutputRect() const {
  int width = 0, height = 0;
  OutputSize(width, height);
  return FitFourByThree(width, height);
}

void SdlWindow::ToOutput(int x, int y, int& out_x, int& out_y) const {
  int window_width = 0, window_height = 0, width = 0, height = 0;
  SDL_GetWindowSize(window_, &window_width, &window_height);
  OutputSize(width, height);
  out_x = window_width > 0 ? static_cast<int>(int64_t{x} * width / window_width) : x;
  out_y = window_height > 0 ? static_cast<int>(int64_t{y} * height / window_height) : y;
}

void SdlWindow::Redraw(const OverlayCanvas* overlay) {
  if (!has_picture_) return;
  if (to_surface_) {
    DrawToSurface(overlay);
    return;
  }
  shown_ = OutputRect();
  if (shown_.width <= 0 || shown_.height <= 0) return;  // minimised
  if (!look_made_) look_made_ = Upload(last_);
  if (!look_made_) return;
  // Black bars where the window's shape differs, the picture over the rest:
  // every pixel drawn once, no clear of the whole window first.
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  for (const SDL_Rect& bar : Bars(shown_, width, height)) {
    if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
  }
  const SDL_Rect dst{shown_.x, shown_.y, shown_.width, shown_.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  overlay_shown_ = overlay && overlay->Width() > 0 && overlay->Height() > 0;
  if (overlay_shown_) DrawOverlay(*overlay, dst);
  SDL_RenderPresent(renderer_);
}

void SdlWindow::DrawToSurface(const OverlayCanvas* overlay) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_);  // made anew for a new size
  if (!surface) return;
  shown_ = FitFourByThree(surface->w, surface->h);
  if (shown_.width <= 0 || shown_.height <= 0) return;  // minimised
  const ViewRect size{0, 0, shown_.width, shown_.height};
  if (!look_made_ || !(look_size_ == size)) {
    filter_.Apply(last_, look_, size.width, size.height, source_);
    look_size_ = size;
    look_made_ = !source_.empty();
  }
  if (!look_made_) return;
  for (const SDL_Rect& bar : Bars(shown_, surface->w, surface->h)) {
    if (bar.w > 0 && bar.h > 0) SDL_FillRect(surface, &bar, SDL_MapRGB(surface->format, 0, 0, 0));
  }
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return;
  const int bytes = surface->format->BytesPerPixel;
  uint8_t* const at = static_cast<uint8_t*>(surface->pixels) +
                      ptrdiff_t{shown_.y} * surface->pitch + ptrdiff_t{shown_.x} * bytes;
  if (surface->format->format == SDL_PIXELFORMAT_RGB888) {
    ToPixelRows(source_.data(), size.width, size.height, at, surface->pitch);
  } else {
    SDL_ConvertPixels(size.width, size.height, SDL_PIXELFORMAT_RGB24, source_.data(),
                      size.width * 3, surface->format->format, at, surface->pitch);
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  overlay_shown_ = overlay && overlay->Width() > 0 && overlay->Height() > 0;
  if (overlay_shown_) {
    // Blended over the picture and scaled up to it, nearest, as a renderer
    // draws its texture.
    SDL_Surface* over = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(overlay->Pixels().data()), overlay->Width(), overlay->Height(), 32,
        overlay->Width() * 4, SDL_PIXELFORMAT_ARGB8888);
    if (over) {
      SDL_SetSurfaceBlendMode(over, SDL_BLENDMODE_BLEND);
      SDL_Rect dst{shown_.x, shown_.y, shown_.width, shown_.height};
      SDL_BlitScaled(over, nullptr, surface, &dst);
      SDL_FreeSurface(over);
    }
  }
  SDL_UpdateWindowSurface(window_);
}

void SdlWindow::DrawOverlay(const OverlayCanvas& overlay, const SDL_Rect& dst) {
  const ViewRect size{0, 0, overlay.Width(), overlay.Height()};
  if (!overlay_texture_ || !(overlay_size_ == size)) {
    if (overlay_texture_) SDL_DestroyTexture(overlay_texture_);
    overlay_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                         SDL_TEXTUREACCESS_STREAMING, size.width, size.height);
    overlay_size_ = size;
    if (!overlay_texture_) return;
    SDL_SetTextureBlendMode(overlay_texture_, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(overlay_texture_, SDL_ScaleModeNearest);
  }
  if (SDL_UpdateTexture(overlay_texture_, nullptr, overlay.Pixels().data(), overlay.Width() * 4) ==
      0) {
    SDL_RenderCopy(renderer_, overlay_texture_, nullptr, &dst);
  }
}

const std::vector<uint8_t>& SdlWindow::ShownPixels() {
  // Drawn into the window's buffer, the look shown is the one made.
  if (look_made_ && look_size_ == ViewRect{0, 0, shown_.width, shown_.height}) return source_;
  filter_.Apply(last_, look_, shown_.width, shown_.height, pixels_);
  return pixels_;
}

}  // namespace host
