#pragma once
// DOS console output: text goes to a stream (standard output by default, a
// string in tests). Clearing the screen only means something on a terminal.
#include <iosfwd>
#include <sstream>
#include <string_view>

namespace pc {

class Console {
 public:
  Console();  // standard output; a terminal when stdout is one
  Console(std::ostream& out, bool is_terminal) : out_(&out), is_terminal_(is_terminal) {}

  void Write(std::string_view text);
  void WriteLine(std::string_view text = {});
  void Clear();  // screen clear (ANSI) when the output is a terminal, else nothing
  void Flush();

 private:
  std::ostream* out_;
  bool is_terminal_;
};

}  // namespace pc
