#pragma once
// The names the presentation greets, one flashed up per 1/32 pattern step
// while the plasma runs. Up to 15 characters each, from lower-case letters,
// digits, '-' and blank (the font draws '-' as a gap).
#include <array>
#include <string_view>

namespace q2 {

inline constexpr int kGreetingCount = 64;
inline constexpr size_t kGreetingMaxLength = 15;

inline constexpr std::array<std::string_view, kGreetingCount> GreetingNames = {
    "glimmerfrost",  "nullpotato",     "velvet kettle",  "mossbyte",       "quartz lemur",
    "orbit-pickle",  "dustwave 9",     "cobalt marmot",  "the inkwells",   "fjordlight",
    "brass-ghosts",  "plinthmoth",     "saltmoon",       "zinc heron",     "tidal sprocket",
    "pixelmulch",    "umber lantern",  "kelp array",     "nocturne 42",    "ferrous owl",
    "gridwhistle",   "lumen badger",   "copper yeti",    "static orchard", "vortex tea",
    "mirth engine",  "sleet-o-matic",  "hollow prism",   "rustbucket 7",   "marzipan ion",
    "quokka labs",   "sine of toast",  "blip cartel",    "oddkettle fx",   "nebula yarn",
    "lichen logic",  "dim sum dmas",   "wobble union",   "glyphmongers",   "paper comet",
    "hexa-walrus",   "cinder loop",    "amber relay",    "snowplow 3000",  "gravel choir",
    "loud lobster",  "frost raster",   "tin foil tiger", "bitcrumb",       "ozone pantry",
    "shy vectors",   "velcro moth",    "sonar biscuit",  "nine lanterns",  "juniper bus",
    "polka reactor", "inverted spoon", "drift modem",    "lava kitten",    "ember lattice",
    "quiet thunder", "tangerine fpu",  "wax cylinders",  "moonlit pager",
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
