// The command line's answers before a run, as the page asks for them: the
// same texts the desktop prints, and the scene times checked against the song.
#include "web/web_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/run/host_options.h"
#include "host/run/version.h"

namespace {

TEST(WebTexts, TextsThatEndTheRunAreTheDesktopsAndTheRestRun) {
  const std::string version = host::VersionLine() + "\n";
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  };
  const Case cases[] = {
      {{"--version"}, version},
      {{"--cpu", "help"}, host::CpuHelpText()},
      {{"--cpu=help"}, host::CpuHelpText()},
      {{"--host-help"}, host::HostHelpText()},
      // The desktop's order: the version first, whatever else is asked.
      {{"--help", "--version"}, version},
      {{}, ""},
      {{"-debug", "--from", "3"}, ""},
      {{"--render", "x.png"}, ""},  // the session refuses it, with its own line
      {{"--from"}, ""},             // malformed: the session's error
  };
  for (const Case& c : cases) {
    EXPECT_EQ(web::TextFor(c.args), c.expected) << testing::PrintToString(c.args);
  }
}

TEST(WebTexts, HelpIsTheIntrosTextThenTheHostOptionsWithoutTheWindowsKeys) {
  const std::string text = web::TextFor({"--help"});
  EXPECT_NE(text.find("some options:"), std::string::npos) << text;
  EXPECT_NE(text.find(host::HostHelpText()), std::string::npos);
  EXPECT_EQ(text.find("F11, Alt+Enter"), std::string::npos)
      << "the window's keys in the page's text";
  EXPECT_EQ(text.find("\x1b"), std::string::npos) << "a terminal's escape in the page's text";
}

TEST(WebTexts, SceneTimesPastTheSongAreRefusedWithItsLength) {
  const std::string past = web::SceneTimesError({"--from", "999"});
  EXPECT_NE(past.find("--from 999"), std::string::npos) << past;
  EXPECT_NE(past.find(" patterns"), std::string::npos) << past;
  EXPECT_EQ(web::SceneTimesError({"--from", "6.2"}), "");
  EXPECT_EQ(web::SceneTimesError({}), "");
  EXPECT_EQ(web::SceneTimesError({"--version", "--from", "999"}), "") << "a text ends it first";
}

}  // namespace
