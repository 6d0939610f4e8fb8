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

}  // namespace

ViewRect FitFourByThree(int width, int height) {
  if (width <= 0 || height <= 0) return {};
  ViewRect r;
  if (int64_t{width} * 3 >= int64_t{height} * 4) {  // wider than 4:3: bars left and right
    r.height = height;
    r.width = static_cast<int>(int64_t{height} * 4 / 3);
  } else {
    r.width = width;
    r.height = static_cast<int>(int64_t{width} * 3 / 4);
  }
  r.x = (width - r.width) / 2;
  r.y = (height - r.height) / 2;
  return r;
}

ViewRect DefaultWindowSize(int usable_height) {
  // Leave a tenth of the height for the title bar and panels.
  const int scale = std::max(1, usable_height * 9 / 10 / pc::Picture::kHeight);
  const int height = scale * pc::Picture::kHeight;
  return {0, 0, (height * 4 + 1) / 3, height};
}

SdlWindow::~SdlWindow() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
}

bool SdlWindow::Open(bool fullscreen, Look look, std::string& error) {
  look_ = look;
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  const ViewRect size = DefaultWindowSize(usable.h);
  const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  window_ = SDL_CreateWindow(kWindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             size.width, size.height, flags);
  if (!window_) {
    error = std::string("cannot open a window: ") + SDL_GetError();
    return false;
  }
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
  if (fullscreen) ToggleFullscreen();
  return true;
}

bool SdlWindow::IsFullscreen() const {
  return SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP;
}

// Full screen is asked of the window manager; without one nothing changes
// the window while SDL takes it to be as large as the display. So the
// window itself is first moved and sized to cover the display, and given
// back its place on the way out.
void SdlWindow::ToggleFullscreen() {
  if (IsFullscreen()) {
    SDL_SetWindowFullscreen(window_, 0);
    SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
    SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
    return;
  }
  SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
  SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
  SDL_Rect display{};
  const int index = SDL_GetWindowDisplayIndex(window_);
  if (index >= 0 && SDL_GetDisplayBounds(index, &display) == 0) {
    SDL_SetWindowPosition(window_, display.x, display.y);
    SDL_SetWindowSize(window_, display.w, display.h);
  }
  SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void SdlWindow::Show(const pc::Picture& picture) {
  // A picture like the one on the screen (a paused scene, the dark opening,
  // a frame the program composed again unchanged) is already there: neither
  // its look nor its upload nor a present is needed, unless the window's
  // size has changed.
  const ViewRect output = OutputRect();
  if (output.width <= 0 || output.height <= 0) return;  // minimised
  const bool same = shows_picture_ && picture.rgb == last_.rgb;
  if (same && output == shown_) return;
  if (!same) {
    last_ = picture;
    shows_picture_ = Upload(picture);
  }
  Redraw();
}

bool SdlWindow::Upload(const pc::Picture& picture) {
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
    if (!texture_) return false;
    SDL_SetTextureScaleMode(texture_,
                            look_ == Look::kCrt ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
  }
  filter_.Apply(picture, look_, source.width, source.height, source_);
  if (source_.empty()) return false;
  void* locked = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &locked, &pitch) != 0) return false;
#if defined(__x86_64__)
  const auto to_pixels = __builtin_cpu_supports("ssse3") ? ToPixelsSsse3 : ToPixels;
#else
  const auto to_pixels = ToPixels;
#endif
  for (int y = 0; y < source.height; ++y) {
    to_pixels(source_.data() + size_t(y) * source.width * 3, source.width,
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

void SdlWindow::Redraw() {
  if (!shows_picture_) return;
  shown_ = OutputRect();
  if (shown_.width <= 0 || shown_.height <= 0) return;  // minimised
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
  SDL_RenderPresent(renderer_);
}

const std::vector<uint8_t>& SdlWindow::ShownPixels() {
  filter_.Apply(last_, look_, shown_.width, shown_.height, pixels_);
  return pixels_;
}

}  // namespace host
