/*
 * Runs argument lists through ParseHostOptions and checks what comes out: the options set, the
 * arguments left for the intro, or the error text. Parse gives every list a fresh result, so the
 * table-driven tests can loop over many lists without one affecting the next. Refused and accepted
 * values sit in two tables that mirror each other at several limits, so a changed limit usually
 * means an edit in both. The last tests tie the help texts to the processor table, to a
 * handwritten list of options and to docs/host.md.
 */
#include "host/run/host_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/printers.h"

namespace host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// What one call leaves behind. The tests read options after a success and error after a failure;
// ok says which of the two applies.
struct Parsed {
  bool ok = false;
  HostOptions options;
  std::string error;
};

// The options start from their defaults here, which is what lets DefaultsLeaveEverythingUnset see
// them untouched by an empty list.
Parsed Parse(const std::vector<std::string>& args) {
  Parsed p;
  p.ok = ParseHostOptions(args, p.options, p.error);
  return p;
}

// Host options are taken out from between the intro's arguments, each with its own value and no
// more: --fps consumes 30, while the 50 after it stays. The empty argument stays too. --fps stands
// before the --render it depends on, so that dependency has to be judged after the whole list is
// read.
TEST(HostOptions, ProgramArgumentsReachTheProgramUnchangedAndInOrder) {
  const Parsed p = Parse({"--debug", "-d", "--mute", "-?", "", "-rmin", "--fps", "30", "50", "--hc",
                          "--render=x.mp4"});
  ASSERT_TRUE(p.ok) << p.error;
  EXPECT_THAT(p.options.program_args,
              ElementsAre("--debug", "-d", "-?", "", "-rmin", "50", "--hc"));
  EXPECT_TRUE(p.options.mute);
  EXPECT_EQ(p.options.fps, 30);
  EXPECT_EQ(p.options.render_path, "x.mp4");
}

// Arguments that begin with "--" are the host's unless the intro's own walk
// knows them with one '-' less; an unknown one is refused with the nearest
// host option, so a typo never reaches the intro as one of its arguments.
TEST(HostOptions, UnknownDoubleDashOptionsAreRefusedWithTheNearestOne) {
  const struct {
    std::vector<std::string> args;
    // The whole message, compared exactly. It names the option without a joined value (--rendr,
    // not --rendr=t.mp4), and a name that resembles no host option points to --host-help instead
    // of a suggestion.
    std::string error;
  } cases[] = {
      {{"--render", "t.mp4", "--fulscreen"},
       "unknown option \"--fulscreen\" (did you mean --fullscreen?)"},
      {{"--rendr=t.mp4"}, "unknown option \"--rendr\" (did you mean --render?)"},
      {{"--render", "d/", "--thread", "2"},
       "unknown option \"--thread\" (did you mean --threads?)"},
      {{"--encoder"}, "unknown option \"--encoder\" (did you mean --encoder-speed?)"},
      {{"--tracesound", "x"}, "unknown option \"--tracesound\" (did you mean --trace-sound?)"},
      {{"--xyz"}, "unknown option \"--xyz\" (--host-help lists the host options)"},
      {{"--"}, "unknown option \"--\" (--host-help lists the host options)"},
      {{"--mu\nte"}, "unknown option \"--mu\\x0Ate\" (did you mean --mute?)"},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    EXPECT_FALSE(p.ok) << ::testing::PrintToString(c.args);
    EXPECT_EQ(p.error, c.error) << ::testing::PrintToString(c.args);
  }
  // The intro's keywords, in any case and with their values joined, are its own.
  const Parsed intro =
      Parse({"--debug", "--NOFOG", "--hc", "--hc15", "--hc:", "--hc15:", "--delay",
             "--delay:", "--delay:100", "--rmin:", "--rmax", "50", "--render", "x.png"});
  ASSERT_TRUE(intro.ok) << intro.error;
  // Just --render and x.png are gone. The 50 after --rmax remains a separate argument, and --NOFOG
  // keeps its capitals.
  EXPECT_THAT(intro.options.program_args,
              ElementsAre("--debug", "--NOFOG", "--hc", "--hc15", "--hc:", "--hc15:", "--delay",
                          "--delay:", "--delay:100", "--rmin:", "--rmax", "50"));
}

TEST(HostOptions, DefaultsLeaveEverythingUnset) {
  const Parsed p = Parse({});
  ASSERT_TRUE(p.ok);
  EXPECT_FALSE(p.options.Offline());
  // These four test false when their option was not given, which keeps "not given" apart from a
  // value the user chose; the look, by contrast, has a real default.
  EXPECT_FALSE(p.options.fps || p.options.from || p.options.to || p.options.size);
  EXPECT_EQ(p.options.look, Look::kCrt);
  EXPECT_FALSE(p.options.mute || p.options.fullscreen || p.options.lossless || p.options.host_help);
  EXPECT_THAT(p.options.program_args, IsEmpty());
}

// The second round joins name and value with '=', the first passes them as two arguments, and both
// must give the same options. A new option that takes a value needs an add line and a check below.
TEST(HostOptions, EveryOptionTakesItsValueInBothForms) {
  for (const bool joined : {false, true}) {
    std::vector<std::string> args;
    auto add = [&](const std::string& name, const std::string& value) {
      if (joined) {
        args.push_back(name + "=" + value);
      } else {
        args.push_back(name);
        args.push_back(value);
      }
    };
    // A video file is named because other options in the list depend on it: --encoder-speed is
    // refused for a folder, and --threads for a single picture.
    add("--render", "out.mkv");
    add("--fps", "25");
    add("--from", "2.5");
    add("--to", "6.25");
    add("--size", "640x480");
    add("--filter", "raw");
    add("--module", "song.s3m");
    add("--trace-sound", "trace.txt");
    add("--encoder-speed", "slow");
    add("--threads", "3");
    add("--trace-frames", "passes.txt");
    add("--cpu", "pentium-100");
    add("--volume", "35");
    add("--window", "1024x768");
    add("--screenshot-dir", "shots");
    add("--audio-device", "USB Audio");
    // Flags are added bare in both rounds, since a joined value such as --mute=1 is an error.
    // --render with --fullscreen is refused in the table of malformed values, but is accepted
    // here, where --host-help is also given.
    args.insert(args.end(), {"--lossless", "--fullscreen", "--host-help", "--shutter", "--loop"});
    const Parsed p = Parse(args);
    ASSERT_TRUE(p.ok) << p.error;
    const HostOptions& o = p.options;
    EXPECT_EQ(o.render_path, "out.mkv");
    EXPECT_EQ(o.fps, 25);
    // 2.5 and 6.25 have exact binary forms, so plain equality holds; a time such as 0.1 might need
    // a tolerance.
    EXPECT_EQ(o.from, 2.5);
    EXPECT_EQ(o.to, 6.25);
    EXPECT_EQ(o.size, (OutputSize{640, 480}));
    // The value given is the one that is not the default, so an ignored --filter would show.
    EXPECT_EQ(o.look, Look::kRaw);
    EXPECT_EQ(o.module_path, "song.s3m");
    EXPECT_EQ(o.trace_frames_path, "passes.txt");
    EXPECT_EQ(o.cpu, pc::FindCpuModel("pentium-100"));
    EXPECT_EQ(o.trace_sound_path, "trace.txt");
    EXPECT_EQ(o.encoder_speed, EncoderSpeed::kSlow);
    EXPECT_EQ(o.threads, 3);
    EXPECT_EQ(o.volume_percent, 35);
    EXPECT_EQ(o.window_size, (OutputSize{1024, 768}));
    EXPECT_EQ(o.screenshot_dir, "shots");
    EXPECT_EQ(o.audio_device, "USB Audio");
    EXPECT_TRUE(o.lossless && o.fullscreen && o.host_help && o.shutter && o.loop);
    // In the two-argument form, a value its option failed to consume would turn up here.
    EXPECT_THAT(o.program_args, IsEmpty());
  }
}

// A following option does not count as a value, so --fps --mute reports a missing one, and --fps=
// is an empty value that does not reach for the 60 after it. Numbers are plain decimals: 1e3, nan
// and inf are refused. Where a list breaks two rules, the expected text also fixes which is
// reported: --from 5 --to 4 lacks --render, yet the order of the times must be named.
TEST(HostOptions, MalformedValuesGiveOneLineNamingTheOption) {
  const struct {
    std::vector<std::string> args;
    // A part of the message, not all of it. Rows that give just the option's name leave the rest
    // of the wording free; longer ones pin the reason as well.
    std::string in_error;
  } cases[] = {
      {{"--fps"}, "--fps needs N|refresh"},
      {{"--fps", "--mute"}, "--fps needs N|refresh"},
      {{"--fps", "30"}, "--fps is for --render"},
      {{"--fps", "refresh"}, "--fps is for --render"},
      {{"--cpu", "z80"}, "--cpu: \"z80\" is not a processor that --cpu help lists"},
      {{"--cpu"}, "--cpu needs NAME"},
      {{"--trace-frames", ""}, "--trace-frames"},
      {{"--vsync=1"}, "--vsync takes no value"},
      {{"--fps", "-1"}, "--fps"},
      {{"--fps", "1001"}, "--fps"},
      {{"--fps", "12.5"}, "--fps"},
      {{"--fps=", "60"}, "--fps"},
      {{"--from", "nan"}, "--from"},
      {{"--from", "inf"}, "--from"},
      {{"--from", "-0.5"}, "--from"},
      {{"--from", "1e3"}, "--from"},
      {{"--to", "1001"}, "--to"},
      {{"--to", ""}, "--to"},
      {{"--size", "640"}, "--size"},
      {{"--size", "0x480"}, "--size"},
      {{"--size", "640x-480"}, "--size"},
      {{"--size", "+640x480"}, "--size"},
      {{"--size", "9000x480"}, "--size"},
      {{"--size", "640x480x2"}, "--size"},
      {{"--filter", "CRT"}, "--filter"},
      {{"--render", "out.avi"}, "--render"},
      {{"--render", ".mp4"}, "--render"},
      {{"--render", ""}, "--render"},
      {{"--module", ""}, "--module"},
      {{"--mute=1"}, "--mute takes no value"},
      {{"--from", "5", "--to", "4"}, "--to must not be before --from"},
      {{"--to", "4"}, "--to needs --render"},
      {{"--render", "a.mp4", "--fps", "0"}, "--fps 0"},
      {{"--render", "a.mp4", "--fps", "refresh", "--shutter"}, "--shutter"},
      {{"--render", "a.png", "--lossless"}, "--lossless"},
      {{"--render", "a.mp4", "--encoder-speed", "medium"}, "--encoder-speed"},
      {{"--render", "d/", "--encoder-speed", "fast"}, "--encoder-speed needs"},
      {{"--encoder-speed", "slow"}, "--encoder-speed needs --render"},
      {{"--render", "d/", "--threads", "0"}, "--threads"},
      {{"--shutter"}, "--shutter needs --render"},
      {{"--threads", "4"}, "--threads needs --render"},
      {{"--render", "a.wav", "--shutter"}, "--shutter needs --render with pictures"},
      {{"--render", "d/", "--threads", "257"}, "--threads"},
      {{"--render", "d/", "--threads", "2.5"}, "--threads"},
      // Options a render kind would silently ignore, and a second output or size.
      {{"--render", "a.wav", "--size", "64x48"}, "--size is for pictures"},
      {{"--render", "a.wav", "--threads", "2"}, "--threads is for pictures"},
      {{"--render", "a.wav", "--to", "1", "--fps", "30"}, "--fps is for pictures"},
      {{"--render", "a.wav", "--fps", "refresh"}, "--fps is for pictures"},
      {{"--render", "a.mp4", "--fullscreen"}, "--fullscreen is for the window"},
      {{"--render", "a.png", "--fps", "30"}, "--fps is for video and DIR/"},
      {{"--render", "a.png", "--threads", "2"}, "--threads is for video and DIR/"},
      {{"--render", "a.png", "--shutter", "--threads", "2"}, "--threads is for video and DIR/"},
      {{"--render", "a.png", "--render", "b.mp4"}, "--render is given twice"},
      {{"--render=a.png", "--size", "64x48", "--size=32x24"}, "--size is given twice"},
      {{"--volume", "101"}, "--volume: \"101\" is not a whole number from 0 to 100"},
      {{"--volume", "-5"}, "--volume"},
      {{"--volume", "50%"}, "--volume"},
      {{"--window", "800"}, "--window"},
      {{"--window", "0x600"}, "--window"},
      {{"--screenshot-dir", ""}, "--screenshot-dir"},
      {{"--audio-device", ""}, "--audio-device"},
      {{"--loop=yes"}, "--loop takes no value"},
      // A value is quoted with its control characters escaped: still one line.
      {{"--render", "x.mk\n--tra"}, "--render: \"x.mk\\x0A--tra\" is not"},
  };
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    EXPECT_FALSE(p.ok) << ::testing::PrintToString(c.args);
    EXPECT_THAT(p.error, HasSubstr(c.in_error)) << ::testing::PrintToString(c.args);
    // Rules out a newline at the end of the message as well as one inside it.
    EXPECT_EQ(p.error.find('\n'), std::string::npos) << p.error;
  }
}

// The permitted side of the limits: 256 threads pass where 257 fail, and volume 100 where 101
// fails. Equal --from and --to are allowed, as only an earlier end is an error. A file ending may
// be in capitals and a size may use X. --fps with a single picture needs --shutter beside it;
// without that it is refused.
TEST(HostOptions, AcceptedValueEdges) {
  const struct {
    std::vector<std::string> args;
  } cases[] = {
      {{"--render", "a.mp4", "--fps", "refresh"}},
      {{"--render", "a.mp4", "--fps", "1"}},
      {{"--cpu", "386dx-33", "--vsync"}},
      {{"--cpu", "help"}},
      {{"--trace-frames", "passes.txt"}},
      {{"--render", "a.mp4", "--fps", "1000"}},
      {{"--render", "A.MKV", "--size", "2x2"}},
      {{"--render", "a.png", "--size", "321x401"}},
      {{"--render", "a.mp4", "--size", "641x481"}},  // video too (4:4:4)
      {{"--render", "a.wav", "--from", "0", "--to", "0"}},
      {{"--render", "a.webm", "--from", "1000", "--lossless"}},
      {{"--render", "dir/", "--size", "8192X8192"}},
      {{"--render", "a.mkv", "--encoder-speed", "default", "--threads", "256"}},
      {{"--render", "a.webm", "--encoder-speed=fast", "--lossless"}},
      {{"--render", "f/", "--shutter", "--fps", "24"}},
      {{"--render", "a.png", "--shutter"}},
      {{"--render", "a.png", "--shutter", "--fps", "24"}},  // the blend's length
      {{"--fullscreen", "--size", "640x480"}},
      {{"--volume", "0", "--window", "1x1"}},
      {{"--volume", "100", "--audio-device", "help"}},
  };
  // Success is all that is asked here; EveryOptionTakesItsValueInBothForms checks that values
  // reach their fields.
  for (const auto& c : cases) {
    const Parsed p = Parse(c.args);
    EXPECT_TRUE(p.ok) << ::testing::PrintToString(c.args) << ": " << p.error;
  }
}

// --cpu help: every processor by name with its clock and where its figures
// come from; the default is marked.
TEST(HostOptions, CpuHelpListsEveryProcessorWithClockAndSource) {
  const Parsed p = Parse({"--cpu", "help"});
  ASSERT_TRUE(p.ok) << p.error;
  // help is accepted in place of a processor name and sets a flag of its own, which makes the run
  // one that only prints text.
  EXPECT_TRUE(p.options.cpu_help && p.options.OnlyText());
  const std::string help = CpuHelpText();
  // The loop follows the processor table itself, so a model added there is checked without a
  // change here.
  for (const pc::CpuModel& model : pc::CpuModels()) {
    // The spaces on both sides keep a name from being found inside a longer one.
    EXPECT_THAT(help, HasSubstr("  " + std::string(model.name) + " ")) << model.name;
    // The division drops the fraction, so a clock of 33'333'333 Hz is looked for as 33 MHz; the
    // help text has to round down too.
    EXPECT_THAT(help, HasSubstr(std::to_string(model.clock_hz / 1'000'000) + " MHz"));
    EXPECT_THAT(help, HasSubstr(std::string(model.source)));
  }
  EXPECT_THAT(help, HasSubstr(std::string(pc::DefaultCpuModel().name)));
  EXPECT_THAT(help, HasSubstr("the default"));
}

TEST(HostOptions, HelpTextListsEveryOption) {
  const std::string help = HostHelpText();
  // This list is kept by hand and does not come from the parser, so a new option is checked only
  // once it is added here, with its value's placeholder spelled as in the help.
  for (const char* name : {"--host-help",
                           "--mute",
                           "--render PATH",
                           "--fps N|refresh",
                           "--from T",
                           "--to T",
                           "--size WxH",
                           "--filter crt|raw",
                           "--fullscreen",
                           "--lossless",
                           "--encoder-speed LEVEL",
                           "--threads N",
                           "--shutter",
                           "--module FILE.s3m",
                           "--trace-sound FILE",
                           "--trace-frames FILE",
                           "--cpu NAME",
                           "--vsync",
                           "--window WxH",
                           "--volume PERCENT",
                           "--screenshot-dir DIR",
                           "--audio-device NAME",
                           "--loop"}) {
    // Two spaces before and one after match the entry at its place in the list, not a mention of
    // the option in running text such as "(--mute)".
    EXPECT_THAT(help, HasSubstr(std::string("  ") + name + " ")) << name;
  }
}

TEST(HostOptions, DocumentationQuotesTheHelpTextVerbatim) {
  std::ifstream in(std::string(Q2_SOURCE_DIR) + "/docs/host.md");
  // Stops here if the file cannot be opened; going on would compare an empty text and report a
  // misquoted help instead.
  ASSERT_TRUE(in) << "docs/host.md is missing";
  std::stringstream doc;
  doc << in.rdbuf();
  // The closing fence follows the help text directly, so that text must end in a newline. The
  // match is byte for byte: a change of even one space in the help needs the same change in the
  // document, and the opening fence must carry no language name.
  EXPECT_THAT(doc.str(), HasSubstr("```\n" + HostHelpText() + "```\n"))
      << "docs/host.md must quote the output of --host-help in a code block";
}

}  // namespace
}  // namespace host
