#pragma once
// Ending the program. DOS programs end with an exit code from anywhere; here
// that is an exception that unwinds to main (or to a test) carrying the code.
#include <string>

namespace pc {

struct ProgramExit {
  int code = 0;
};

// The runtime's fatal errors: message on the console, then exit with the code.
namespace runtime_error {
inline constexpr int kDivisionByZero = 200;
inline constexpr int kHeapOverflow = 203;
inline constexpr int kNoCoprocessor = 255;
inline constexpr const char* kDivisionByZeroText = "Runtime error 200: division by zero";
inline constexpr const char* kHeapOverflowText = "Runtime error 203: heap overflow";
inline constexpr const char* kNoCoprocessorText = "Numeric co-processor required";
}  // namespace runtime_error

}  // namespace pc
