// Output files as someone else on the machine, or an unusual name, meets
// them: links planted where a temporary file could be expected, names at
// the file system's limit, names with control characters. Every output kind
// is written only into files the program created, appears under its name
// only when complete, and is named in messages as it was asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/output/output_file.h"
#include "support/run_process.h"

namespace host {
namespace {

namespace fs = std::filesystem;
using testing::CountLines;
using ::testing::HasSubstr;
using testing::HaveTool;
using testing::ProcessResult;
using testing::ProgramPath;
using testing::ReadWholeFile;
using testing::Render;
using testing::RunProcess;
using testing::ScratchDir;

constexpr auto kLimit = std::chrono::seconds(120);
const std::string kVictimText = "the victim's own bytes\n";

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A link to a file of someone else's at the name a temporary file of the
// process would have if it followed the process id ("NAME.partPID"): the
// shell plants it and becomes the program, so the id is the program's.
TEST(OutputFiles, LinksPlantedAtGuessableNamesAreNeverFollowed) {
  const struct {
    std::string output;  // the render's, or the trace's
    std::vector<std::string> args;
  } cases[] = {
      {"x.wav", {"--render", "x.wav"}},
      {"x.wav", {"--render", "x.wav", "--to", "0.1"}},
      {"x.png", {"--render", "x.png", "--to", "0.1", "--size", "64x48"}},
      {"x.mkv", {"--render", "x.mkv", "--to", "0.1", "--size", "64x48"}},
      {"t.txt", {"--render", "s.png", "--to", "0.1", "--size", "64x48", "--trace-sound", "t.txt"}},
      {"t.txt", {"--render", "s.png", "--to", "0.1", "--size", "64x48", "--trace-frames", "t.txt"}},
  };
  for (const auto& c : cases) {
    if (c.output.ends_with(".mkv") && !HaveTool("ffmpeg")) continue;
    ScratchDir dir;
    const std::string victim = dir / "victim";
    std::ofstream(victim) << kVictimText;
    std::vector<std::string> argv = {
        "/bin/sh", "-c", "ln -s \"$VICTIM\" \"$OUT.part$$\" && exec \"$@\"", "sh", ProgramPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const ProcessResult r =
        RunProcess(argv, {"VICTIM=" + victim, "OUT=" + c.output}, kLimit, dir.path());
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_EQ(r.exit_code, 0) << what << ": " << r.err;
    EXPECT_TRUE(ReadWholeFile(victim) == kVictimText) << what;  // never written through
    EXPECT_FALSE(IsLink(dir / c.output)) << what;
    EXPECT_GT(fs::file_size(dir / c.output), 0u) << what;
  }
  // A frame folder: a link to someone else's directory where its temporary
  // directory could be expected.
  ScratchDir dir;
  fs::create_directory(dir / "victim");
  const ProcessResult r =
      RunProcess({"/bin/sh", "-c", "ln -s victim \"frames.part$$\" && exec \"$@\"", "sh",
                  ProgramPath(), "--render", "frames/", "--to", "0.1", "--size", "64x48"},
                 {}, kLimit, dir.path());
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_empty(dir / "victim"));
  EXPECT_TRUE(fs::exists(dir / "frames/audio.wav"));
}

// The pass trace appears under its name only with a complete render: a
// render that fails leaves neither it nor a temporary file of it.
TEST(OutputFiles, PassTraceAppearsOnlyWithACompleteRender) {
  ScratchDir bin;
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\necho 'Unknown encoder libx264' >&2\nexit 1\n";
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  const struct {
    std::string name, output;
    bool full;  // the output a link to /dev/full
    std::vector<std::string> env;
    int exit_code;
  } cases[] = {
      {"complete", "s.png", false, {}, 0},
      {"full disk", "s.png", true, {}, 1},
      {"encoder fails", "v.mkv", false, {"PATH=" + bin.path().string() + ":/usr/bin:/bin"}, 1},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    if (c.full) fs::create_symlink("/dev/full", dir / c.output);
    const ProcessResult r = Render({"--render", dir / c.output, "--to", "0.1", "--size", "64x48",
                                    "--trace-frames", dir / "passes.txt"},
                                   c.env, kLimit);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.name << ": " << r.err;
    EXPECT_EQ(fs::exists(dir / "passes.txt"), c.exit_code == 0) << c.name;
    for (const std::string& name : dir.Entries()) {
      EXPECT_EQ(name.find(".part"), std::string::npos) << c.name << " left " << name;
    }
  }
  // The trace itself on a full disk: one line with the reason, nothing left.
  ScratchDir dir;
  const ProcessResult r = Render(
      {"--render", dir / "s.png", "--to", "0.1", "--size", "64x48", "--trace-frames", "/dev/full"},
      {}, kLimit);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.err, "quellorbinade: cannot write /dev/full: disk full (No space left on device)\n");
  EXPECT_TRUE(dir.Entries().empty());
}

// Names as long as the file system takes (255 bytes) are outputs like any
// other: the temporary name stays short.
TEST(OutputFiles, NamesOfTheLongestLengthAreWritten) {
  const std::string stem(251, 'n');
  const struct {
    std::string output;  // the render's, or "trace" for the traces
    std::vector<std::string> extra;
  } cases[] = {
      {stem + ".wav", {}},
      {stem + ".wav", {"--to", "0.1"}},
      {stem + ".png", {"--to", "0.1", "--size", "64x48"}},
      {stem + ".mkv", {"--to", "0.1", "--size", "64x48"}},
      {stem + "abcd/", {"--to", "0.1", "--size", "64x48"}},
      {"trace",
       {"--to", "0.1", "--size", "64x48", "--trace-sound", stem + ".snd", "--trace-frames",
        stem + ".pas"}},
  };
  for (const auto& c : cases) {
    if (c.output.ends_with(".mkv") && !HaveTool("ffmpeg")) continue;
    ScratchDir dir;
    const std::string output = c.output == "trace" ? "s.png" : c.output;
    std::vector<std::string> args = {ProgramPath(), "--render", output};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ProcessResult r = RunProcess(args, {}, kLimit, dir.path());
    EXPECT_EQ(r.exit_code, 0) << output.substr(250) << ": " << r.err;
    EXPECT_TRUE(fs::exists(dir / output)) << output.substr(250);
    if (c.output == "trace") {
      EXPECT_TRUE(fs::exists(dir / (stem + ".snd")));
      EXPECT_TRUE(fs::exists(dir / (stem + ".pas")));
    }
  }
}

// What the render cannot write is found before its first frame (so ffmpeg
// never starts), and named as it was asked for: in one line, with control
// characters escaped as the option parser shows them.
TEST(OutputFiles, UnwritablePathsAreFoundBeforeTheFirstFrameAndNamedAsGiven) {
  ScratchDir bin;
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\ntouch \"$(dirname \"$0\")/started\"\n"
                                << "cat <&4 >/dev/null & cat <&3 >/dev/null; wait\n";
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  const struct {
    std::vector<std::string> args;  // in the scratch directory
    std::string error;
  } cases[] = {
      {{"--render", "v.mkv", "--trace-sound", "a-dir"}, "cannot write a-dir: Is a directory"},
      {{"--render", "v.mkv", "--trace-frames", "a-dir"}, "cannot write a-dir: Is a directory"},
      {{"--render", "a-dir.mkv"}, "cannot write a-dir.mkv: Is a directory"},
      {{"--render", "./"}, "cannot write ./: name a new or empty directory, not . or .."},
      {{"--render", "a-dir/.."}, "--render"},  // no output kind
      {{"--render", "a-dir/../"}, "cannot write a-dir/../: name a new or empty directory, not"},
      {{"--render", "no\nsuch/v.mkv"}, "cannot write \"no\\x0Asuch/v.mkv\": No such file"},
      {{"--render", "v.mkv", "--trace-sound", "no\x1Bsuch/t"}, "no\\x1Bsuch/t"},
      {{"--render", "v\n.mkv", "--trace-frames", "no/such"}, "cannot write no/such: No such file"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    fs::create_directory(dir / "a-dir");
    fs::create_directory(dir / "a-dir.mkv");
    std::vector<std::string> argv = {ProgramPath()};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.insert(argv.end(), {"--to", "0.5", "--size", "64x48"});
    const ProcessResult r =
        RunProcess(argv, {"PATH=" + bin.path().string() + ":/usr/bin:/bin"}, kLimit, dir.path());
    const std::string what = ::testing::PrintToString(c.args);
    EXPECT_NE(r.exit_code, 0) << what;
    EXPECT_THAT(r.err, HasSubstr(c.error)) << what;
    EXPECT_EQ(CountLines(r.err), 1) << what << ": " << r.err;
    EXPECT_FALSE(fs::exists(bin / "started")) << what;
    fs::remove(bin / "started");
    EXPECT_EQ(dir.Entries().size(), 2u) << what;  // the two directories
  }
}

// An error of the encoder's while the frames go to it is told of the output
// asked for, not of the temporary file it writes.
TEST(OutputFiles, EncoderErrorsNameTheOutputAsGiven) {
  ScratchDir bin;
  // Takes a little, then fails naming the file it was given.
  std::ofstream(bin / "ffmpeg") << "#!/bin/sh\nfor a; do out=$a; done\n"
                                << "head -c 100000 <&3 >/dev/null\n"
                                << "echo \"Error writing $out: No space left on device\" >&2\n"
                                << "exit 1\n";
  fs::permissions(bin / "ffmpeg", fs::perms::owner_all);
  ScratchDir dir;
  const ProcessResult r = Render({"--render", dir / "v.mkv", "--to", "1", "--size", "320x240"},
                                 {"PATH=" + bin.path().string() + ":/usr/bin:/bin"}, kLimit);
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_THAT(r.err, HasSubstr("Error writing file:" + dir / "v.mkv: No space left on device"));
  EXPECT_EQ(CountLines(r.err), 1) << r.err;
  EXPECT_TRUE(dir.Entries().empty());
}

}  // namespace
}  // namespace host
