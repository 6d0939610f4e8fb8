// Fuzzes the command line: the input is split at NUL bytes into arguments,
// which go through ParseOptions (help text and all) and the number parser.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "display/number_text.h"
#include "driver/options.h"
#include "state/intro.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::ostringstream out;
  pc::Pc machine(pc::PcConfig{.console = pc::Console(out, false)});
  q2::Intro intro(machine);
  try {
    q2::ParseOptions(intro, args);
  } catch (const pc::ProgramExit& exit) {
    if (exit.code != 0) __builtin_trap();
  }
  for (const std::string& a : args) (void)q2::StrToInt(a);
  return 0;
}
