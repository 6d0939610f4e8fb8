#pragma once
// A read-back of a finished video file's outer structure: the encoder can
// end well (exit status 0) with a file a full disk cut short, since some of
// its write errors go unreported. A complete file's top-level structure
// ends exactly at the file's end: the MP4 boxes one after the other, the
// Matroska / WebM segment with the size written into it at the end.
#include <cstdint>
#include <string>

#include "host/run/render_target.h"

namespace host {

// Whether the file open on fd (read from its start, whatever its offset)
// is a whole container of that kind; false with the reason.
bool ContainerIsComplete(int fd, VideoContainer container, std::string& reason);

}  // namespace host
