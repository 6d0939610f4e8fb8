/*
 * Checks how command-line arguments become Settings. Each accepted or rejected list goes through
 * both ParseOptions, which fills the program's settings or prints the help text and ends the
 * program, and ReadOptions, which fills a separate Settings and reports success as a bool. The two
 * must agree. The remaining tests cover the length limit on numbers and the layout of the help
 * text.
 */
#include "driver/options.h"

#include <gtest/gtest.h>

#include "support/printers.h"
#include "support/test_machine.h"

namespace q2 {
namespace {

struct OptionCase {
  std::vector<std::string> args;
  Settings expected;
};

// Starts from the default Settings, so a case names only the fields its arguments change and also
// proves that the others stay untouched. The plain function pointer accepts only lambdas without
// captures.
Settings With(void (*change)(Settings&)) {
  Settings s;
  change(s);
  return s;
}

void PrintTo(const OptionCase& c, std::ostream* os) {
  *os << ::testing::PrintToString(c.args);
}

class ParseOptionsAccepts : public ::testing::TestWithParam<OptionCase> {};

TEST_P(ParseOptionsAccepts, AndFillsTheSettings) {
  testing::TestMachine m;
  ParseOptions(m.intro, GetParam().args);
  EXPECT_EQ(m.intro.settings, GetParam().expected);
  EXPECT_EQ(m.Console(), "");  // no help text
  // The walk alone, as a host runs it before the program starts.
  Settings read;
  EXPECT_TRUE(ReadOptions(GetParam().args, read));
  EXPECT_EQ(read, GetParam().expected);
}

// Numbers wrap to the width of their field: 70000 - 65536 = 4464 for RaysMin, and 40000 - 65536 =
// -25536 for the signed FrameDelay. An unreadable or absent number counts as 0. The argument after
// -delay is always taken as its value, so in "-delay", "-debug" debug mode stays off. A repeated
// option keeps its last value, but a later -hc does not clear the 15-bit choice of -hc15.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOptionsAccepts,
    ::testing::Values(
        OptionCase{{}, Settings{}},
        OptionCase{{"/DEBUG"}, With([](Settings& s) { s.DebugMode = 1; })},
        OptionCase{{"-debug"}, With([](Settings& s) { s.DebugMode = 1; })},
        OptionCase{{"debug"}, With([](Settings& s) { s.DebugMode = 1; })},
        OptionCase{{"DeBuG"}, With([](Settings& s) { s.DebugMode = 1; })},
        OptionCase{{"-nofog"}, With([](Settings& s) { s.FogEnabled = 0; })},
        OptionCase{{"-hc"}, With([](Settings& s) { s.HiColorEnabled = 1; })},
        OptionCase{{"-hc:", "$60"},
                   With([](Settings& s) { s.HiColorEnabled = 1, s.HiColorDacValue = 0x60; })},
        OptionCase{{"-hc15:", "300"}, With([](Settings& s) {
                     // The DAC value keeps only its low byte: 300 - 256 = 44.
                     s.HiColorEnabled = 1, s.HiColor15Bit = 1, s.HiColorDacValue = 44;
                   })},
        OptionCase{{"-hc15", "-hc"},
                   With([](Settings& s) { s.HiColorEnabled = 1, s.HiColor15Bit = 1; })},
        OptionCase{{"-delay"}, With([](Settings& s) { s.FrameDelay = 0; })},
        OptionCase{{"-delay", "-debug"}, With([](Settings& s) { s.FrameDelay = 0; })},
        OptionCase{{"-rmin", "70000"}, With([](Settings& s) { s.RaysMin = 4464; })},
        OptionCase{{"-delay", "40000"}, With([](Settings& s) { s.FrameDelay = -25536; })},
        OptionCase{{"-rmin", "x"}, With([](Settings& s) { s.RaysMin = 0; })},
        OptionCase{{"rmax:", "$FFFF", "rmax", "12"}, With([](Settings& s) { s.RaysMax = 12; })},
        OptionCase{{"delay:", "-5", "RMIN:", "  7"},
                   With([](Settings& s) { s.FrameDelay = -5, s.RaysMin = 7; })}));

// Arguments that are no keyword bring up the help text and end the program with code 0.
class ParseOptionsRejects : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(ParseOptionsRejects, WithTheHelpText) {
  testing::TestMachine m;
  // Starts at a value other than the expected 0, so a ParseOptions that returns normally fails the
  // test.
  int code = -1;
  try {
    ParseOptions(m.intro, GetParam());
  } catch (const pc::ProgramExit& e) {
    code = e.code;
  }
  EXPECT_EQ(code, 0);
  std::string expected;
  for (auto line : kHelpText) expected += std::string(line) + "\n";
  EXPECT_EQ(m.Console(), expected);
  Settings read;
  EXPECT_FALSE(ReadOptions(GetParam(), read));
}

// One unknown word is enough, even after a valid option. A number must be an argument of its own,
// so "-hc:$e0" fails, and trailing blanks are not trimmed from a keyword. Just one leading dash is
// dropped, so "--debug" fails too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOptionsRejects,
    ::testing::Values(std::vector<std::string>{"--debug"}, std::vector<std::string>{"-d"},
                      std::vector<std::string>{"-?"}, std::vector<std::string>{""},
                      std::vector<std::string>{"-hc:$e0"},
                      std::vector<std::string>{"-debug", "bogus"},
                      std::vector<std::string>{std::string(300, 'x')},
                      std::vector<std::string>{"\xC4\xE4\xFF"},
                      std::vector<std::string>{"-hc: ", "$60"},
                      std::vector<std::string>{"debug" + std::string(300, ' ')}));

TEST(ParseOptions, ReadsANumberFromItsFirst255Characters) {
  // The work string keeps 255 characters: a longer number is cut, not overflowed.
  testing::TestMachine m;
  // The 7 is character 300 here, so the cut leaves only zeros; in the second call it is character
  // 255, the last one kept.
  ParseOptions(m.intro, {"-rmax", std::string(299, '0') + "7"});
  EXPECT_EQ(m.intro.settings.RaysMax, 0);
  ParseOptions(m.intro, {"-rmax", std::string(254, '0') + "7"});
  EXPECT_EQ(m.intro.settings.RaysMax, 7);
}

TEST(HelpText, IsFifteenLinesWithTheQuotedHint) {
  ASSERT_EQ(kHelpText.size(), 15u);
  EXPECT_EQ(kHelpText[7],
            "                  (try \"hc: $e0\" or \"hc: $60\" if it doesn't seem to work)");
  // Indices count from 0, so this is the seventh line, just above the hint.
  EXPECT_EQ(kHelpText[6].substr(0, 18), std::string(18, ' '));
}

}  // namespace
}  // namespace q2
