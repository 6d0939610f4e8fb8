#include "host/live/sdl_window.h"

#include <algorithm>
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
  // OpenGL on the processor emulates a graphics card, with a thread per
  // core: its scale of each picture cost five times what SDL's own software
  // renderer takes for the same texture, scaled linearly as well and drawn
  // straight into the window system's buffer (not through GL again). A
  // renderer asked for by name stays.
  if (renderer_ && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) && GlDrawsOnTheProcessor(renderer_)) {
    SDL_DestroyRenderer(renderer_);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);  // OpenGL after all
  }
  if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (!renderer_) {
    error = std::string("cannot draw in the window: ") + SDL_GetError();
    return false;
  }
  // Without a graphics card a scale costs the processor as much as making
  // the look at the size drawn (which is what a still of that size shows),
  // and a copy of that size is a plain blit.
  SDL_RendererInfo info{};
  at_shown_size_ =
      SDL_GetRendererInfo(renderer_, &info) == 0 && (info.flags & SDL_RENDERER_SOFTWARE) != 0;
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
  const bool same = has_picture_ && uploaded_ && picture.rgb == last_.rgb;
  if (same && output == shown_ && !overlay && !overlay_shown_) return;
  if (!same) {
    last_ = picture;
    has_picture_ = true;
    uploaded_ = false;
  }
  Redraw(overlay);
}

ViewRect SdlWindow::TextureSize(const ViewRect& shown) const {
  if (at_shown_size_) return {0, 0, shown.width, shown.height};
  return {0, 0, pc::Picture::kWidth,
          look_ == Look::kCrt ? 3 * pc::Picture::kHeight : pc::Picture::kHeight};
}

bool SdlWindow::Upload(const pc::Picture& picture, const ViewRect& size) {
  if (!texture_ || !(texture_size_ == size)) {
    if (texture_) SDL_DestroyTexture(texture_);
    // 32-bit pixels: what renderers hold natively, so neither the upload
    // nor the copy converts (a 24-bit texture costs the software renderer
    // more than everything else in a frame).
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                 size.width, size.height);
    texture_size_ = size;
    if (!texture_) return false;
    SDL_SetTextureScaleMode(texture_, look_ == Look::kCrt && !at_shown_size_
                                          ? SDL_ScaleModeLinear
                                          : SDL_ScaleModeNearest);
  }
  filter_.Apply(picture, look_, size.width, size.height, source_);
  if (source_.empty()) return false;
  // The software renderer's lock is the texture's own pixels: the look's
  // rows are converted straight into what is copied to the window.
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &locked, &pitch) != 0) return false;
#if defined(__x86_64__)
  const auto to_pixels = __builtin_cpu_supports("ssse3") ? ToPixelsSsse3 : ToPixels;
#else
  const auto to_pixels = ToPixels;
#endif
  for (int y = 0; y < size.height; ++y) {
    to_pixels(source_.data() + size_t(y) * size.width * 3, size.width,
              reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked) + ptrdiff_t{y} * pitch));
  }
  SDL_UnlockTexture(texture_);
  return true;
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

void SdlWindow::Redraw(const OverlayCanvas* overlay) {
  if (!has_picture_) return;
  shown_ = OutputRect();
  if (shown_.width <= 0 || shown_.height <= 0) return;  // minimised
  // At the shown size, a window of another size needs the look made anew.
  const ViewRect size = TextureSize(shown_);
  if (!uploaded_ || !(texture_size_ == size)) uploaded_ = Upload(last_, size);
  if (!uploaded_) return;
  // Black bars where the window's shape differs, the picture over the rest:
  // every pixel drawn once, no clear of the whole window first.
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const int right = shown_.x + shown_.width, bottom = shown_.y + shown_.height;
  const SDL_Rect bars[] = {{0, 0, shown_.x, height},
                           {right, 0, width - right, height},
                           {0, 0, width, shown_.y},
                           {0, bottom, width, height - bottom}};
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  for (const SDL_Rect& bar : bars) {
    if (bar.w > 0 && bar.h > 0) SDL_RenderFillRect(renderer_, &bar);
  }
  const SDL_Rect dst{shown_.x, shown_.y, shown_.width, shown_.height};
  SDL_RenderCopy(renderer_, texture_, nullptr, &dst);
  overlay_shown_ = overlay && overlay->Width() > 0 && overlay->Height() > 0;
  if (overlay_shown_) DrawOverlay(*overlay, dst);
  SDL_RenderPresent(renderer_);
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
  if (uploaded_ && at_shown_size_ && texture_size_ == TextureSize(shown_)) return source_;
  filter_.Apply(last_, look_, shown_.width, shown_.height, pixels_);
  return pixels_;
}

}  // namespace host
