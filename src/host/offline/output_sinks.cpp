// The four kinds of --render output. Each writes under a temporary name next
// to the final one and renames on success, so an interrupted or failed run
// never leaves anything that looks complete.
#include "host/offline/output_sinks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/offline/ending_signals.h"
#include "host/offline/frame_clock.h"
#include "host/offline/offline_renderer.h"
#include "host/offline/shutter_blend.h"
#include "host/output/container_check.h"
#include "host/output/ffmpeg_pipe.h"
#include "host/output/frame_pipeline.h"
#include "host/output/memory_budget.h"
#include "host/output/output_file.h"
#include "host/output/png_frame_folder.h"
#include "host/output/png_io.h"
#include "host/output/sound_lead.h"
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

// A signal has asked the render to stop: what is finished is not committed.
bool StopRequested(std::string& error) {
  if (*EndingSignal() == 0) return false;
  error = "interrupted";
  return true;
}

// A 16-bit stereo WAV file into an output already created, committed when
// complete.
bool WriteStereoWav(PendingOutput& output, uint32_t rate_hz, const std::vector<int16_t>& samples,
                    std::string& error) {
  WavWriter wav;
  bool ok = wav.Open(output.writing_path(), rate_hz, 2, error);
  if (ok) {
    const bool written = wav.Append(samples);
    ok = wav.Close(error) && written;
  }
  if (!ok) {
    error = "cannot write " + output.Named(error);
    output.Abandon();
    return false;
  }
  if (StopRequested(error)) {
    output.Abandon();
    return false;
  }
  return output.Commit(error);
}

Image Filtered(DisplayFilter& filter, const pc::Picture& picture, Look look, OutputSize size) {
  Image image{size.width, size.height, 3, {}};
  filter.Apply(picture, look, size.width, size.height, image.pixels);
  return image;
}

class VideoSink final : public FrameSink, public FrameOutput {
 public:
  VideoSink(std::string path, VideoEncoding encoding, Look look, int workers)
      : output_(std::move(path)),
        encoding_(std::move(encoding)),
        look_(look),
        workers_(workers),
        lead_(SoundLeadFrames(encoding_.fps, encoding_.fps_denominator),
              [this](const pc::Picture& picture, const std::vector<int16_t>& audio,
                     std::string& error) {
                ++submitted_;
                return frames_->Submit(picture, audio, error);
              }) {
    ffmpeg_.StopOn(EndingSignal());
  }

  bool Begin(uint32_t rate_hz, std::string& error) override {
    if (!output_.Create(error)) return false;
    encoding_.audio_rate_hz = rate_hz;
    // The encoder writes through its copy of our descriptor of the file we
    // created, never opening a name of its own.
    if (output_.fd() >= 0 && output_.writing_path().starts_with(kOwnDescriptors)) {
      ffmpeg_.PassOutput(output_.fd());
      encoding_.output_path = kOwnDescriptors + std::to_string(FfmpegPipe::kOutputFd);
    } else {
      encoding_.output_path = output_.writing_path();
    }
    if (!ffmpeg_.Start(FfmpegArguments(encoding_), error)) return false;
    const PipedFrames piped = PipedFramesOf(encoding_);
    frames_ = std::make_unique<FramePipeline>(encoding_.size, look_, workers_, *this,
                                              piped.rgb ? std::nullopt : std::optional(piped.yuv));
    return true;
  }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>& audio,
             std::string& error) override {
    if (lead_.Add(picture, audio, error)) return true;
    error = Named(error);
    return false;
  }
  bool Finish(std::string& error) override {
    // The next frame given carries the rest of the sound: once it is
    // written the encoder may have the sound's end (its last, short packet
    // waits for it) while the pictures still go.
    last_sound_frame_.store(submitted_);
    if (!lead_.Flush(error) || !frames_->Finish(error) || !ffmpeg_.Finish(error) ||
        !ReadBack(error)) {
      error = Named(error);
      Abandon();
      return false;
    }
    if (StopRequested(error)) {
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
    if (audio_frames_++ == last_sound_frame_.load()) ffmpeg_.EndAudio();
  }
  bool Video(const std::vector<uint8_t>& rgb, std::string& error) override {
    return ffmpeg_.WriteVideo(rgb.data(), rgb.size(), error);
  }

  static constexpr const char* kOwnDescriptors = "/proc/self/fd/";
  // Less room than this left on the output's disk counts as a full disk.
  static constexpr uint64_t kNearlyFullBytes = 1u << 20;

  // A message of the encoder's, told of the output asked for, and a full
  // disk said in so many words.
  std::string Named(const std::string& message) const {
    const std::string named =
        output_.Named(ReplaceAll(message, encoding_.output_path, output_.writing_path()));
    if (named.find(std::strerror(ENOSPC)) == std::string::npos ||
        named.find("disk full") != std::string::npos) {
      return named;
    }
    return "cannot write " + output_.shown() + ": disk full (" + named + ")";
  }

  // The encoder ended well: its file must also be whole (a device is
  // written as it is and cannot be read back).
  bool ReadBack(std::string& error) const {
    std::string reason;
    if (output_.fd() < 0 || ContainerIsComplete(output_.fd(), encoding_.container, reason)) {
      return true;
    }
    struct statvfs disk {};
    const bool full = fstatvfs(output_.fd(), &disk) == 0 &&
                      static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize < kNearlyFullBytes;
    error = "cannot write " + output_.shown() + ": " + (full ? "disk full (" : "") +
            "the encoder left an incomplete file: " + reason + (full ? ")" : "");
    return false;
  }

  PendingOutput output_;
  VideoEncoding encoding_;
  Look look_;
  int workers_;
  FfmpegPipe ffmpeg_;
  std::unique_ptr<FramePipeline> frames_;
  SoundLead lead_;          // in front of frames_
  uint64_t submitted_ = 0;  // frames given to frames_
  // The frame whose sound is the last (set before the last frames are given).
  std::atomic<uint64_t> last_sound_frame_{std::numeric_limits<uint64_t>::max()};
  uint64_t audio_frames_ = 0;  // frames whose sound the writer has queued
};

class FrameDirectorySink final : public FrameSink {
 public:
  FrameDirectorySink(std::string path, OutputSize size, Look look, int workers)
      : size_(size), look_(look), workers_(workers) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    path_ = path;
    shown_ = ShownPath(path_ == "/" ? path_ : path_ + "/");
  }

  ~FrameDirectorySink() override { Abandon(); }

  bool Begin(uint32_t rate_hz, std::string& error) override {
    rate_hz_ = rate_hz;
    const std::string last = path_.substr(path_.rfind('/') + 1);
    if (last == "." || last == "..") {
      // The folder a name leads back to cannot be replaced by the new one.
      error = "cannot write " + shown_ + ": name a new or empty directory, not . or ..";
      return false;
    }
    std::error_code ec;
    if (fs::exists(path_, ec) && !(fs::is_directory(path_, ec) && fs::is_empty(path_, ec))) {
      error = "cannot write " + shown_ + ": it exists and is not an empty directory";
      return false;
    }
    // A new directory of a name no one can have planted (mkdir neither
    // follows a link nor takes one that exists).
    for (int attempt = 0; attempt < 100 && !created_; ++attempt) {
      temp_ = TemporaryNameFor(path_);
      if (mkdir(temp_.c_str(), 0777) == 0) {
        created_ = true;
      } else if (errno != EEXIST) {
        error = "cannot write " + shown_ + ": " + std::strerror(errno);
        return false;
      }
    }
    if (!created_) {
      error = "cannot write " + shown_ + ": " + std::strerror(EEXIST);
      return false;
    }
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
    PendingOutput audio(temp_ + "/audio.wav");
    if (!frames_->Finish(error) || !audio.Create(error) ||
        !WriteStereoWav(audio, rate_hz_, audio_, error)) {
      error = Named(error);
      Abandon();
      return false;
    }
    if (StopRequested(error)) {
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
      : output_(std::move(path)), size_(size), look_(look) {}

  bool Begin(uint32_t, std::string& error) override { return output_.Create(error); }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>&, std::string&) override {
    last_ = picture;
    return true;
  }
  bool Finish(std::string& error) override {
    // A large still takes seconds to filter and to compress.
    const Image image = Filtered(filter_, last_, look_, size_);
    if (StopRequested(error)) {
      output_.Abandon();
      return false;
    }
    return WritePng(output_, image, error, EndingSignal());
  }
  void Abandon() override { output_.Abandon(); }

 private:
  PendingOutput output_;
  OutputSize size_;
  Look look_;
  pc::Picture last_;
  DisplayFilter filter_;
};

class WavSink final : public FrameSink {
 public:
  explicit WavSink(std::string path) : output_(std::move(path)) {}

  bool WantsPictures() const override { return false; }
  bool Begin(uint32_t rate_hz, std::string& error) override {
    rate_hz_ = rate_hz;
    return output_.Create(error);
  }
  bool Frame(const pc::Picture&, const std::vector<int16_t>& audio, std::string&) override {
    audio_.insert(audio_.end(), audio.begin(), audio.end());
    return true;
  }
  bool Finish(std::string& error) override {
    return WriteStereoWav(output_, rate_hz_, audio_, error);
  }
  void Abandon() override { output_.Abandon(); }

 private:
  PendingOutput output_;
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

// Address space a worker thread's stack takes.
constexpr uint64_t kThreadStackBytes = 8u << 20;
// What the rest of a render (the machine, the sound, the libraries) keeps.
constexpr uint64_t kRenderReserveBytes = 64u << 20;

std::unique_ptr<FrameSink> MakeOutputSink(const HostOptions& options, const RenderTarget& target) {
  const OutputSize size = options.size.value_or(DefaultOutputSize(target, options.look));
  // The workers' buffers are bounded by the memory there is, not only by
  // --threads: each holds whole frames of the output size.
  const uint64_t frame_bytes = static_cast<uint64_t>(size.width) * size.height * 3;
  const uint64_t available = AvailableMemoryBytes();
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
      // Each filter worker fills a frame buffer; the pipeline keeps three more.
      const int workers =
          WorkersThatFit(std::min(WorkerCount(options.threads), FramePipeline::kMaxFilterWorkers),
                         frame_bytes + sizeof(pc::Picture) + kThreadStackBytes,
                         3 * frame_bytes + kRenderReserveBytes, available);
      return std::make_unique<VideoSink>(options.render_path, encoding, options.look, workers);
    }
    case OutputKind::kFrameDirectory: {
      // Each worker holds a frame's pixels and its compressed file, and two
      // pictures wait for it.
      const int workers =
          WorkersThatFit(WorkerCount(options.threads),
                         2 * frame_bytes + 2 * sizeof(pc::Picture) + kThreadStackBytes,
                         kRenderReserveBytes, available);
      return std::make_unique<FrameDirectorySink>(options.render_path, size, options.look, workers);
    }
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
