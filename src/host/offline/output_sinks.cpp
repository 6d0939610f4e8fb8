// The four kinds of --render output. Each writes under a temporary name next
// to the final one and renames on success, so an interrupted or failed run
// never leaves anything that looks complete.
#include "host/offline/output_sinks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/offline/ending_signals.h"
#include "host/offline/frame_clock.h"
#include "host/offline/shutter_blend.h"
#include "host/output/ffmpeg_pipe.h"
#include "host/output/frame_pipeline.h"
#include "host/output/output_file.h"
#include "host/output/png_frame_folder.h"
#include "host/output/png_io.h"
#include "host/output/video_encoding.h"
#include "host/output/wav_writer.h"
#include "host/output/worker_pool.h"
#include "host/run/display_filter.h"

namespace host {
namespace {

namespace fs = std::filesystem;

std::string Describe(const std::error_code& ec) {
  return ec.message();
}

// A 16-bit stereo WAV file, written under a temporary name and renamed.
bool WriteStereoWav(const std::string& path, uint32_t rate_hz, const std::vector<int16_t>& samples,
                    std::string& error) {
  PendingOutput output(path);
  WavWriter wav;
  bool ok = wav.Open(output.writing_path(), rate_hz, 2, error);
  if (ok) {
    const bool written = wav.Append(samples);
    ok = wav.Close(error) && written;
  }
  if (!ok) {
    error = "cannot write " + output.Named(error);
    return false;
  }
  return output.Commit(error);
}

// Fails early on a path whose directory is missing or not writable.
bool CheckWritable(const PendingOutput& output, std::string& error) {
  if (output.writing_path() == output.path()) {
    // A device or pipe: opening it could wait for a reader.
    if (access(output.path().c_str(), W_OK) == 0) return true;
  } else {
    const int fd =
        open(output.writing_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      close(fd);
      return true;
    }
  }
  error = "cannot write " + output.path() + ": " + std::strerror(errno);
  return false;
}

Image Filtered(DisplayFilter& filter, const pc::Picture& picture, Look look, OutputSize size) {
  Image image{size.width, size.height, 3, {}};
  filter.Apply(picture, look, size.width, size.height, image.pixels);
  return image;
}

class VideoSink final : public FrameSink, public FrameOutput {
 public:
  VideoSink(std::string path, VideoEncoding encoding, Look look, int workers)
      : output_(std::move(path)), encoding_(std::move(encoding)), look_(look), workers_(workers) {
    encoding_.output_path = output_.writing_path();
    ffmpeg_.StopOn(EndingSignal());
  }

  bool Begin(uint32_t rate_hz, std::string& error) override {
    if (!CheckWritable(output_, error)) return false;
    encoding_.audio_rate_hz = rate_hz;
    if (!ffmpeg_.Start(FfmpegArguments(encoding_), error)) return false;
    const PipedFrames piped = PipedFramesOf(encoding_);
    frames_ = std::make_unique<FramePipeline>(encoding_.size, look_, workers_, *this,
                                              piped.rgb ? std::nullopt : std::optional(piped.yuv));
    return true;
  }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>& audio,
             std::string& error) override {
    return frames_->Submit(picture, audio, error);
  }
  bool Finish(std::string& error) override {
    if (!frames_->Finish(error) || !ffmpeg_.Finish(error)) {
      error = output_.Named(error);
      Abandon();
      return false;
    }
    return output_.Commit(error);
  }
  void Abandon() override {
    if (frames_) frames_->Stop();  // before the pipe it writes to goes
    ffmpeg_.Abort();
    output_.Abandon();
  }

 private:
  // On the pipeline's writer thread (or ours, with one worker).
  void Audio(const std::vector<int16_t>& samples) override {
    ffmpeg_.QueueAudio(samples.data(), samples.size());
  }
  bool Video(const std::vector<uint8_t>& rgb, std::string& error) override {
    return ffmpeg_.WriteVideo(rgb.data(), rgb.size(), error);
  }

  PendingOutput output_;
  VideoEncoding encoding_;
  Look look_;
  int workers_;
  FfmpegPipe ffmpeg_;
  std::unique_ptr<FramePipeline> frames_;
};

class FrameDirectorySink final : public FrameSink {
 public:
  FrameDirectorySink(std::string path, OutputSize size, Look look, int workers)
      : size_(size), look_(look), workers_(workers) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    path_ = path;
    shown_ = path_ == "/" ? path_ : path_ + "/";
    temp_ = TemporaryName(path_);
  }

  bool Begin(uint32_t rate_hz, std::string& error) override {
    rate_hz_ = rate_hz;
    std::error_code ec;
    if (fs::exists(path_, ec) && !(fs::is_directory(path_, ec) && fs::is_empty(path_, ec))) {
      error = "cannot write " + shown_ + ": it exists and is not an empty directory";
      return false;
    }
    if (!fs::create_directory(temp_, ec)) {
      error =
          "cannot write " + shown_ + ": " + (ec ? Describe(ec) : "a temporary directory exists");
      return false;
    }
    created_ = true;
    frames_ = std::make_unique<PngFrameFolder>(temp_, size_, look_, workers_);
    return true;
  }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>& audio,
             std::string& error) override {
    audio_.insert(audio_.end(), audio.begin(), audio.end());
    if (frames_->Add(picture, error)) return true;
    error = Named(error);
    return false;
  }
  bool Finish(std::string& error) override {
    if (!frames_->Finish(error) || !WriteStereoWav(temp_ + "/audio.wav", rate_hz_, audio_, error)) {
      error = Named(error);
      Abandon();
      return false;
    }
    std::error_code ec;
    if (fs::exists(path_, ec)) fs::remove(path_, ec);  // the empty directory checked in Begin
    fs::rename(temp_, path_, ec);
    if (ec) {
      error = "cannot write " + shown_ + ": " + Describe(ec);
      Abandon();
      return false;
    }
    created_ = false;
    return true;
  }
  void Abandon() override {
    frames_.reset();  // waits for the frames in hand
    if (!created_) return;
    std::error_code ec;
    fs::remove_all(temp_, ec);
    created_ = false;
  }

 private:
  // A message about a file in the temporary directory, told of the final one.
  std::string Named(const std::string& message) const {
    return ReplaceAll(message, temp_ + "/", shown_);
  }

  std::string path_, shown_, temp_;
  OutputSize size_;
  Look look_;
  int workers_;
  uint32_t rate_hz_ = 0;
  bool created_ = false;
  std::vector<int16_t> audio_;
  std::unique_ptr<PngFrameFolder> frames_;
};

class StillSink final : public FrameSink {
 public:
  StillSink(std::string path, OutputSize size, Look look)
      : path_(std::move(path)), size_(size), look_(look) {}

  bool Begin(uint32_t, std::string& error) override {
    return CheckWritable(PendingOutput(path_), error);
  }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>&, std::string&) override {
    last_ = picture;
    return true;
  }
  bool Finish(std::string& error) override {
    return WritePng(path_, Filtered(filter_, last_, look_, size_), error);
  }
  void Abandon() override {}

 private:
  std::string path_;
  OutputSize size_;
  Look look_;
  pc::Picture last_;
  DisplayFilter filter_;
};

class WavSink final : public FrameSink {
 public:
  explicit WavSink(std::string path) : path_(std::move(path)) {}

  bool WantsPictures() const override { return false; }
  bool Begin(uint32_t rate_hz, std::string& error) override {
    rate_hz_ = rate_hz;
    return CheckWritable(PendingOutput(path_), error);
  }
  bool Frame(const pc::Picture&, const std::vector<int16_t>& audio, std::string&) override {
    audio_.insert(audio_.end(), audio.begin(), audio.end());
    return true;
  }
  bool Finish(std::string& error) override {
    return WriteStereoWav(path_, rate_hz_, audio_, error);
  }
  void Abandon() override {}

 private:
  std::string path_;
  uint32_t rate_hz_ = 0;
  std::vector<int16_t> audio_;
};

}  // namespace

OutputSize DefaultOutputSize(const RenderTarget& target, Look look) {
  const bool pictures =
      target.kind == OutputKind::kStill || target.kind == OutputKind::kFrameDirectory;
  if (pictures && look == Look::kRaw) return {pc::Picture::kWidth, pc::Picture::kHeight};
  return {1600, 1200};
}

namespace {

std::unique_ptr<FrameSink> MakeOutputSink(const HostOptions& options, const RenderTarget& target) {
  const OutputSize size = options.size.value_or(DefaultOutputSize(target, options.look));
  switch (target.kind) {
    case OutputKind::kVideo: {
      VideoEncoding encoding;
      encoding.container = target.container;
      encoding.lossless = options.lossless;
      encoding.speed = options.encoder_speed;
      encoding.size = size;
      const CaptureRate rate = CaptureRateOf(options);
      encoding.fps = static_cast<uint32_t>(rate.numerator);
      encoding.fps_denominator = static_cast<uint32_t>(rate.denominator);
      return std::make_unique<VideoSink>(options.render_path, encoding, options.look,
                                         WorkerCount(options.threads));
    }
    case OutputKind::kFrameDirectory:
      return std::make_unique<FrameDirectorySink>(options.render_path, size, options.look,
                                                  WorkerCount(options.threads));
    case OutputKind::kStill:
      return std::make_unique<StillSink>(options.render_path, size, options.look);
    case OutputKind::kWav:
      return std::make_unique<WavSink>(options.render_path);
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<FrameSink> MakeFrameSink(const HostOptions& options, const RenderTarget& target) {
  std::unique_ptr<FrameSink> sink = MakeOutputSink(options, target);
  if (!options.shutter) return sink;
  return MakeShutterSink(std::move(sink),
                         static_cast<uint32_t>(options.fps.value_or(kOfflineDefaultFps)));
}

}  // namespace host
