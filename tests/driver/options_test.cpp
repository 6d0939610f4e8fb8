#include <gtest/gtest.h>

#include "driver/options.h"
#include "support/test_machine.h"

namespace q2 {
namespace {

TEST(ParseOptions, NoArgumentsKeepDefaults) {
  testing::TestMachine m;
  ParseOptions(m.intro, {});
  EXPECT_EQ(m.intro.settings.FrameDelay, 130);
}

}  // namespace
}  // namespace q2
