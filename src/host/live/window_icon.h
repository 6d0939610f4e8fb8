#pragma once
// The window's icon: the program's own (packaging/quellorbinade.png),
// embedded at build time so the window has it wherever the program runs.
#include "host/output/png_io.h"

namespace host {

// The icon decoded to 8-bit RGB; false (and error set) when it cannot be.
bool WindowIcon(Image& image, std::string& error);

}  // namespace host
