// Fuzzes the host's command line: the input is split at NUL bytes into
// arguments for ParseHostOptions, the parser main uses. A malformed option is
// one line; accepted options are within their limits, and a render path has
// a known ending.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "host/run/host_options.h"
#include "host/run/render_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::string> args(1, "quellorbinade");
  args.emplace_back();
  for (size_t i = 0; i < size && args.size() < 64; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  host::HostOptions options;
  std::string error;
  if (!host::ParseHostOptions(static_cast<int>(args.size()), argv.data(), options, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) std::abort();
    return 0;
  }
  if (options.fps && (*options.fps < 0 || *options.fps > host::kMaxFps)) std::abort();
  if (options.size &&
      (options.size->width < 1 || options.size->height < 1 ||
       options.size->width > host::kMaxOutputSide || options.size->height > host::kMaxOutputSide)) {
    std::abort();
  }
  for (const std::optional<double>& t : {options.from, options.to}) {
    if (t && !(*t >= 0.0 && *t <= host::kMaxSceneTime)) std::abort();
  }
  host::RenderTarget target;
  if (options.Offline() && !host::ClassifyRenderPath(options.render_path, target)) std::abort();
  if (options.program_args.size() > args.size()) std::abort();
  return 0;
}
