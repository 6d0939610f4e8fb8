#pragma once
// PNG stills through libpng: 8-bit RGB (or grey) images, row-major.
#include <csignal>
#include <cstdint>
#include <string>
#include <vector>

namespace host {

class PendingOutput;

struct Image {
  int width = 0;
  int height = 0;
  int channels = 3;             // 3: RGB, 1: grey
  std::vector<uint8_t> pixels;  // width * height * channels bytes
};

// The PNG file's bytes for image (8-bit, no interlace, the library's default
// compression); on failure returns false and sets error to the reason. A
// stop flag that is set (by a signal handler) ends it with "interrupted".
bool EncodePng(const Image& image, std::vector<uint8_t>& png_bytes, std::string& error,
               const volatile std::sig_atomic_t* stop = nullptr);
// Writes bytes to path (created or truncated); a failed write removes the
// file. error: the reason (no path).
bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error);
// Writes image to path; on failure returns false and sets error to one line.
// The file is written under a temporary name and renamed, so a failed write
// never leaves a file that looks complete.
bool WritePng(const std::string& path, const Image& image, std::string& error);
// The same into an output already created, which is committed; the stop
// flag as for EncodePng (the output is then abandoned).
bool WritePng(PendingOutput& output, const Image& image, std::string& error,
              const volatile std::sig_atomic_t* stop = nullptr);
// Reads an 8-bit RGB or grey PNG (others are converted to 8-bit RGB).
bool ReadPng(const std::string& path, Image& image, std::string& error);

}  // namespace host
