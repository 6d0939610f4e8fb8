// Renders meeting faults from outside: files that are not files, a full
// disk (/dev/full), encoders that fail or stop reading, signals, a broken
// pipe, songs that never end. Each ends in time with one line, the exit code
// it names, and nothing left behind that looks complete.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "host/offline/ending_signals.h"
#include "host/offline/offline_renderer.h"
#include "host/offline/output_sinks.h"
#include "host/output/memory_budget.h"
#include "host/output/png_frame_folder.h"
#include "host/output/png_io.h"
#include "music/s3m_builder.h"
#include "support/run_process.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using testing::ChildProcess;
using testing::CountLines;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using testing::HaveTool;
using testing::ProcessResult;
using testing::ProgramPath;
using testing::Render;
using testing::ScratchDir;

constexpr auto kLimit = std::chrono::seconds(60);

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A song whose pattern loops on its first row: it never ends.
std::string WriteEndlessSong(const ScratchDir& dir) {
  q2::testing::S3mSong song;
  song.patterns = {{{.row = 0, .channel = 0, .command = q2::testing::Fx('S'), .info = 0xB1}}};
  const std::string path = dir / "endless.s3m";
  WriteBytes(path, q2::testing::BuildS3m(song));
  return path;
}

// A stand-in for ffmpeg in its own directory, for PATH.
class FakeEncoder {
 public:
  explicit FakeEncoder(const std::string& script) {
    std::ofstream(bin_ / "ffmpeg") << "#!/bin/sh\n" << script << "\n";
    fs::permissions(bin_ / "ffmpeg", fs::perms::owner_all);
  }
  std::string Path() const { return "PATH=" + bin_.path().string() + ":/usr/bin:/bin"; }

 private:
  ScratchDir bin_;
};

bool HasPartFile(const ScratchDir& dir) {
  for (const std::string& name : dir.Entries()) {
    if (name.find(".part") != std::string::npos) return true;
  }
  return false;
}

TEST(RenderFaults, ModuleThatIsNotAFileEndsAtOnceWithOneLine) {
  ScratchDir in;
  fs::create_directory(in / "dir.s3m");
  ASSERT_EQ(mkfifo((in / "fifo.s3m").c_str(), 0600), 0);
  const struct {
    std::string module, message;
  } cases[] = {
      {in / "dir.s3m", "is a directory"},
      {in / "fifo.s3m", "is a pipe"},  // no writer: opening it would wait for ever
      {"/dev/zero", "is a device"},    // reading it would never end
  };
  for (const auto& c : cases) {
    ScratchDir out;
    const ProcessResult r =
        Render({"--render", out / "s.png", "--to", "0.1", "--module", c.module}, {}, kLimit);
    EXPECT_FALSE(r.timed_out) << c.module;
    EXPECT_EQ(r.exit_code, 1) << c.module;
    EXPECT_THAT(r.err, HasSubstr(c.module + ": " + c.message)) << c.module;
    EXPECT_EQ(CountLines(r.err), 1) << r.err;
    EXPECT_TRUE(out.Entries().empty()) << c.module;
  }
}

// A full disk names its reason. /dev/full behind the output's name (a link)
// is written as it is, since a device cannot be replaced.
TEST(RenderFaults, FullDiskIsOneLineWithItsReason) {
  const struct {
    std::string output;
    bool output_full;  // else the trace goes to /dev/full
    std::vector<std::string> extra;
  } cases[] = {
      {"song.wav", true, {}},
      {"part.wav", true, {"--to", "0.1"}},
      {"still.png", true, {"--to", "0.1", "--size", "64x48"}},
      {"s.png", false, {"--to", "0.1", "--size", "64x48", "--trace-sound", "/dev/full"}},
  };
  for (const auto& c : cases) {
    ScratchDir out;
    const std::string output = out / c.output;
    if (c.output_full) fs::create_symlink("/dev/full", output);
    std::vector<std::string> args = {"--render", output};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProcessResult r = Render(args, {}, kLimit);
    EXPECT_EQ(r.exit_code, 1) << c.output;
    EXPECT_THAT(r.err, HasSubstr("No space left on device")) << c.output;
    EXPECT_EQ(CountLines(r.err), 1) << r.err;
    for (const std::string& name : out.Entries()) EXPECT_EQ(name.find(".part"), std::string::npos);
  }
}

// A full disk under ffmpeg: it reports the error and may stop reading
// without ending; the render ends within seconds with ffmpeg's reason.
TEST(RenderFaults, EncoderThatStopsReadingEndsTheRenderWithItsReason) {
  const struct {
    std::string name;
    std::string script;
  } encoders[] = {
      {"reports and waits",
       "echo 'av_interleaved_write_frame(): No space left on device' >&2; exec sleep 600"},
      {"a helper keeps the pipes",
       "echo 'Error writing trailer: No space left on device' >&2; sleep 600"},
  };
  for (const auto& e : encoders) {
    FakeEncoder encoder(e.script);
    ScratchDir out;
    const ProcessResult r = Render({"--render", out / "v.mp4", "--to", "2", "--size", "320x240"},
                                   {encoder.Path()}, kLimit);
    EXPECT_FALSE(r.timed_out) << e.name;
    EXPECT_EQ(r.exit_code, 1) << e.name;
    // Ended by the reason it gave, not by its silence outlasting the stall
    // limit (that says "took nothing for 30 s").
    EXPECT_THAT(r.err, HasSubstr("ffmpeg failed: ")) << e.name;
    EXPECT_THAT(r.err, HasSubstr("No space left on device")) << e.name;
    EXPECT_THAT(r.err, HasSubstr("No space left on device")) << e.name;
    EXPECT_EQ(CountLines(r.err), 1) << r.err;
    EXPECT_TRUE(out.Entries().empty()) << e.name;
  }
  if (!HaveTool("ffmpeg")) return;
  ScratchDir out;
  fs::create_symlink("/dev/full", out / "v.mkv");
  const ProcessResult r =
      Render({"--render", out / "v.mkv", "--to", "1", "--size", "160x120"}, {}, kLimit);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("No space left on device"));
  EXPECT_EQ(CountLines(r.err), 1) << r.err;
}

// Video at any frame rate the option takes: ffmpeg reads its sound in
// packets that span many frames at a high rate, and reads the last one
// only at the sound's end; neither stream may wait behind the other.
TEST(RenderFaults, VideoAtAnyFrameRateNeverStallsTheEncoder) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const struct {
    std::string output, fps, size;
    bool lossless;
  } cases[] = {
      {"v.mp4", "87", "1600x1200", false},    {"v.mp4", "1", "320x240", false},
      {"v.mp4", "260", "320x240", false},     {"v.mp4", "1000", "320x240", false},
      {"v.mkv", "260", "320x240", false},     {"v.mkv", "1000", "320x240", false},
      {"v.mkv", "1000", "320x240", true},     {"v.webm", "1000", "64x48", false},
      {"v.mkv", "refresh", "320x240", false},
  };
  for (const auto& c : cases) {
    ScratchDir out;
    std::vector<std::string> args = {"--render", out / c.output, "--fps",  c.fps,
                                     "--to",     "0.2",          "--size", c.size};
    if (c.lossless) args.push_back("--lossless");
    const ProcessResult r = Render(args, {}, std::chrono::seconds(300));
    const std::string what = c.output + " at " + c.fps + " fps, " + c.size;
    EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
    EXPECT_EQ(r.err, "") << what;
    EXPECT_GT(fs::exists(out / c.output) ? fs::file_size(out / c.output) : 0u, 0u) << what;
  }
}

// A full disk under the encoder, for every container: a small file system
// of its own (a tmpfs, mounted in a mount namespace of the render's alone)
// and /dev/full. ffmpeg does not always say so in its exit status; the
// render does: "disk full" in one line, exit 1, and nothing left.
TEST(RenderFaults, FullDiskUnderTheEncoderIsSaidAndLeavesNothing) {
  if (!HaveTool("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const struct {
    std::string output;
    bool lossless;
    std::string room;  // the file system's size; empty: /dev/full
  } cases[] = {
      {"v.mp4", false, "150k"}, {"v.mp4", true, "150k"},   {"v.mkv", false, "150k"},
      {"v.mkv", true, "150k"},  {"v.webm", false, "150k"}, {"v.webm", true, "150k"},
      {"v.mkv", false, "400k"},  // most of the file fits: only its end is lost
      {"v.mp4", false, ""},     {"v.mp4", true, ""},       {"v.mkv", false, ""},
      {"v.mkv", true, ""},      {"v.webm", false, ""},     {"v.webm", true, ""},
  };
  for (const auto& c : cases) {
    ScratchDir out;
    const std::string what = c.output + (c.lossless ? " lossless" : "") + " on " +
                             (c.room.empty() ? "/dev/full" : c.room);
    std::vector<std::string> render = {ProgramPath(), "--render", out / c.output, "--to",
                                       "1",           "--size",   "160x120"};
    if (c.lossless) render.push_back("--lossless");
    ProcessResult r;
    if (c.room.empty()) {
      fs::create_symlink("/dev/full", out / c.output);
      r = testing::RunProcess(render, {}, kLimit);
      EXPECT_EQ(out.Entries(), std::vector<std::string>{c.output}) << what;  // the link alone
    } else {
      // Mounts the file system over the scratch directory, renders into it
      // and lists what is left there.
      std::vector<std::string> argv = {
          "/usr/bin/unshare",
          "--mount",
          "/bin/sh",
          "-c",
          "mount -t tmpfs -o size=\"$0\" tmpfs \"$1\" || exit 99; d=$1; shift; \"$@\"; "
          "rc=$?; ls -A \"$d\"; exit $rc",
          c.room,
          out.path().string()};
      argv.insert(argv.end(), render.begin(), render.end());
      r = testing::RunProcess(argv, {}, kLimit);
      EXPECT_EQ(r.out, "") << what << " left files";
    }
    EXPECT_EQ(r.exit_code, 1) << what << ": " << r.err;
    EXPECT_THAT(r.err, HasSubstr("quellorbinade: cannot write " + out / c.output + ": disk full"))
        << what;
    EXPECT_EQ(CountLines(r.err), 1) << what << ": " << r.err;
  }
}

// An encoder that takes everything, says nothing and ends well, but leaves
// a file whose segment reaches past its end (what a full disk it did not
// report makes): read back, the render fails and leaves nothing.
TEST(RenderFaults, EncoderThatEndsWellWithAnIncompleteFileFails) {
  FakeEncoder encoder(
      "cat <&4 >/dev/null & cat <&3 >/dev/null; wait\n"
      "printf '\\032\\105\\337\\243\\204webm\\030\\123\\200\\147\\210abc' >&5");
  ScratchDir out;
  const ProcessResult r = Render({"--render", out / "v.webm", "--to", "0.2", "--size", "64x48"},
                                 {encoder.Path()}, kLimit);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("cannot write " + out / "v.webm: "));
  EXPECT_THAT(r.err, HasSubstr("the encoder left an incomplete file: its segment reaches past"));
  EXPECT_EQ(CountLines(r.err), 1) << r.err;
  EXPECT_TRUE(out.Entries().empty());
}

// Every render kind, each with a sound trace, stopped by a signal while it
// runs: "interrupted", 128 + the signal, no temporary file left.
TEST(RenderFaults, SignalsStopEveryRenderKindAndLeaveNothing) {
  ScratchDir in;
  const std::string endless = WriteEndlessSong(in);
  // Takes everything it is given, like an encoder at work, and never ends
  // on its own before its inputs do.
  FakeEncoder encoder("cat <&4 >/dev/null & cat <&3 >/dev/null; wait");
  const struct {
    std::string output;
    int signal;
    std::vector<std::string> extra;
  } cases[] = {
      {"v.mp4", SIGHUP, {"--size", "64x48"}},   {"v.mkv", SIGTERM, {"--size", "64x48"}},
      {"frames/", SIGINT, {"--size", "64x48"}}, {"s.png", SIGTERM, {"--size", "64x48"}},
      {"part.wav", SIGHUP, {"--from", "0"}},    {"song.wav", SIGINT, {}},
  };
  for (const auto& c : cases) {
    ScratchDir out;
    std::vector<std::string> args = {ProgramPath(), "--render",      out / c.output,   "--module",
                                     endless,       "--trace-sound", out / "trace.txt"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // The pass trace too, but for the song alone, which runs no passes.
    if (c.output != "song.wav") args.insert(args.end(), {"--trace-frames", out / "passes.txt"});
    ChildProcess child(args, {.env = {encoder.Path()}});
    // Under way: the trace's temporary file is there.
    for (int i = 0; i < 1000 && !HasPartFile(out) && child.RunsFor(std::chrono::milliseconds(10));
         ++i) {
    }
    ASSERT_TRUE(child.RunsFor(std::chrono::milliseconds(300))) << c.output << " ended early";
    child.Signal(c.signal);
    const ProcessResult r = child.Wait(kLimit);
    EXPECT_FALSE(r.timed_out) << c.output;
    EXPECT_EQ(r.exit_code, 128 + c.signal) << c.output << ": " << r.err;
    // After the module's warning about its loop.
    EXPECT_THAT(r.err, EndsWith("repeats for ever in this player\nquellorbinade: interrupted\n"))
        << c.output;
    EXPECT_TRUE(out.Entries().empty()) << c.output << " left " << out.Entries().front();
  }
}

// A signal that arrives while a sink finishes (a large still's filter and
// compression take seconds) stops it there: nothing is committed, and the
// run ends as interrupted. Each case runs in a child process of its own,
// since the signal's flag is the process's.
TEST(RenderFaults, SignalWhileFinishingCommitsNothing) {
  for (const std::string output : {"s.png", "s.wav", "frames/"}) {
    ScratchDir out;
    // Begins, takes a frame, is signalled and finishes: 0 when it refused.
    auto finish_signalled = [&] {
      CatchEndingSignals();
      HostOptions options;
      options.render_path = out / output;
      if (!output.ends_with(".wav")) options.size = OutputSize{64, 48};
      RenderTarget target;
      ClassifyRenderPath(options.render_path, target);
      const std::unique_ptr<FrameSink> sink = MakeFrameSink(options, target);
      std::string error;
      const auto picture = std::make_unique<pc::Picture>();
      const bool begun =
          sink->Begin(44100, error) && sink->Frame(*picture, std::vector<int16_t>(1470), error);
      raise(SIGINT);
      const bool finished = begun && sink->Finish(error);
      std::fprintf(stderr, "%s", error.c_str());
      std::_Exit(begun && !finished ? 0 : 1);
    };
    EXPECT_EXIT(finish_signalled(), ::testing::ExitedWithCode(0), "^interrupted$") << output;
    EXPECT_TRUE(out.Entries().empty()) << output << " left " << out.Entries().front();
  }
}

TEST(RenderFaults, WorkersThatFitTheMemoryThereIs) {
  constexpr uint64_t kMiB = 1 << 20;
  const struct {
    int requested;
    uint64_t per_worker, fixed, available;
    int workers;
  } cases[] = {
      {32, 200 * kMiB, 64 * kMiB, UINT64_MAX, 32},  // nothing says otherwise
      {32, 200 * kMiB, 64 * kMiB, 1500 * kMiB, 7},  // what fits
      {32, 200 * kMiB, 64 * kMiB, 100 * kMiB, 1},   // not even one: it works alone
      {32, 200 * kMiB, 64 * kMiB, 32 * kMiB, 1},    // less than the rest of the render
      {4, 1 * kMiB, 0, 1000 * kMiB, 4},             // no more than asked for
      {1, 200 * kMiB, 64 * kMiB, 1500 * kMiB, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WorkersThatFit(c.requested, c.per_worker, c.fixed, c.available), c.workers)
        << c.requested << " workers in " << c.available / kMiB << " MiB";
  }
}

// Large frames on many workers ask for more memory than the process may
// have (here: an address space limit, as a small machine has less): the
// workers are bounded by it, and where even one frame does not fit, the
// render ends with one line and leaves nothing.
TEST(RenderFaults, LargeFramesOnManyWorkersStayWithinTheMemoryThereIs) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer's shadow memory does not fit an address space limit";
#endif
  const struct {
    std::string limit;
    int exit_code;
  } cases[] = {
      {"1500000000", 0},  // room for a few workers of 8192 x 8192 frames
      {"200000000", 1},   // not for one frame
  };
  for (const auto& c : cases) {
    ScratchDir out;
    const ProcessResult r = testing::RunProcess(
        {"/usr/bin/prlimit", "--as=" + c.limit, ProgramPath(), "--render", out / "f/", "--size",
         "8192x8192", "--to", "0.05", "--fps", "15", "--threads", "32"},
        {}, std::chrono::seconds(300));
    EXPECT_EQ(r.exit_code, c.exit_code) << c.limit << ": " << r.err;
    if (c.exit_code == 0) {
      EXPECT_TRUE(fs::exists(out / "f/audio.wav")) << c.limit;
      EXPECT_TRUE(fs::exists(out / ("f/" + FrameFileName(3)))) << c.limit;
      EXPECT_EQ(out.Entries(), std::vector<std::string>{"f"}) << c.limit;
    } else {
      EXPECT_EQ(r.err, std::string("quellorbinade: ") + kOutOfMemory + "\n") << c.limit;
      EXPECT_TRUE(out.Entries().empty()) << c.limit << " left " << out.Entries().front();
    }
  }
}

// Standard output into a pipe whose reader has gone: a render writes nothing
// there (its console is kept, and says nothing), so it meets no broken pipe
// and completes.
TEST(RenderFaults, BrokenStandardOutputDoesNotStopARender) {
  ScratchDir out;
  ChildProcess child({ProgramPath(), "--render", out / "frames/", "--to", "0.2", "--size", "64x48",
                      "--trace-sound", out / "trace.txt"},
                     {.broken_stdout = true});
  const ProcessResult r = child.Wait(kLimit);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_TRUE(fs::exists(out / "frames/audio.wav"));
  EXPECT_TRUE(fs::exists(out / "trace.txt"));
}

// A signal ends even a wait for an encoder that has stopped taking frames
// and says nothing (it would be given 30 s before it counts as stuck).
TEST(RenderFaults, SignalEndsAWaitForAStuckEncoder) {
  FakeEncoder encoder("exec sleep 600");
  ScratchDir out;
  ChildProcess child({ProgramPath(), "--render", out / "v.mp4", "--to", "5", "--size", "320x240"},
                     {.env = {encoder.Path()}});
  ASSERT_TRUE(child.RunsFor(std::chrono::seconds(2))) << "ended before the signal";
  child.Signal(SIGTERM);
  const ProcessResult r = child.Wait(kLimit);
  EXPECT_EQ(r.exit_code, 128 + SIGTERM) << r.err;
  // The signal ended the wait: the stall limit would have said "took nothing
  // for 30 s" instead.
  EXPECT_EQ(r.err, "quellorbinade: interrupted\n");
  EXPECT_TRUE(out.Entries().empty()) << out.Entries().front();
}

// Standard error into a pipe whose reader has gone: the module's warning
// meets a broken pipe, and the render stops as for any other ending signal.
TEST(RenderFaults, BrokenPipeStopsTheRenderAndLeavesNothing) {
  ScratchDir in;
  const std::string endless = WriteEndlessSong(in);
  for (const std::string output : {"frames/", "v.png", "song.wav"}) {
    ScratchDir out;
    ChildProcess child({ProgramPath(), "--render", out / output, "--module", endless,
                        "--trace-sound", out / "trace.txt"},
                       {.broken_stderr = true});
    const ProcessResult r = child.Wait(kLimit);
    EXPECT_FALSE(r.timed_out) << output;
    EXPECT_EQ(r.exit_code, 128 + SIGPIPE) << output;
    EXPECT_TRUE(out.Entries().empty()) << output << " left " << out.Entries().front();
  }
}

// A song that never ends stops every render at the music's own safety stop,
// with its warning.
TEST(RenderFaults, SongThatNeverEndsStopsAtTheSafetyStop) {
  ScratchDir in;
  const std::string endless = WriteEndlessSong(in);
  ScratchDir out;
  // Half an hour of machine time takes a few seconds here, and a minute
  // under the sanitizers on a busy machine: the limit only catches a run
  // that never stops.
  const ProcessResult r =
      Render({"--render", out / "s.png", "--size", "64x48", "--module", endless}, {},
             std::chrono::minutes(10));
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  // The module's warning about its loop, then the stop's.
  EXPECT_THAT(r.err, EndsWith("quellorbinade: warning: the song did not end within 30 minutes (a "
                              "pattern loop that never ends?); the render stops there\n"));
  EXPECT_EQ(CountLines(r.err), 2) << r.err;
  Image still;
  std::string error;
  EXPECT_TRUE(ReadPng(out / "s.png", still, error)) << error;
}

// Renders of one still at once each write a temporary file of their own.
TEST(RenderFaults, ConcurrentRendersOfOneStillDoNotCollide) {
  ScratchDir out;
  std::vector<std::unique_ptr<ChildProcess>> children;
  for (int i = 0; i < 6; ++i) {
    children.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{ProgramPath(), "--render", out / "s.png", "--to", "0.3", "--size",
                                 "320x240"},
        ChildProcess::Options{}));
  }
  for (auto& child : children) {
    const ProcessResult r = child->Wait(kLimit);
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
  Image still;
  std::string error;
  EXPECT_TRUE(ReadPng(out / "s.png", still, error)) << error;
  EXPECT_EQ(out.Entries(), std::vector<std::string>{"s.png"});
}

// A frame that cannot be written is named in the folder asked for, not in
// the temporary one the frames are written to.
TEST(RenderFaults, FrameFolderErrorsNameTheFolderAsGiven) {
  ScratchDir out;
  HostOptions options;
  options.render_path = out / "f/";
  options.size = OutputSize{64, 48};
  options.threads = 1;
  RenderTarget target;
  ASSERT_TRUE(ClassifyRenderPath(options.render_path, target));
  const std::unique_ptr<FrameSink> sink = MakeFrameSink(options, target);
  std::string error;
  ASSERT_TRUE(sink->Begin(44100, error)) << error;
  // Where the first frame would be written, a directory: it cannot be.
  ASSERT_EQ(out.Entries().size(), 1u);  // the temporary directory
  const std::string temp = out / out.Entries().front();
  ASSERT_TRUE(fs::create_directory(temp + "/" + FrameFileName(0) + ".part"));
  const auto picture = std::make_unique<pc::Picture>();
  bool ok = sink->Frame(*picture, {}, error);
  if (ok) ok = sink->Finish(error);
  EXPECT_FALSE(ok);
  EXPECT_THAT(error, ::testing::StartsWith("cannot write " + out / "f/frame_000000.png: "));
  EXPECT_EQ(error.find(".part"), std::string::npos) << error;
  sink->Abandon();
  EXPECT_TRUE(out.Entries().empty());
}

TEST(RenderFaults, MessagesNameTheOutputAsGiven) {
  const ProcessResult r = Render({"--render", "/", "--to", "0.1", "--size", "64x48"}, {}, kLimit);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "quellorbinade: cannot write /: it exists and is not an empty directory\n");
}

}  // namespace
}  // namespace host
