/*
 * Makes text printable on one line: Quoted does the escaping, and the other two functions build on
 * it.
 */
#include "host/run/shown_text.h"

#include <cstdio>

namespace host {

std::string Quoted(std::string_view value) {
  std::string quoted = "\"";
  for (const char c : value) {
    // Without this cast, bytes from 0x80 up would be negative where char is signed and be escaped;
    // as it is, UTF-8 text passes unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      quoted += c;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      quoted += escape;
    }
  }
  return quoted + "\"";
}

std::string OneLine(std::string_view message) {
  const std::string quoted = Quoted(message);
  return quoted.substr(1, quoted.size() - 2);
}

std::string ShownPath(std::string_view path) {
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return Quoted(path);
  }
  return std::string(path);
}

}  // namespace host
