#include "host/live/window_system_errors.h"

#include <SDL_syswm.h>

#include <atomic>

#ifdef Q2_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace host {
namespace {

std::atomic<bool> window_lost{false};
std::atomic<bool> connection_lost{false};

#ifdef Q2_HAVE_X11
int OnXError(Display*, XErrorEvent* error) {
  if (error->error_code == BadWindow || error->error_code == BadDrawable) window_lost = true;
  return 0;  // handled: Xlib goes on
}

// Xlib's own handler prints its two lines; the exit comes after it, from
// the display's exit handler.
int OnXIOError(Display*) {
  connection_lost = true;
  return 0;
}

// Returning instead of exiting leaves the display marked broken: every
// later call on it returns at once.
void OnXIOErrorExit(Display*, void*) {
  connection_lost = true;
}
#endif

}  // namespace

void WatchWindowSystemErrors() {
#ifdef Q2_HAVE_X11
  // Before SDL opens the display: SDL chains its own handler to this one and
  // puts this one back when it closes the display, whose last requests (the
  // window's destruction) still meet the lost window.
  XSetErrorHandler(OnXError);
  XSetIOErrorHandler(OnXIOError);
#endif
}

void WatchWindowSystemConnection(SDL_Window* window) {
#ifdef Q2_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
  XSetIOErrorHandler(OnXIOError);  // SDL may have put its own in place
  XSetIOErrorExitHandler(info.info.x11.display, OnXIOErrorExit, nullptr);
#else
  (void)window;
#endif
}

bool WindowLostByWindowSystem() {
  return window_lost;
}

bool WindowSystemConnectionLost() {
  return connection_lost;
}

}  // namespace host
