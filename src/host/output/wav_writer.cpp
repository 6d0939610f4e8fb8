/*
 * Turns 16-bit samples into WAV data, either streamed to a file or built whole in memory by
 * EncodeWav. Open writes a header that claims no data, Append adds samples and counts them, and
 * Close seeks back to write the header again with the counted size. The first failure stays in
 * error_; later writes are then skipped and Close reports it.
 */
#include "host/output/wav_writer.h"

#include <cerrno>
#include <cstring>

#include "host/output/output_file.h"

namespace host {
namespace {

constexpr uint32_t kHeaderBytes = 44;

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, static_cast<uint16_t>(v));
  Put16(p + 2, static_cast<uint16_t>(v >> 16));
}

// RIFF/WAVE header for data_bytes of 16-bit PCM.
void Header(uint8_t* h, uint32_t rate_hz, uint16_t channels, uint32_t data_bytes) {
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out the 8 bytes up to and including itself: 44 - 8 = 36, plus the data.
  Put32(h + 4, 36 + data_bytes);
  std::memcpy(h + 8, "WAVEfmt ", 8);
  Put32(h + 16, 16);
  Put16(h + 20, 1);  // PCM
  Put16(h + 22, channels);
  Put32(h + 24, rate_hz);
  Put32(h + 28, rate_hz * channels * 2);
  Put16(h + 32, static_cast<uint16_t>(channels * 2));
  Put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  Put32(h + 40, data_bytes);
}

void LittleEndian(const std::vector<int16_t>& samples, std::vector<uint8_t>& out) {
  out.resize(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) Put16(&out[2 * i], static_cast<uint16_t>(samples[i]));
}

}  // namespace

WavWriter::~WavWriter() {
  std::string ignored;
  if (file_) Close(ignored);
}

bool WavWriter::Open(const std::string& path, uint32_t rate_hz, uint16_t channels,
                     std::string& error) {
  path_ = path;
  channels_ = channels;
  samples_written_ = 0;
  error_ = 0;
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) {
    error = path + ": " + WriteFailure(errno);
    return false;
  }
  uint8_t h[kHeaderBytes];
  Header(h, rate_hz, channels, 0);
  rate_ = rate_hz;
  Write(h, kHeaderBytes);
  if (error_) error = path + ": " + WriteFailure(error_);
  return error_ == 0;
}

void WavWriter::Write(const uint8_t* bytes, size_t size) {
  if (error_) return;
  // fwrite need not set errno, so a stale value is cleared first and EIO stands in when none is
  // given.
  errno = 0;
  if (std::fwrite(bytes, 1, size, file_) != size) error_ = errno ? errno : EIO;
}

bool WavWriter::Append(const std::vector<int16_t>& samples) {
  if (!file_ || samples.empty()) return file_ != nullptr;
  std::vector<uint8_t> bytes;
  LittleEndian(samples, bytes);
  Write(bytes.data(), bytes.size());
  samples_written_ += samples.size();
  return error_ == 0;
}

bool WavWriter::Close(std::string& error) {
  if (!file_) return error_ == 0;
  // The sizes are 32-bit fields. 0xFFFFFFDB is the most data that fits, as 36 more gives
  // 0xFFFFFFFF; a longer file gets this capped size.
  const uint64_t data_bytes = samples_written_ * 2;
  uint8_t h[kHeaderBytes];
  Header(h, rate_, channels_,
         data_bytes > 0xFFFFFFDBu ? 0xFFFFFFDBu : static_cast<uint32_t>(data_bytes));
  errno = 0;
  // Flushed before the seek, so a failure to write buffered samples is recorded here and not
  // mistaken for a file that cannot seek.
  if (!error_ && std::fflush(file_) != 0) error_ = errno ? errno : EIO;
  // A pipe (written as it is) cannot go back for the header.
  if (!error_ && std::fseek(file_, 0, SEEK_SET) == 0) Write(h, kHeaderBytes);
  errno = 0;
  if (std::fclose(file_) != 0 && !error_) error_ = errno ? errno : EIO;
  file_ = nullptr;
  if (error_) error = path_ + ": " + WriteFailure(error_);
  return error_ == 0;
}

std::vector<uint8_t> EncodeWav(uint32_t rate_hz, uint16_t channels,
                               const std::vector<int16_t>& samples) {
  std::vector<uint8_t> out(kHeaderBytes);
  Header(out.data(), rate_hz, channels, static_cast<uint32_t>(samples.size() * 2));
  std::vector<uint8_t> bytes;
  LittleEndian(samples, bytes);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

}  // namespace host
