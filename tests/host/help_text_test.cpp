// Help and version, as a new user meets them: the real program, run as a
// process without a display, a sound device or ffmpeg.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "driver/options.h"
#include "host/help.h"
#include "host/run/host_options.h"
#include "host/run/version.h"
#include "support/run_process.h"

namespace host {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::string IntroHelpText() {
  std::string text;
  for (const std::string_view line : q2::kHelpText) text += std::string(line) + "\n";
  return text;
}

// Each mode as a user starts it, on a machine where it could not run: no
// display, no audio device, no ffmpeg on the PATH.
TEST(HelpAndVersion, ComeBeforeAnythingStartsInEveryMode) {
  testing::ScratchDir dir, empty_bin;
  const std::vector<std::string> env = {
      "DISPLAY=", "WAYLAND_DISPLAY=", "SDL_VIDEODRIVER=", "SDL_AUDIODRIVER=none",
      "PATH=" + empty_bin.path().string()};
  const std::vector<std::vector<std::string>> modes = {
      {},
      {"--render", dir / "v.mp4"},
      {"--render", dir / "frames/"},
      {"--render", dir / "s.png"},
      {"--render", dir / "s.wav"},
      {"--render", dir / "t.wav", "--from", "3"},
  };
  const struct {
    std::vector<std::string> args;
    ::testing::Matcher<std::string> out;
  } texts[] = {
      {{"-?"}, IntroHelpText()},
      {{"-h"}, IntroHelpText()},
      {{"-debug", "-nosuchoption"}, IntroHelpText()},
      {{"--help"}, IntroHelpText() + "\n" + HostHelpText() + "\n" + KeysHelpText()},
      // The program's own build, which may be newer than this test's.
      {{"--version"}, ::testing::MatchesRegex("quellorbinade 2\\.[0-9A-Za-z.+~-]*\n")},
      {{"--host-help"}, HostHelpText()},
  };
  for (const auto& mode : modes) {
    for (const auto& t : texts) {
      std::vector<std::string> argv = {testing::ProgramPath()};
      argv.insert(argv.end(), mode.begin(), mode.end());
      argv.insert(argv.end(), t.args.begin(), t.args.end());
      const testing::ProcessResult r = testing::RunProcess(argv, env);
      const std::string what = ::testing::PrintToString(argv);
      // The intro's own help in a render: it rendered nothing, and says so.
      const bool intro_help =
          !mode.empty() && t.args.front().starts_with("-") && !t.args.front().starts_with("--");
      EXPECT_EQ(r.exit_code, intro_help ? 2 : 0) << what;
      EXPECT_THAT(r.out, t.out) << what;
      EXPECT_EQ(r.err,
                intro_help ? std::string("quellorbinade: ") + kRenderEndedInIntroHelp + "\n" : "")
          << what;
      EXPECT_TRUE(dir.Entries().empty()) << what;
    }
  }
}

TEST(HelpAndVersion, HelpTellsOfTheHostOptionsAndTheKeys) {
  const testing::ProcessResult r = testing::RunProcess({testing::ProgramPath(), "--help"});
  for (const char* text : {"--render PATH", "--host-help", "--version", "--fullscreen", "Escape",
                           "Space", "F11", "F12", "-debug         debug mode"}) {
    EXPECT_THAT(r.out, HasSubstr(text));
  }
}

// The version is the build's: git describe of the source tree, or the
// project version, never empty.
TEST(HelpAndVersion, VersionNamesTheProgramAndTheBuild) {
  EXPECT_THAT(VersionLine(), StartsWith("quellorbinade 2."));
  EXPECT_THAT(std::string(ProgramVersion()), ::testing::MatchesRegex("[0-9][0-9A-Za-z.+~-]*"));
}

// A text asks nothing of the other options but that they read: --help with
// --to and no --render still helps, a malformed value still fails.
TEST(HelpAndVersion, TextsSkipTheChecksOfCombinedOptions) {
  const testing::ProcessResult help =
      testing::RunProcess({testing::ProgramPath(), "--to", "5", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.err, "");
  const testing::ProcessResult bad =
      testing::RunProcess({testing::ProgramPath(), "--fps", "fast", "--version"});
  EXPECT_EQ(bad.exit_code, 2);
  EXPECT_THAT(bad.err, StartsWith("quellorbinade: --fps"));
}

// The manual (packaging/quellorbinade.6) names every host option and key.
TEST(HelpAndVersion, ManualNamesEveryHostOptionAndKey) {
  std::ifstream in(std::string(Q2_SOURCE_DIR) + "/packaging/quellorbinade.6");
  ASSERT_TRUE(in);
  std::stringstream text;
  text << in.rdbuf();
  std::string manual = text.str();
  // roff writes a minus as \-.
  for (size_t at = manual.find("\\-"); at != std::string::npos; at = manual.find("\\-", at)) {
    manual.erase(at, 1);
  }
  std::stringstream help(HostHelpText());
  std::string line;
  int options = 0;
  while (std::getline(help, line)) {
    if (!line.starts_with("  --")) continue;
    const std::string name = line.substr(2, line.find(' ', 2) - 2);
    EXPECT_THAT(manual, HasSubstr(name)) << "the manual lacks " << name;
    ++options;
  }
  EXPECT_GT(options, 10);
  for (const char* key : {"Escape", "Pause", "Space", "F11", "Alt+Enter", "F12", "Right", "Left"}) {
    EXPECT_THAT(manual, HasSubstr(key));
  }
}

}  // namespace
}  // namespace host
