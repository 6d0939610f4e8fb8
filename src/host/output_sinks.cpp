// The four kinds of --render output. Each writes under a temporary name next
// to the final one and renames on success, so an interrupted or failed run
// never leaves anything that looks complete.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/display_filter.h"
#include "host/ffmpeg_pipe.h"
#include "host/offline_renderer.h"
#include "host/png_frame_folder.h"
#include "host/png_io.h"
#include "host/video_encoding.h"
#include "host/wav_writer.h"
#include "host/worker_pool.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Appended to the whole path, so the temporary file lies in the same directory and the rename need
// not cross file systems. In process 1234, out.mp4 becomes out.mp4.part1234.
std::string TemporaryName(const std::string& path) {
  return path + ".part" + std::to_string(getpid());
}

std::string Describe(const std::error_code& ec) {
  return ec.message();
}

// A 16-bit stereo WAV file, written under a temporary name and renamed.
bool WriteStereoWav(const std::string& path, uint32_t rate_hz, const std::vector<int16_t>& samples,
                    std::string& error) {
  const std::string temp = TemporaryName(path);
  WavWriter wav;
  bool ok = wav.Open(temp, rate_hz, 2, error);
  if (ok) {
    // Close must run even after a failed Append, since it closes the file and fills in the error;
    // hence the result is kept and tested second.
    const bool written = wav.Append(samples);
    ok = wav.Close(error) && written;
  }
  if (!ok) {
    // The writer names the temporary file; say which output failed.
    const std::string reason = error.starts_with(temp) ? error.substr(temp.size()) : ": " + error;
    // With the temporary name cut off, the reason starts at its colon, so the message reads
    // "cannot write out.wav: " and then the cause.
    error = "cannot write " + path + reason;
    std::remove(temp.c_str());
    return false;
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

// Fails early on a path whose directory is missing or not writable.
bool CheckWritable(const std::string& path, const std::string& temp, std::string& error) {
  // Creates the file, or empties one already there, and leaves it behind. Callers that only want
  // the test remove it; VideoSink leaves it for ffmpeg, whose -y option lets it overwrite.
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot write " + path + ": " + std::strerror(errno);
    return false;
  }
  close(fd);
  return true;
}

Image Filtered(DisplayFilter& filter, const pc::Picture& picture, Look look, OutputSize size) {
  Image image{size.width, size.height, 3, {}};
  filter.Apply(picture, look, size.width, size.height, image.pixels);
  return image;
}

// Filters each picture to the output size and pipes it with its sound to an ffmpeg process that
// writes temp_. Only a successful Finish moves the result to path_; a failed one cleans up through
// Abandon itself.
class VideoSink final : public FrameSink {
 public:
  VideoSink(std::string path, VideoEncoding encoding, Look look)
      : path_(std::move(path)),
        temp_(TemporaryName(path_)),
        encoding_(std::move(encoding)),
        look_(look) {
    encoding_.output_path = temp_;
  }

  bool Begin(uint32_t rate_hz, std::string& error) override {
    if (!CheckWritable(path_, temp_, error)) return false;
    // The sound rate is known only now, and must be set before FfmpegArguments builds the command
    // from it.
    encoding_.audio_rate_hz = rate_hz;
    return ffmpeg_.Start(FfmpegArguments(encoding_), error);
  }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>& audio,
             std::string& error) override {
    // Queued before the picture is written, so the sound of this frame is already on hand if
    // ffmpeg wants it first.
    ffmpeg_.QueueAudio(audio.data(), audio.size());
    filter_.Apply(picture, look_, encoding_.size.width, encoding_.size.height, rgb_);
    return ffmpeg_.WriteVideo(rgb_.data(), rgb_.size(), error);
  }
  bool Finish(std::string& error) override {
    if (!ffmpeg_.Finish(error)) {
      Abandon();
      return false;
    }
    if (std::rename(temp_.c_str(), path_.c_str()) != 0) {
      // The message is made before Abandon, whose calls may change errno.
      error = "cannot write " + path_ + ": " + std::strerror(errno);
      Abandon();
      return false;
    }
    return true;
  }
  void Abandon() override {
    // Also reached from Finish after ffmpeg_.Finish has run, so Abort has to accept a process that
    // has already ended.
    ffmpeg_.Abort();
    std::remove(temp_.c_str());
  }

 private:
  std::string path_, temp_;
  VideoEncoding encoding_;
  Look look_;
  FfmpegPipe ffmpeg_;
  DisplayFilter filter_;
  std::vector<uint8_t> rgb_;
};

// Builds a directory of PNG frames plus audio.wav under a temporary name. The pictures go to
// PngFrameFolder as they come, while the sound is gathered in memory for the whole render and
// written in Finish.
class FrameDirectorySink final : public FrameSink {
 public:
  FrameDirectorySink(std::string path, OutputSize size, Look look, int workers)
      : size_(size), look_(look), workers_(workers) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // Trailing slashes are gone by now, so the temporary directory lies beside the final one: out/
    // gives out.part12, not out/.part12 inside it.
    path_ = path;
    temp_ = TemporaryName(path_);
  }

  bool Begin(uint32_t rate_hz, std::string& error) override {
    rate_hz_ = rate_hz;
    std::error_code ec;
    // A missing path or an empty directory is accepted; a file or a directory with contents is
    // refused before any rendering.
    if (fs::exists(path_, ec) && !(fs::is_directory(path_, ec) && fs::is_empty(path_, ec))) {
      error = "cannot write " + path_ + "/: it exists and is not an empty directory";
      return false;
    }
    // create_directory also returns false, but with no error in ec, when the directory is already
    // there; the message tells the two cases apart.
    if (!fs::create_directory(temp_, ec)) {
      error =
          "cannot write " + path_ + "/: " + (ec ? Describe(ec) : "a temporary directory exists");
      return false;
    }
    // From here temp_ belongs to this sink. Abandon deletes it only while this is set, so a
    // directory that was there before Begin is left alone.
    created_ = true;
    frames_ = std::make_unique<PngFrameFolder>(temp_, size_, look_, workers_);
    return true;
  }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>& audio,
             std::string& error) override {
    audio_.insert(audio_.end(), audio.begin(), audio.end());
    return frames_->Add(picture, error);
  }
  bool Finish(std::string& error) override {
    if (!frames_->Finish(error) || !WriteStereoWav(temp_ + "/audio.wav", rate_hz_, audio_, error)) {
      Abandon();
      return false;
    }
    std::error_code ec;
    // remove does not delete a directory with contents, so files put there during the render stay,
    // and the rename below then fails and reports it.
    if (fs::exists(path_, ec)) fs::remove(path_, ec);  // the empty directory checked in Begin
    fs::rename(temp_, path_, ec);
    if (ec) {
      error = "cannot write " + path_ + "/: " + Describe(ec);
      Abandon();
      return false;
    }
    // temp_ has become the output, so a later Abandon has nothing to delete.
    created_ = false;
    return true;
  }
  void Abandon() override {
    frames_.reset();  // waits for the frames in hand
    if (!created_) return;
    std::error_code ec;
    // Must follow the reset above: a worker still writing a frame could add files while the
    // directory is being emptied.
    fs::remove_all(temp_, ec);
    created_ = false;
  }

 private:
  std::string path_, temp_;
  OutputSize size_;
  Look look_;
  int workers_;
  uint32_t rate_hz_ = 0;
  bool created_ = false;
  std::vector<int16_t> audio_;
  std::unique_ptr<PngFrameFolder> frames_;
};

// Keeps a copy of the latest picture and filters only that one, in Finish, so the still shows the
// last frame of the render and the earlier ones cost no filtering.
class StillSink final : public FrameSink {
 public:
  StillSink(std::string path, OutputSize size, Look look)
      : path_(std::move(path)), size_(size), look_(look) {}

  bool Begin(uint32_t, std::string& error) override {
    const std::string temp = TemporaryName(path_);
    const bool ok = CheckWritable(path_, temp, error);
    // The file was only a test that the directory can be written; removing it now leaves nothing
    // for Abandon to do.
    std::remove(temp.c_str());
    return ok;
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

// Gathers all the sound in memory and writes it in Finish through WriteStereoWav, which removes
// its own temporary file on failure. WantsPictures is false because Frame ignores the picture.
class WavSink final : public FrameSink {
 public:
  explicit WavSink(std::string path) : path_(std::move(path)) {}

  bool WantsPictures() const override { return false; }
  bool Begin(uint32_t rate_hz, std::string& error) override {
    rate_hz_ = rate_hz;
    const std::string temp = TemporaryName(path_);
    const bool ok = CheckWritable(path_, temp, error);
    std::remove(temp.c_str());
    return ok;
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

// Used when the options give no size. Raw stills and frame directories keep the picture's own
// size; everything else, raw video included, gets 1600 x 1200.
OutputSize DefaultOutputSize(const RenderTarget& target, Look look) {
  const bool pictures =
      target.kind == OutputKind::kStill || target.kind == OutputKind::kFrameDirectory;
  if (pictures && look == Look::kRaw) return {pc::Picture::kWidth, pc::Picture::kHeight};
  return {1600, 1200};
}

std::unique_ptr<FrameSink> MakeFrameSink(const HostOptions& options, const RenderTarget& target) {
  const OutputSize size = options.size.value_or(DefaultOutputSize(target, options.look));
  switch (target.kind) {
    case OutputKind::kVideo: {
      VideoEncoding encoding;
      encoding.container = target.container;
      encoding.lossless = options.lossless;
      encoding.speed = options.encoder_speed;
      encoding.size = size;
      // Only whole rates are set here, so fps_denominator stays at its default of 1.
      encoding.fps = static_cast<uint32_t>(options.fps.value_or(kOfflineDefaultFps));
      return std::make_unique<VideoSink>(options.render_path, encoding, options.look);
    }
    case OutputKind::kFrameDirectory:
      return std::make_unique<FrameDirectorySink>(options.render_path, size, options.look,
                                                  WorkerCount(options.threads));
    case OutputKind::kStill:
      return std::make_unique<StillSink>(options.render_path, size, options.look);
    case OutputKind::kWav:
      return std::make_unique<WavSink>(options.render_path);
  }
  // Reached only for a kind that has no case above.
  return nullptr;
}

}  // namespace host
