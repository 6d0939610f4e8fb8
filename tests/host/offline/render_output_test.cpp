// What a render leaves on standard output: nothing but what the program has
// to say (a module it cannot play, a fatal error), never the empty lines of
// its start-up and shutdown.
#include <gtest/gtest.h>

#include "support/run_process.h"

namespace host {
namespace {

TEST(RenderOutput, EveryKindLeavesStandardOutputEmpty) {
  testing::ScratchDir dir;
  const std::vector<std::vector<std::string>> renders = {
      {"--render", dir / "song.wav"},
      {"--render", dir / "part.wav", "--to", "0.2"},
      {"--render", dir / "still.png", "--to", "0.2"},
      {"--render", dir / "frames/", "--to", "0.1", "--size", "64x48"},
      {"--render", dir / "video.mkv", "--to", "0.1", "--size", "64x48"},
  };
  for (const auto& args : renders) {
    std::vector<std::string> argv = {testing::ProgramPath()};
    argv.insert(argv.end(), args.begin(), args.end());
    const testing::ProcessResult r = testing::RunProcess(argv);
    EXPECT_EQ(r.exit_code, 0) << ::testing::PrintToString(args) << r.err;
    EXPECT_EQ(r.out, "") << ::testing::PrintToString(args);
  }
}

}  // namespace
}  // namespace host
