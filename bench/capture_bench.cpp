// Capture speed, each figure a ratio measured in one run so the machine's
// load falls on both sides alike:
// - a DIR/ render (raw 320 x 400 PNG frames) on one thread against one
//   worker per core;
// - a full-size video render against ffmpeg alone encoding the same frames
//   and sound from files (captured once) from RGB, converting them itself as
//   renders once had it do, with the frame pipeline (which converts them to
//   Y'CbCr on its workers), with everything on the machine's thread, and
//   ffmpeg alone on the frames so converted (the encoder's own share);
// - the conversion of a full-size frame to Y'CbCr, against its filter;
// - the encoder's speed levels: time and size of the same part;
// - frames blended from the refreshes (--shutter) against sampled frames.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/offline/offline_renderer.h"
#include "host/offline/output_sinks.h"
#include "host/offline/shutter_blend.h"
#include "host/output/ffmpeg_pipe.h"
#include "host/output/video_encoding.h"
#include "host/output/worker_pool.h"
#include "host/output/yuv_frames.h"
#include "host/run/display_filter.h"
#include "host/run/host_options.h"
#include "host/run/render_target.h"

namespace {

namespace fs = std::filesystem;

// A scratch directory removed with everything in it.
class Scratch {
 public:
  explicit Scratch(const fs::path& under = fs::temp_directory_path()) {
    std::string name = (under / "q2benchXXXXXX").string();
    if (!mkdtemp(name.data())) {
      std::perror(name.c_str());
      std::exit(1);
    }
    path_ = name;
  }
  ~Scratch() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// CPU seconds so far of this process and of its children that have ended
// (the encoder).
double CpuSeconds() {
  double total = 0;
  for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
    rusage usage{};
    getrusage(who, &usage);
    for (const timeval& t : {usage.ru_utime, usage.ru_stime}) {
      total += double(t.tv_sec) + double(t.tv_usec) / 1e6;
    }
  }
  return total;
}

// Renders scene time [from, to) through the sink --render would use for
// options; seconds of wall time, or a negative number after a failure.
double TimedRender(const host::HostOptions& options, double from, double to, std::string& error) {
  host::RenderTarget target;
  host::ClassifyRenderPath(options.render_path, target);
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<host::FrameSink> sink = host::MakeFrameSink(options, target);
  host::OfflineRun run;
  run.from = from;
  run.to = to;
  const host::OfflineOutcome outcome = host::RunFramesOffline(run, *sink);
  error = outcome.error;
  if (!error.empty() || !sink->Finish(error)) {
    sink->Abandon();
    return -1;
  }
  return Seconds(std::chrono::steady_clock::now() - start);
}

// The ground plane and rings, 2.5 units of scene time (about 1150 frames).
constexpr double kFolderFrom = 10.0, kFolderTo = 12.5;

void BM_FrameFolderWorkers(benchmark::State& state) {
  double one = 0, all = 0;
  for (auto _ : state) {
    for (int threads : {1, 0}) {
      Scratch dir;
      host::HostOptions options;
      options.render_path = dir / "frames/";
      options.look = host::Look::kRaw;
      options.threads = threads;
      std::string error;
      const double s = TimedRender(options, kFolderFrom, kFolderTo, error);
      if (s < 0) state.SkipWithError(error.c_str());
      (threads == 1 ? one : all) += s;
    }
  }
  state.counters["one_thread_s"] = one;
  state.counters["workers_s"] = all;
  state.counters["speedup"] = one / all;
  state.counters["workers"] = host::WorkerCount(0);
}
BENCHMARK(BM_FrameFolderWorkers)->Unit(benchmark::kSecond)->Iterations(1);

// Filters every frame as a video render does and appends the frames (RGB,
// and as the render converts them) and the sound to raw files, the
// encoder's inputs.
class RawCapture final : public host::FrameSink {
 public:
  RawCapture(const std::string& video, const std::string& yuv, const std::string& audio,
             host::OutputSize size, host::YuvFormat format)
      : video_(std::fopen(video.c_str(), "wb")),
        yuv_file_(std::fopen(yuv.c_str(), "wb")),
        audio_(std::fopen(audio.c_str(), "wb")),
        size_(size),
        format_(format) {}
  ~RawCapture() override {
    for (std::FILE* f : {video_, yuv_file_, audio_}) {
      if (f) std::fclose(f);
    }
  }
  bool Begin(uint32_t rate_hz, std::string& error) override {
    rate_hz_ = rate_hz;
    if (!video_ || !yuv_file_ || !audio_) error = "cannot write the capture";
    return video_ && yuv_file_ && audio_;
  }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>& audio,
             std::string& error) override {
    filter_.Apply(picture, host::Look::kCrt, size_.width, size_.height, rgb_);
    host::RgbToYuv(rgb_.data(), size_.width, size_.height, format_, yuv_);
    const bool ok = std::fwrite(rgb_.data(), 1, rgb_.size(), video_) == rgb_.size() &&
                    std::fwrite(yuv_.data(), 1, yuv_.size(), yuv_file_) == yuv_.size() &&
                    std::fwrite(audio.data(), 2, audio.size(), audio_) == audio.size();
    if (!ok) error = "cannot write the capture";
    return ok;
  }
  bool Finish(std::string&) override { return true; }
  void Abandon() override {}
  uint32_t rate_hz() const { return rate_hz_; }

 private:
  std::FILE* video_;
  std::FILE* yuv_file_;
  std::FILE* audio_;
  host::OutputSize size_;
  host::YuvFormat format_;
  uint32_t rate_hz_ = 0;
  host::DisplayFilter filter_;
  std::vector<uint8_t> rgb_, yuv_;
};

std::string FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The ground plane's middle, 1.25 units of scene time (about 575 frames,
// 3.3 GB of raw RGB frames at the default size, 1.7 GB in 4:2:0).
constexpr double kVideoFrom = 10.0, kVideoTo = 11.25;

constexpr int kRounds = 5;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void BM_VideoAgainstEncoderAlone(benchmark::State& state) {
  const host::OutputSize size{1600, 1200};
  std::vector<double> times[4], cpu[4];
  // The pipelined and the serial render's files, every round, and ffmpeg's
  // own from the converted frames.
  bool identical = true;
  std::string files[3];
  host::VideoEncoding encoding;
  encoding.size = size;
  for (auto _ : state) {
    Scratch dir;
    // The captured frames in memory where there is a memory file system, so
    // ffmpeg alone reads them as fast as it could read a pipe.
    std::error_code ec;
    Scratch raw(fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm")
                                                 : fs::temp_directory_path());
    uint32_t rate_hz = 0;
    {
      RawCapture capture(raw / "video.raw", raw / "yuv.raw", raw / "audio.raw", size,
                         host::PipedFramesOf(encoding).yuv);
      host::OfflineRun run;
      run.from = kVideoFrom;
      run.to = kVideoTo;
      const host::OfflineOutcome captured = host::RunFramesOffline(run, capture);
      if (!captured.error.empty()) {
        state.SkipWithError(captured.error.c_str());
        return;
      }
      rate_hz = capture.rate_hz();
    }

    // ffmpeg alone: the arguments of a render, the two inputs from the files,
    // the frames RGB and the colours left to ffmpeg's own conversion (no
    // tags), as renders were before the pipeline converted them.
    encoding.audio_rate_hz = rate_hz;
    encoding.output_path = dir / "alone.mp4";
    std::vector<std::string> args;
    bool input_format = true;
    const std::vector<std::string> render_args = host::FfmpegArguments(encoding);
    for (size_t i = 0; i < render_args.size(); ++i) {
      const std::string& a = render_args[i];
      if (a == "-color_primaries" || a == "-color_trc" || a == "-colorspace" ||
          a == "-color_range") {
        ++i;
        continue;
      }
      args.push_back(a == "pipe:3"   ? "file:" + raw / "video.raw"
                     : a == "pipe:4" ? "file:" + raw / "audio.raw"
                                     : a);
      if (a == "-pix_fmt" && input_format) {
        args.push_back("rgb24");
        ++i;
        input_format = false;
      }
    }
    // And ffmpeg alone on the frames as the render converts them: the
    // encoder's own time, the least a render can take.
    encoding.output_path = dir / "alone_yuv.mp4";
    std::vector<std::string> yuv_args = host::FfmpegArguments(encoding);
    for (std::string& a : yuv_args) {
      if (a == "pipe:3") a = "file:" + raw / "yuv.raw";
      if (a == "pipe:4") a = "file:" + raw / "audio.raw";
    }
    // Rounds of the four, each round in another order, so a change in the
    // machine's load falls on all of them.
    for (int round = 0; round < kRounds; ++round) {
      for (int k = 0; k < 4; ++k) {
        // 0: alone, 1: pipelined, 2: serial, 3: alone from Y'CbCr
        const int variant = (k + round) % 4;
        std::string error;
        double s = -1;
        const double cpu_before = CpuSeconds();
        if (variant == 0 || variant == 3) {
          const auto start = std::chrono::steady_clock::now();
          host::FfmpegPipe ffmpeg;
          if (ffmpeg.Start(variant == 0 ? args : yuv_args, error) && ffmpeg.Finish(error)) {
            s = Seconds(std::chrono::steady_clock::now() - start);
          }
          if (variant == 3) files[2] = FileBytes(dir / "alone_yuv.mp4");
        } else {
          host::HostOptions options;
          options.render_path = dir / (variant == 2 ? "serial.mp4" : "pipelined.mp4");
          options.threads = variant == 2 ? 1 : 0;
          s = TimedRender(options, kVideoFrom, kVideoTo, error);
          files[variant - 1] = FileBytes(options.render_path);
        }
        if (s < 0) {
          state.SkipWithError(error.c_str());
          return;
        }
        times[variant].push_back(s);
        cpu[variant].push_back(CpuSeconds() - cpu_before);
      }
      identical = identical && files[0] == files[1] && files[0] == files[2];
    }
  }
  const double alone = Median(times[0]), pipelined = Median(times[1]), serial = Median(times[2]);
  const double alone_yuv = Median(times[3]);
  state.counters["ffmpeg_alone_s"] = alone;
  state.counters["pipelined_s"] = pipelined;
  state.counters["serial_s"] = serial;
  state.counters["pipelined_ratio"] = pipelined / alone;
  state.counters["serial_ratio"] = serial / alone;
  state.counters["ffmpeg_alone_yuv_s"] = alone_yuv;
  state.counters["alone_yuv_ratio"] = alone_yuv / alone;
  // CPU time, the program's and the encoder's: what the conversion moved.
  state.counters["alone_cpu_s"] = Median(cpu[0]);
  state.counters["pipelined_cpu_s"] = Median(cpu[1]);
  state.counters["alone_yuv_cpu_s"] = Median(cpu[3]);
  state.counters["pipelined_cpu_ratio"] = Median(cpu[1]) / Median(cpu[0]);
  state.counters["same_file"] = identical ? 1 : 0;
}
BENCHMARK(BM_VideoAgainstEncoderAlone)->Unit(benchmark::kSecond)->Iterations(1);

// A full-size frame's look and its conversion to 4:2:0, each on its own, per
// frame (on one thread; the pipeline runs up to four).
void BM_FilterAndYuvConversion(benchmark::State& state) {
  const host::OutputSize size{1600, 1200};
  pc::Picture picture;
  for (size_t i = 0; i < picture.rgb.size(); ++i) picture.rgb[i] = uint8_t(i * 37 / 11);
  host::DisplayFilter filter;
  std::vector<uint8_t> rgb, yuv;
  double filter_s = 0, convert_s = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    filter.Apply(picture, host::Look::kCrt, size.width, size.height, rgb);
    const auto filtered = std::chrono::steady_clock::now();
    host::RgbToYuv(rgb.data(), size.width, size.height,
                   {host::YuvMatrix::kBt709, host::ChromaLayout::k420}, yuv);
    benchmark::DoNotOptimize(yuv.data());
    filter_s += Seconds(filtered - start);
    convert_s += Seconds(std::chrono::steady_clock::now() - filtered);
    ++frames;
  }
  state.counters["filter_ms"] = 1e3 * filter_s / double(frames);
  state.counters["convert_ms"] = 1e3 * convert_s / double(frames);
}
BENCHMARK(BM_FilterAndYuvConversion)->Unit(benchmark::kMillisecond);

// Each speed level on the same part at the default size.
void BM_EncoderSpeedLevels(benchmark::State& state) {
  const struct {
    host::EncoderSpeed speed;
    const char* name;
  } levels[] = {{host::EncoderSpeed::kFast, "fast"},
                {host::EncoderSpeed::kDefault, "default"},
                {host::EncoderSpeed::kSlow, "slow"}};
  double seconds[3] = {}, bytes[3] = {};
  for (auto _ : state) {
    Scratch dir;
    for (int i = 0; i < 3; ++i) {
      host::HostOptions options;
      options.render_path = dir / (std::string(levels[i].name) + ".mp4");
      options.encoder_speed = levels[i].speed;
      std::string error;
      const double s = TimedRender(options, kVideoFrom, kVideoTo, error);
      if (s < 0) {
        state.SkipWithError(error.c_str());
        return;
      }
      seconds[i] += s;
      bytes[i] += static_cast<double>(fs::file_size(options.render_path));
    }
  }
  for (int i = 0; i < 3; ++i) {
    const std::string name = levels[i].name;
    state.counters[name + "_s"] = seconds[i];
    state.counters[name + "_MB"] = bytes[i] / 1e6;
    state.counters[name + "_time_ratio"] = seconds[i] / seconds[1];
    state.counters[name + "_size_ratio"] = bytes[i] / bytes[1];
  }
}
BENCHMARK(BM_EncoderSpeedLevels)->Unit(benchmark::kSecond)->Iterations(1);

// Counts the frames; the pictures are only looked at.
class CountFrames final : public host::FrameSink {
 public:
  bool Begin(uint32_t, std::string&) override { return true; }
  bool Frame(const pc::Picture& picture, const std::vector<int16_t>&, std::string&) override {
    benchmark::DoNotOptimize(picture.rgb[frames % picture.rgb.size()]);
    ++frames;
    return true;
  }
  bool Finish(std::string&) override { return true; }
  void Abandon() override {}
  uint64_t frames = 0;
};

// The program's frames and their scanout through the part of the timeline
// with the turning light rays, at 60 fps: sampled, and with the machine
// stepping by refreshes and the shutter blending them.
void BM_ShutterAgainstSampling(benchmark::State& state) {
  double sampled = 0, blended = 0;
  uint64_t frames[2] = {};
  for (auto _ : state) {
    for (bool shutter : {false, true}) {
      auto count = std::make_unique<CountFrames>();
      CountFrames& counted = *count;
      std::unique_ptr<host::FrameSink> sink = std::move(count);
      if (shutter) sink = host::MakeShutterSink(std::move(sink), 60);
      host::OfflineRun run;
      run.from = 15.0;
      run.to = 17.75;
      run.every_refresh = shutter;
      const auto start = std::chrono::steady_clock::now();
      const host::OfflineOutcome outcome = host::RunFramesOffline(run, *sink);
      std::string error = outcome.error;
      if (!error.empty() || !sink->Finish(error)) {
        state.SkipWithError(error.c_str());
        return;
      }
      (shutter ? blended : sampled) += Seconds(std::chrono::steady_clock::now() - start);
      frames[shutter] += counted.frames;
    }
  }
  state.counters["sampled_s"] = sampled;
  state.counters["shutter_s"] = blended;
  state.counters["ratio"] = blended / sampled;
  state.counters["sampled_frames"] = static_cast<double>(frames[0]);
  state.counters["shutter_frames"] = static_cast<double>(frames[1]);
}
BENCHMARK(BM_ShutterAgainstSampling)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
