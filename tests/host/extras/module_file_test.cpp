// Reading --module files: only regular files of a sane size, without waiting
// on pipes or devices, every failure one line with its reason.
#include "host/extras/module_file.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "support/run_process.h"

namespace host {
namespace {

using ::testing::HasSubstr;
using testing::ScratchDir;

TEST(ModuleFileReading, RefusesWhatIsNotARegularFileOfModuleSize) {
  ScratchDir dir;
  std::filesystem::create_directory(dir / "songs.s3m");
  {
    // Sparse: one byte more than the limit, nothing written.
    std::ofstream big(dir / "big.s3m");
  }
  ASSERT_EQ(truncate((dir / "big.s3m").c_str(), static_cast<off_t>(kModuleFileLimit + 1)), 0);
  const struct {
    std::string path, message;
  } cases[] = {
      {dir / "songs.s3m", "is a directory"},
      {"/dev/zero", "is a device"},
      {dir / "none.s3m", "No such file or directory"},
      {dir / "big.s3m", "16777217 bytes is too large"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> warnings;
    std::string error;
    EXPECT_EQ(LoadModuleFile(c.path, warnings, error), nullptr) << c.path;
    EXPECT_THAT(error, HasSubstr(c.path + ": ")) << c.path;
    EXPECT_THAT(error, HasSubstr(c.message)) << c.path;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace host
