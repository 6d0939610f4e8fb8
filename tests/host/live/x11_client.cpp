/*
 * Acts on windows of an X server from a short-lived connection of its own, so the server sees a
 * separate client. Each function opens the display by name, does its requests and closes it again,
 * and does nothing when the display can't be opened. All but MovePointer go through Connection,
 * which swaps Xlib's process-wide error handler for its lifetime. Window ids found by
 * FindWindowTitled can be passed to the others.
 */
#include "x11_client.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace host::testing {
namespace {

// The other client's window may be gone already: its errors are no fault of
// the test's (Xlib's own handler would end the test program).
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// A connection to display whose errors are ignored while it is open.
class Connection {
 public:
  // The handler is replaced even if the open fails, so the destructor restores it in both cases.
  // Connections must end in reverse order of creation.
  explicit Connection(const std::string& name)
      : display_(XOpenDisplay(name.c_str())), previous_(XSetErrorHandler(IgnoreXError)) {}
  ~Connection() {
    if (display_) {
      // Errors arrive asynchronously. Waiting here brings those of buffered requests in while
      // IgnoreXError is still installed, before the previous handler returns.
      XSync(display_, False);
      XCloseDisplay(display_);
    }
    XSetErrorHandler(previous_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* get() const { return display_; }

 private:
  Display* display_;
  XErrorHandler previous_;
};

}  // namespace

unsigned long FindWindowTitled(const std::string& display_name, const std::string& title) {
  const Connection connection(display_name);
  Display* display = connection.get();
  if (!display) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      // A window that vanished since the query makes this fail, and the search goes on. Only
      // direct children of the root are looked at, and the title must match whole.
      if (XFetchName(display, children[i], &name) && name) {
        if (title == name) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  return found;
}

void DestroyWindow(const std::string& display_name, unsigned long window) {
  const Connection connection(display_name);
  if (connection.get()) XDestroyWindow(connection.get(), window);
}

void MovePointer(const std::string& display_name, unsigned long window, int x, int y) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return;
  // With no source window the move is unconditional, and x and y count from the target window's
  // origin.
  XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
  XSync(display, False);
  XCloseDisplay(display);
}

void PressKey(const std::string& display_name, unsigned long window, const char* keysym) {
  const Connection connection(display_name);
  Display* display = connection.get();
  if (!display) return;
  for (const int type : {KeyPress, KeyRelease}) {
    XKeyEvent key{};
    key.type = type;
    key.display = display;
    key.window = window;
    key.root = DefaultRootWindow(display);
    key.time = CurrentTime;
    key.same_screen = True;
    key.keycode = XKeysymToKeycode(display, XStringToKeysym(keysym));
    XEvent event{};
    event.xkey = key;
    // Only queued here; the Connection's destructor sends it.
    XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
  }
}

void CoverAndUncover(const std::string& display_name, int x, int y, int width, int height) {
  const Connection connection(display_name);
  Display* display = connection.get();
  if (!display) return;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // placed as asked, window manager or not
  attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
  const Window cover =
      XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, cover);
  // Has the server map the cover before its destruction is even requested.
  XSync(display, False);
  XDestroyWindow(display, cover);
}

void KillClientOf(const std::string& display_name, unsigned long window) {
  const Connection connection(display_name);
  if (connection.get()) XKillClient(connection.get(), window);
}

}  // namespace host::testing
