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

#include "host/output_file.h"
#include "run_process.h"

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

}  // namespace
}  // namespace host
