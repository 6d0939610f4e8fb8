// The --render front end end to end: the real program, run as a process.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "host/output/png_io.h"
#include "host/output/yuv_frames.h"
#include "host/run/host_options.h"
#include "support/run_process.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using testing::CountLines;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::HaveTool;
using testing::ProcessResult;
using testing::ProgramPath;
using testing::ReadWholeFile;
using testing::Render;
using testing::RunProcess;
using testing::ScratchDir;
using ::testing::StartsWith;

size_t CountFiles(const std::string& dir, const std::string& ending) {
  size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) n += e.path().string().ends_with(ending);
  return n;
}

struct WavInfo {
  uint32_t rate_hz = 0;
  uint64_t frames = 0;
  double Seconds() const { return rate_hz ? double(frames) / rate_hz : 0; }
};

// The 44-byte header written for 16-bit stereo PCM.
WavInfo ReadWavInfo(const std::string& path) {
  const std::string bytes = ReadWholeFile(path);
  WavInfo info;
  if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
    return info;
  }
  auto u32 = [&](size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
  };
  info.rate_hz = u32(24);
  info.frames = u32(40) / 4;
  return info;
}

TEST(OfflineRender, HostHelpPrintsTheHelpTextAndNothingRuns) {
  const ProcessResult r = Render({"--host-help", "--render", "never.mp4"});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, HostHelpText());
  EXPECT_FALSE(fs::exists("never.mp4"));
}

TEST(OfflineRender, MalformedHostOptionEndsWithCodeTwoAndOneLine) {
  const struct {
    std::vector<std::string> args;
    std::string starts;
  } cases[] = {
      {{"--fps", "fast"}, "quellorbinade: --fps"},
      {{"--render", "x.avi"}, "quellorbinade: --render"},
      {{"--render", "a.mp4", "--size", "9000x480"}, "quellorbinade: --size"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Render(c.args);
    EXPECT_EQ(r.exit_code, 2) << c.starts;
    EXPECT_THAT(r.err, StartsWith(c.starts));
    EXPECT_EQ(CountLines(r.err), 1) << r.err;
  }
}

TEST(OfflineRender, ProgramOptionsStillReachTheProgram) {
  // An argument the program does not know brings up its own help text; the
  // render has made nothing and says so after it, with the code of a
  // malformed option.
  for (const std::string arg : {"-nosuchoption", "-delay:100", "--debug"}) {
    ScratchDir dir;
    const ProcessResult r = Render({"--render", dir / "x.png", arg});
    EXPECT_EQ(r.exit_code, 2) << arg;
    EXPECT_THAT(r.out, HasSubstr("quellorbinade 2.. a less than 64k intro...")) << arg;
    EXPECT_EQ(r.err, std::string("quellorbinade: ") + kRenderEndedInIntroHelp + "\n") << arg;
    EXPECT_TRUE(dir.Entries().empty()) << arg;
  }
}

// A mistyped host option is refused before anything runs, never handed to
// the intro (whose help would end the render with nothing written).
TEST(OfflineRender, MistypedHostOptionIsRefusedWithTheNearestOne) {
  ScratchDir dir;
  const ProcessResult r = Render({"--render", dir / "t.mp4", "--fulscreen"});
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "quellorbinade: unknown option \"--fulscreen\" (did you mean --fullscreen?)\n");
  EXPECT_TRUE(dir.Entries().empty());
}

// Failures say what happened in one line, end with a non-zero code and leave
// nothing behind in the output's directory.
TEST(OfflineRender, FailuresAreOneHonestLineAndLeaveNothing) {
  ScratchDir bin;  // a PATH with a failing or no ffmpeg
  {
    std::ofstream fake(bin / "ffmpeg");
    fake << "#!/bin/sh\necho 'Unknown encoder libx264' >&2\nexit 1\n";
  }
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  ScratchDir empty_bin;
  const struct {
    const char* name;
    std::string output;  // inside the scratch directory
    std::vector<std::string> env;
    std::string message;
    std::vector<std::string> extra;
  } cases[] = {
      {"no ffmpeg", "v.mp4", {"PATH=" + empty_bin.path().string()}, "ffmpeg not found", {}},
      {"ffmpeg fails",
       "v.mkv",
       {"PATH=" + bin.path().string()},
       "ffmpeg failed (exit status 1): Unknown encoder libx264",
       {}},
      {"missing directory", "no/such/dir/v.mp4", {}, "cannot write", {}},
      {"missing directory for a still", "no/such/dir/s.png", {}, "cannot write", {}},
      {"missing directory for frames", "no/such/dir/frames/", {}, "cannot write", {}},
      {"missing directory for sound", "no/such/dir/s.wav", {}, "cannot write", {"--to", "0.1"}},
      {"missing directory for the song", "no/such/dir/s.wav", {}, "cannot write", {}},
      {"unreadable module", "s.wav", {}, "no-such.s3m", {"--module", "/no/such/dir/no-such.s3m"}},
      {"unwritable sound trace",
       "s.png",
       {},
       "/no/such/dir/trace.txt",
       {"--trace-sound", "/no/such/dir/trace.txt"}},
  };
  for (const auto& c : cases) {
    ScratchDir out;
    // Pictures at a small size; sound of the whole song unless a range is given.
    std::vector<std::string> args = {"--render", out / c.output};
    if (!c.output.ends_with(".wav")) args.insert(args.end(), {"--to", "0.1", "--size", "64x48"});
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProcessResult r = Render(args, c.env);
    EXPECT_NE(r.exit_code, 0) << c.name;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << c.name;
    EXPECT_EQ(CountLines(r.err), 1) << c.name << ": " << r.err;
    EXPECT_TRUE(out.Entries().empty()) << c.name << " left " << out.Entries().front();
  }
}

TEST(OfflineRender, FrameDirectoryMustBeNewOrEmpty) {
  ScratchDir out;
  fs::create_directory(out / "frames");
  { std::ofstream(out / "frames/keep.txt") << "mine"; }
  const ProcessResult r = Render({"--render", out / "frames/", "--to", "0"});
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("not an empty directory"));
  EXPECT_EQ(ReadWholeFile(out / "frames/keep.txt"), "mine");
  EXPECT_THAT(out.Entries(), ElementsAre("frames"));
}

TEST(OfflineRender, FrameDirectoryHoldsOnePngPerFrameAndTheSoundOfThem) {
  ScratchDir out;
  const ProcessResult r = Render(
      {"--render", out / "f/", "--from", "3", "--to", "3.05", "--fps", "20", "--filter", "raw"});
  ASSERT_EQ(r.exit_code, 0) << r.err;
  size_t pngs = 0;
  for (const auto& e : fs::directory_iterator(out / "f")) {
    pngs += e.path().extension() == ".png";
  }
  ASSERT_GT(pngs, 1u);
  EXPECT_TRUE(fs::exists(out / "f/frame_000000.png"));
  const WavInfo wav = ReadWavInfo(out / "f/audio.wav");
  ASSERT_GT(wav.rate_hz, 0u);
  // The sound lasts as long as the frames: pngs / 20 seconds, to a frame.
  EXPECT_NEAR(wav.Seconds(), double(pngs) / 20.0, 1.0 / 20.0);
}

TEST(OfflineRender, TwoRendersOfTheSameRangeAreIdentical) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  for (const std::string name : {"a.mp4", "a.mkv", "f/"}) {
    ScratchDir one, two;
    const std::vector<std::string> range = {"--from", "2",  "--to",   "2.2",
                                            "--fps",  "10", "--size", "160x120"};
    std::vector<std::string> a = {"--render", one / name}, b = {"--render", two / name};
    a.insert(a.end(), range.begin(), range.end());
    b.insert(b.end(), range.begin(), range.end());
    const ProcessResult ra = Render(a), rb = Render(b);
    ASSERT_EQ(ra.exit_code, 0) << ra.err;
    ASSERT_EQ(rb.exit_code, 0) << rb.err;
    size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(one.path())) {
      if (!e.is_regular_file()) continue;
      ++files;
      const fs::path rel = fs::relative(e.path(), one.path());
      EXPECT_TRUE(ReadWholeFile(e.path()) == ReadWholeFile(two.path() / rel)) << rel << " differs";
    }
    EXPECT_GT(files, 0u) << name;
  }
}

// The encoder gets the same bytes, frames and sound, whether the look is
// applied on workers and written by a thread of its own or everything runs
// on the machine's thread; and it gets one frame per composed frame, the
// picture a frame folder holds for it in Y'CbCr (BT.601 at 240 lines).
TEST(OfflineRender, EncoderInputIsTheSameForAnyNumberOfThreads) {
  ScratchDir bin, streams;
  {
    std::ofstream fake(bin / "ffmpeg");
    // Its output: an empty movie box, the smallest whole MP4 file.
    fake << "#!/bin/sh\ncat <&3 > \"$Q2_STREAMS.video\" &\ncat <&4 > \"$Q2_STREAMS.audio\"\nwait\n"
         << "printf '\\000\\000\\000\\010moov' >&5\n";
  }
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  const std::vector<std::string> range = {"--from", "6", "--to", "6.3", "--size", "320x240"};
  std::vector<std::string> video, audio;
  for (const char* threads : {"1", "2", "7"}) {
    ScratchDir out;
    std::vector<std::string> args = {"--render", out / "v.mp4", "--threads", threads};
    args.insert(args.end(), range.begin(), range.end());
    const std::string base = streams / threads;
    const ProcessResult r =
        Render(args, {"PATH=" + bin.path().string() + ":/usr/bin:/bin", "Q2_STREAMS=" + base});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    video.push_back(ReadWholeFile(base + ".video"));
    audio.push_back(ReadWholeFile(base + ".audio"));
  }
  for (size_t i = 1; i < video.size(); ++i) {
    EXPECT_TRUE(video[i] == video[0]) << "video, run " << i;
    EXPECT_TRUE(audio[i] == audio[0]) << "audio, run " << i;
  }
  // The frames are the pictures a frame folder of the same range holds.
  ScratchDir frames;
  std::vector<std::string> args = {"--render", frames / "f/"};
  args.insert(args.end(), range.begin(), range.end());
  const ProcessResult r = Render(args);
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const size_t frame_bytes = 320 * 240 * 3 / 2;
  const size_t count = CountFiles(frames / "f", ".png");
  ASSERT_GT(count, 10u);
  ASSERT_EQ(video[0].size(), count * frame_bytes);
  for (size_t i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/frame_%06zu.png", i);
    Image png;
    std::string error;
    ASSERT_TRUE(ReadPng(frames / "f" + name, png, error)) << error;
    std::vector<uint8_t> yuv;
    RgbToYuv(png.pixels.data(), 320, 240, {YuvMatrix::kBt601, ChromaLayout::k420}, yuv);
    EXPECT_TRUE(
        video[0].compare(i * frame_bytes, frame_bytes, std::string(yuv.begin(), yuv.end())) == 0)
        << "frame " << i;
  }
}

// Full-size frames are larger than a pipe holds, so the encoder must get
// its sound while a frame is still being written; and a lossless encode
// gives back the very pictures the PNG frames hold.
TEST(OfflineRender, LosslessFullSizeVideoHoldsThePicturesExactly) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir out;
  const std::vector<std::string> range = {"--from", "3", "--to", "3.02"};
  std::vector<std::string> video = {"--render", out / "v.mkv", "--lossless"};
  std::vector<std::string> frames = {"--render", out / "f/"};
  video.insert(video.end(), range.begin(), range.end());
  frames.insert(frames.end(), range.begin(), range.end());
  const ProcessResult rv = RunProcess(
      [&] {
        std::vector<std::string> argv = {ProgramPath()};
        argv.insert(argv.end(), video.begin(), video.end());
        return argv;
      }(),
      {}, std::chrono::seconds(120));
  ASSERT_FALSE(rv.timed_out) << "the encoder and the renderer waited for each other";
  ASSERT_EQ(rv.exit_code, 0) << rv.err;
  const ProcessResult rf = Render(frames);
  ASSERT_EQ(rf.exit_code, 0) << rf.err;
  Image first;
  std::string error;
  ASSERT_TRUE(ReadPng(out / "f/frame_000000.png", first, error)) << error;
  EXPECT_EQ(first.width, 1600);
  EXPECT_EQ(first.height, 1200);
  const std::string raw = out / "first.rgb";
  const ProcessResult decode =
      RunProcess({"/usr/bin/env", "ffmpeg", "-v", "error", "-i", out / "v.mkv", "-frames:v", "1",
                  "-f", "rawvideo", "-pix_fmt", "rgb24", raw});
  ASSERT_EQ(decode.exit_code, 0) << decode.err;
  const std::string decoded = ReadWholeFile(raw);
  ASSERT_EQ(decoded.size(), first.pixels.size());
  EXPECT_TRUE(std::equal(decoded.begin(), decoded.end(), first.pixels.begin(),
                         [](char a, uint8_t b) { return uint8_t(a) == b; }));
}

struct Stream {
  std::string type;
  double seconds = 0;
};

std::vector<Stream> ProbeStreams(const std::string& path) {
  const ProcessResult r = RunProcess({"/usr/bin/env", "ffprobe", "-v", "error", "-show_entries",
                                      "stream=codec_type,duration", "-of", "csv=p=0", path});
  std::vector<Stream> streams;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (comma == std::string::npos) continue;
    streams.push_back({line.substr(0, comma), std::atof(line.c_str() + comma + 1)});
  }
  return streams;
}

// The whole presentation, small: its video and its sound both last as long
// as the song.
TEST(OfflineRender, WholePresentationVideoLastsAsLongAsTheSong) {
  if (!HaveTool("ffmpeg") || !HaveTool("ffprobe")) GTEST_SKIP() << "ffmpeg is not installed";
  ScratchDir out;
  const ProcessResult song = Render({"--render", out / "song.wav"});
  ASSERT_EQ(song.exit_code, 0) << song.err;
  const double song_seconds = ReadWavInfo(out / "song.wav").Seconds();
  ASSERT_GT(song_seconds, 10.0);
  const ProcessResult video =
      Render({"--render", out / "whole.mp4", "--size", "160x120", "--fps", "10"});
  ASSERT_EQ(video.exit_code, 0) << video.err;
  const std::vector<Stream> streams = ProbeStreams(out / "whole.mp4");
  ASSERT_EQ(streams.size(), 2u);
  EXPECT_EQ(streams[0].type, "video");
  EXPECT_EQ(streams[1].type, "audio");
  for (const Stream& s : streams) EXPECT_NEAR(s.seconds, song_seconds, 1.0) << s.type;
}

}  // namespace
}  // namespace host
