#pragma once
// The program's version as the build found it ("git describe" of the
// source tree, or the project version). ProgramVersion is defined in a source
// made at build time, linked by each front end's executable.
#include <string>

namespace host {

inline constexpr const char* kProgramName = "quellorbinade";

const char* ProgramVersion();

// "quellorbinade VERSION".
inline std::string VersionLine() {
  return std::string(kProgramName) + " " + ProgramVersion();
}

}  // namespace host
