/*
 * Decodes the embedded PNG in libpng's two steps: the header first, for the size, then the pixels
 * into a buffer made to fit.
 */
#include "host/live/window_icon.h"

#include <png.h>

#include <cstddef>
#include <cstdint>

namespace host {

extern const uint8_t kWindowIconPng[];
extern const size_t kWindowIconPng_size;

bool WindowIcon(Image& image, std::string& error) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, kWindowIconPng, kWindowIconPng_size)) {
    error = png.message;
    return false;
  }
  // Must be set before PNG_IMAGE_SIZE, which works the byte count out from it, and before the
  // final read, which converts to it.
  png.format = PNG_FORMAT_RGB;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.channels = 3;
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    error = png.message;
    png_image_free(&png);
    return false;
  }
  return true;
}

}  // namespace host
