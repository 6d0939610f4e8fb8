#include "host/live/window_system_errors.h"

#include <atomic>

#ifdef Q2_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace host {
namespace {

std::atomic<bool> window_lost{false};

#ifdef Q2_HAVE_X11
int OnXError(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) window_lost = true;
  return 0;  // handled: Xlib goes on
}
#endif

}  // namespace

void WatchWindowSystemErrors() {
#ifdef Q2_HAVE_X11
  // Before SDL opens the display: SDL chains its own handler to this one and
  // puts this one back when it closes the display, whose last requests (the
  // window's destruction) still meet the lost window.
  XSetErrorHandler(OnXError);
#endif
}

bool WindowLostByWindowSystem() {
  return window_lost;
}

}  // namespace host
