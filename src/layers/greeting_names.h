#pragma once
// The names the presentation greets, one flashed up per 1/32 pattern step
// while the plasma runs. Up to 15 characters each, from lower-case letters,
// digits, '-' and blank (the font draws '-' as a gap). A greeting is centred
// on a column from 30 to 129 and text is not clipped, so every name is at
// most kGreetingMaxWidth columns wide (TextWidth): wider, it would run past
// column 159 into the next row.
#include <array>
#include <string_view>

namespace q2 {

inline constexpr int kGreetingCount = 64;
inline constexpr size_t kGreetingMaxLength = 15;
inline constexpr int kGreetingMaxWidth = 60;

inline constexpr std::array<std::string_view, kGreetingCount> GreetingNames = {
    "glimfros", "nulpotat", "velketl",  "mossbyte", "quartzle",  "orbikle",  "dustwa 9", "marmotix",
    "inkwellz", "fjordlit", "brasghul", "plinthmo", "saltmoon",  "zinchern", "sprockit", "pixmulch",
    "umberlan", "kelpray",  "noctur 4", "ferrowl",  "gridwhis",  "lumbadgr", "copyeti",  "statchrd",
    "vortea",   "mirthgin", "sleetomt", "holprism", "rustbuk 7", "marzion",  "quokkalb", "sinetost",
    "blipcrtl", "oddketl",  "nebyarn",  "lichlogc", "dimsum 2",  "wobunion", "glyphmog", "papcomet",
    "hexwalr",  "cindloop", "ambrelay", "snowpl 3", "gravchor",  "loblobst", "frostras", "tinfoigr",
    "bitcrumb", "ozopantr", "shyvec",   "velcmoth", "sonarbis",  "ninelant", "junibus",  "polkreac",
    "invspoon", "driftmod", "lavakit",  "emberlat", "quithund",  "tangfpu",  "waxcyl",   "moonpgr",
};

constexpr bool IsGreetingText(std::string_view name) {
  if (name.empty() || name.size() > kGreetingMaxLength) return false;
  for (const char c : name) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == ' ';
    if (!ok) return false;
  }
  return true;
}

constexpr bool AllGreetingsValid() {
  for (const std::string_view name : GreetingNames) {
    if (!IsGreetingText(name)) return false;
  }
  return true;
}
static_assert(AllGreetingsValid(),
              "a greeting is empty, longer than 15 or uses a character outside a-z 0-9 - blank");

}  // namespace q2
