#pragma once
// The command line: ParseOptions fills the Settings or prints the help text
// and ends the program.
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace q2 {

struct Intro;

inline constexpr std::array<std::string_view, 15> kHelpText = {
    "",
    "quellorbinade 2.. a less than 64k intro...",
    "",
    "some options:",
    "",
    "-hc[: num]     try to use hicolor (64kcols) mode (or some lsd-lookalikemode)",
    "                  instead of that slow and messy faketruecolorthingy..",
    "                  (try \"hc: $e0\" or \"hc: $60\" if it doesn't seem to work)",
    "-hc15[: num]   well... 15 bit hic mode then?",
    "-delay: <num>  set the frame time (in ms) of raytracer (def:130)",
    "-rmin: <num>   set the minimum number of rays/frame (def:100)",
    "-rmax: <num>   set the maximum number of rays/frame (def:400)",
    "-nofog         kill the poor little fog effect",
    "-debug         debug mode",
    "",
};

struct Settings;

// args are the program's arguments without the program name (argument 1 first).
void ParseOptions(Intro& intro, const std::vector<std::string>& args);
// The option walk of ParseOptions on settings alone: false where ParseOptions
// would print the help text (settings then hold what the walk had set).
// Touches nothing else, so a host can decide on the help text first.
bool ReadOptions(const std::vector<std::string>& args, Settings& settings);
[[noreturn]] void ShowHelpText(Intro& intro);
// Whether argument is one of the keywords the walk takes (with its prefix,
// in any case), so a host can tell the program's options from its own.
bool IsOptionKeyword(const std::string& argument);

}  // namespace q2
