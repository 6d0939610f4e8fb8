#pragma once
// The program's version as the build found it ("git describe" of the
// source tree, or the project version).
namespace host {

inline constexpr const char* kProgramName = "quellorbinade";

const char* ProgramVersion();

}  // namespace host
