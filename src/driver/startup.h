#pragma once
// The program's front and back door: start-up in its fixed order, and
// Shutdown, which gives everything back and ends the program.
#include <string>
#include <vector>

namespace q2 {

struct Intro;

// Runs the program on intro's machine with the given arguments (without the
// program name) until it ends, and returns its exit code.
int RunProgram(Intro& intro, const std::vector<std::string>& args);

// Start-up steps 1..16; RunProgram then enters the main loop.
void Startup(Intro& intro, const std::vector<std::string>& args);
[[noreturn]] void Shutdown(Intro& intro);

inline constexpr const char* kModuleLoadFailedText = ".vittu..joku kusee..";

}  // namespace q2
