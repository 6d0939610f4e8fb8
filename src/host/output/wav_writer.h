#pragma once
// 16-bit PCM WAV files, written as the frames arrive; the sizes in the
// header are filled in when the file is closed.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace host {

class WavWriter {
 public:
  WavWriter() = default;
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;
  ~WavWriter();

  // Creates the file; false with a one-line error when it cannot.
  bool Open(const std::string& path, uint32_t rate_hz, uint16_t channels, std::string& error);
  // Appends interleaved samples (a whole number of frames).
  bool Append(const std::vector<int16_t>& samples);
  // Fills in the header sizes and closes; false when a write failed.
  bool Close(std::string& error);
  uint64_t Frames() const { return channels_ ? samples_written_ / channels_ : 0; }

 private:
  void Write(const uint8_t* bytes, size_t size);

  std::FILE* file_ = nullptr;
  std::string path_;
  uint16_t channels_ = 0;
  uint32_t rate_ = 0;
  uint64_t samples_written_ = 0;
  int error_ = 0;  // errno of the first failed write, 0 while all went well
};

// The bytes of a whole WAV file (for tests and small outputs).
std::vector<uint8_t> EncodeWav(uint32_t rate_hz, uint16_t channels,
                               const std::vector<int16_t>& samples);

}  // namespace host
