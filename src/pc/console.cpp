/*
 * Passes text to a borrowed stream, std::cout by default, where isatty decides whether Clear emits
 * escape codes, so redirected output stays plain.
 */
#include "pc/console.h"

#include <unistd.h>

#include <iostream>

namespace pc {

Console::Console() : out_(&std::cout), is_terminal_(isatty(STDOUT_FILENO) == 1) {}

void Console::Write(std::string_view text) {
  out_->write(text.data(), static_cast<long>(text.size()));
}

void Console::WriteLine(std::string_view text) {
  Write(text);
  out_->put('\n');
}

void Console::Clear() {
  if (is_terminal_) Write("\x1b[2J\x1b[H");
}

void Console::Flush() {
  out_->flush();
}

}  // namespace pc
