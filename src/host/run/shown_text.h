#pragma once
// Values and paths as messages show them: every message stays one line,
// whatever bytes a command line or a file name holds.
#include <string>
#include <string_view>

namespace host {

// A value as it is shown in a message: in quotes, with control characters
// written as escapes, so the message stays one line.
std::string Quoted(std::string_view value);
// A path as a message names it: as it is, or Quoted when it holds a
// control character.
std::string ShownPath(std::string_view path);
// message with any control character left in it written as an escape, so
// it prints as one line.
std::string OneLine(std::string_view message);

}  // namespace host
