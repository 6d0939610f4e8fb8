#include "host/display_filter.h"

namespace host {

// Placeholder until the display work lands: nearest neighbour for both looks.
void ApplyFilter(const pc::Picture& picture, Look, int width, int height, std::vector<uint8_t>& out) {
  out.assign(static_cast<size_t>(width) * height * 3, 0);
  for (int y = 0; y < height; ++y) {
    const int sy = y * pc::Picture::kHeight / height;
    for (int x = 0; x < width; ++x) {
      const int sx = x * pc::Picture::kWidth / width;
      for (int c = 0; c < 3; ++c) {
        out[(static_cast<size_t>(y) * width + x) * 3 + c] =
            picture.rgb[(static_cast<size_t>(sy) * pc::Picture::kWidth + sx) * 3 + c];
      }
    }
  }
}

}  // namespace host
