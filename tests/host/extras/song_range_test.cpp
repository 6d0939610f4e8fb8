// --from and --to against the length of the song that plays (the built-in
// one, whatever its length, or a module of four orders).
#include "host/extras/song_range.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "music/module_loader.h"
#include "state/module_image.h"
#include "support/run_process.h"

namespace host {
namespace {

using ::testing::HasSubstr;

// Checks the limits that the song's length sets on --from and --to, first by direct calls and then
// through the real program. The first test walks a table of option values through CheckSceneTimes
// and compares both the verdict and the exact message. The second starts the program once per
// output mode and expects the same refusal before any output is made.
const std::string kPlaceholder = Q2_TEST_DATA_DIR "/music/placeholder.s3m";  // 4 orders

TEST(SongRange, FromBelowTheLengthToUpToIt) {
  const int n = q2::SongLengthOf(q2::EmbeddedModule());
  // The expected messages are built from the measured length, so replacing the built-in song does
  // not break the table.
  const std::string length = std::to_string(n);
  const struct {
    // An empty optional stands for an option not given. --from must lie below the length, while
    // --to may equal it: with 4 orders, --to 4 passes and --from 4 fails.
    std::optional<double> from, to;
    std::string module;
    bool ok;
    std::string message;
  } cases[] = {
      {{}, {}, "", true, ""},
      {0.0, double(n), "", true, ""},
      {n - 0.01, {}, "", true, ""},
      {double(n),
       {},
       "",
       false,
       "--from " + length + ": the song has " + length + " patterns (--from takes 0 to below " +
           length + ")"},
      {n + 2.0,
       {},
       "",
       false,
       "--from " + std::to_string(n + 2) + ": the song has " + length +
           " patterns (--from takes 0 to below " + length + ")"},
      {{},
       n + 0.5,
       "",
       false,
       "--to " + length + ".5: the song has " + length + " patterns (--to takes 0 to " + length +
           ")"},
      {3.5, 4.0, kPlaceholder, true, ""},
      {4.0,
       {},
       kPlaceholder,
       false,
       "--from 4: the song has 4 patterns (--from takes 0 to below 4)"},
      {{}, 5.0, kPlaceholder, false, "--to 5: the song has 4 patterns (--to takes 0 to 4)"},
      // A module that does not load is the run's to report.
      {1000.0, {}, "/no/such/module.s3m", true, ""},
  };
  for (const auto& c : cases) {
    HostOptions options;
    options.from = c.from;
    options.to = c.to;
    options.module_path = c.module;
    std::string error;
    EXPECT_EQ(CheckSceneTimes(options, error), c.ok) << c.message;
    // Accepted rows expect an empty string, so a passing check must leave the error untouched.
    EXPECT_EQ(error, c.message);
  }
}

// The program checks before anything starts, in every mode: one line, code 2.
TEST(SongRange, PastTheEndIsOneLineAndCodeTwoInEveryMode) {
  testing::ScratchDir dir;
  // The rows with 300 need a built-in song shorter than 300 patterns; the last is refused because
  // 5 exceeds the module's 4.
  const std::vector<std::vector<std::string>> runs = {
      {"--from", "300"},
      {"--render", dir / "s.wav", "--from", "300"},
      {"--render", dir / "s.png", "--to", "300"},
      {"--render", dir / "frames/", "--from", "5", "--module", kPlaceholder},
  };
  for (const auto& args : runs) {
    std::vector<std::string> argv = {testing::ProgramPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    // With no display to open, a live run that got past the check would fail for that reason
    // instead, with exit code 1.
    const testing::ProcessResult r = testing::RunProcess(argv, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.exit_code, 2) << ::testing::PrintToString(args);
    EXPECT_THAT(r.err, HasSubstr("the song has"));
    EXPECT_EQ(testing::CountLines(r.err), 1) << r.err;
    EXPECT_EQ(r.out, "");
    // The directory is shared by the runs, so a file left by one would fail the later ones too.
    EXPECT_TRUE(dir.Entries().empty());
  }
}

}  // namespace
}  // namespace host
