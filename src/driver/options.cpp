/*
 * Turns the arguments into Settings in one walk from left to right. Each must match a keyword, and
 * a keyword with a value takes the next argument whole, whatever it holds. The first unknown one
 * stops the walk, and a later option overrides an earlier one that set the same field.
 */
#include "driver/options.h"

#include "display/number_text.h"
#include "state/intro.h"

namespace q2 {
namespace {

constexpr size_t kWorkStringLength = 255;

// The order counts: ReadOptions takes everything from kDelay on as having a value, so a new plain
// switch goes before it.
enum class Keyword {
  kNone,
  kHc,
  kHc15,
  kDebug,
  kNoFog,
  kDelay,
  kRmax,
  kRmin,
  kHcValue,
  kHc15Value
};

// Prefix removal, upper-casing of a..z only, then an exact match in table order.
Keyword Match(const std::string& argument) {
  std::string s = argument.substr(0, kWorkStringLength);
  // At most one prefix character is dropped and none is required: hc matches like -hc, while --hc
  // becomes -HC and fails.
  if (!s.empty() && (s[0] == '-' || s[0] == '/')) s.erase(0, 1);
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (s == "HC") return Keyword::kHc;
  if (s == "HC15") return Keyword::kHc15;
  if (s == "DEBUG") return Keyword::kDebug;
  if (s == "NOFOG") return Keyword::kNoFog;
  if (s == "DELAY" || s == "DELAY:") return Keyword::kDelay;
  if (s == "RMAX" || s == "RMAX:") return Keyword::kRmax;
  if (s == "RMIN" || s == "RMIN:") return Keyword::kRmin;
  // Here the colon decides: -hc: reads a value and -hc does not, while -hc:224 as one argument
  // matches nothing.
  if (s == "HC:") return Keyword::kHcValue;
  if (s == "HC15:") return Keyword::kHc15Value;
  return Keyword::kNone;
}

}  // namespace

void ShowHelpText(Intro& intro) {
  intro.pc.console.Clear();
  for (std::string_view line : kHelpText) intro.pc.console.WriteLine(line);
  intro.pc.Exit(0);
}

bool IsOptionKeyword(const std::string& argument) {
  return Match(argument) != Keyword::kNone;
}

void ParseOptions(Intro& intro, const std::vector<std::string>& args) {
  if (!ReadOptions(args, intro.settings)) ShowHelpText(intro);
}

bool ReadOptions(const std::vector<std::string>& args, Settings& s) {
  // i counts arguments from 1, as the command line does.
  for (size_t i = 1; i <= args.size(); ++i) {
    const Keyword k = Match(args[i - 1]);
    if (k == Keyword::kNone) return false;
    int32_t number = 0;
    if (k >= Keyword::kDelay) {
      ++i;
      // A keyword at the very end has no value argument, so an empty view is parsed instead of
      // reading past args.
      number =
          StrToInt(i <= args.size() ? std::string_view(args[i - 1]).substr(0, kWorkStringLength)
                                    : std::string_view());
    }
    const uint32_t bits = static_cast<uint32_t>(number);
    switch (k) {
      case Keyword::kHc:
        s.HiColorEnabled = 1;
        break;
      case Keyword::kHc15:
        s.HiColorEnabled = 1;
        s.HiColor15Bit = 1;
        break;
      case Keyword::kDebug:
        s.DebugMode = 1;
        break;
      case Keyword::kNoFog:
        s.FogEnabled = 0;
        break;
      case Keyword::kDelay:
        // Only the low 16 bits are kept: 70000 becomes 4464.
        s.FrameDelay = static_cast<int16_t>(static_cast<uint16_t>(bits));
        break;
      case Keyword::kRmax:
        s.RaysMax = static_cast<uint16_t>(bits);
        break;
      case Keyword::kRmin:
        s.RaysMin = static_cast<uint16_t>(bits);
        break;
      case Keyword::kHcValue:
        s.HiColorDacValue = static_cast<uint8_t>(bits);
        s.HiColorEnabled = 1;
        break;
      case Keyword::kHc15Value:
        s.HiColorDacValue = static_cast<uint8_t>(bits);
        s.HiColorEnabled = 1;
        s.HiColor15Bit = 1;
        break;
      case Keyword::kNone:
        break;
    }
  }
  return true;
}

}  // namespace q2
