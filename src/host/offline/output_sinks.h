#pragma once
// The sinks --render writes its output through, one for each kind of path.
#include <memory>

#include "host/offline/frame_sink.h"
#include "host/run/host_options.h"
#include "host/run/render_target.h"

namespace host {

// The output size --render uses for target unless --size says otherwise.
OutputSize DefaultOutputSize(const RenderTarget& target, Look look);

// The sink for --render PATH with these options.
std::unique_ptr<FrameSink> MakeFrameSink(const HostOptions& options, const RenderTarget& target);

}  // namespace host
