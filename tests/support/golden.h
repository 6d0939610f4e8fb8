#pragma once
// Golden pictures: compare an RGB image with a stored PNG in tests/data, and
// say where the first difference is. Set Q2_UPDATE_GOLDEN=1 to rewrite the
// stored file from the current result (then look at it before committing).
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "host/output/png_io.h"

namespace q2::testing {

inline std::string GoldenPath(const std::string& name) {
  return std::string(Q2_TEST_DATA_DIR) + "/" + name;
}

// tolerance: the largest per-channel difference still accepted.
inline ::testing::AssertionResult MatchesGolden(const host::Image& actual, const std::string& name,
                                                int tolerance = 0) {
  const std::string path = GoldenPath(name);
  std::string error;
  if (const char* update = std::getenv("Q2_UPDATE_GOLDEN"); update && *update == '1') {
    if (!host::WritePng(path, actual, error)) return ::testing::AssertionFailure() << error;
  }
  host::Image expected;
  if (!host::ReadPng(path, expected, error)) {
    return ::testing::AssertionFailure() << error << " (run with Q2_UPDATE_GOLDEN=1 to create it)";
  }
  if (expected.width != actual.width || expected.height != actual.height ||
      expected.channels != actual.channels) {
    return ::testing::AssertionFailure()
           << name << ": size " << actual.width << "x" << actual.height << "x" << actual.channels
           << ", stored " << expected.width << "x" << expected.height << "x" << expected.channels;
  }
  size_t differing = 0;
  std::ostringstream first;
  for (size_t i = 0; i < actual.pixels.size(); ++i) {
    const int d = std::abs(int{actual.pixels[i]} - int{expected.pixels[i]});
    if (d <= tolerance) continue;
    if (differing++ == 0) {
      const size_t pixel = i / actual.channels;
      first << "first at pixel (" << pixel % actual.width << ", " << pixel / actual.width
            << ") channel " << i % actual.channels << ": " << int{actual.pixels[i]} << ", stored "
            << int{expected.pixels[i]};
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << name << ": " << differing << " channel values differ by more than " << tolerance << "; "
         << first.str();
}

}  // namespace q2::testing
