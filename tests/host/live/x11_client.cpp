#include "x11_client.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace host::testing {

unsigned long FindWindowTitled(const std::string& display_name, const std::string& title) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return 0;
  Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  Window found = 0;
  if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display, children[i], &name) && name) {
        if (title == name) found = children[i];
        XFree(name);
      }
    }
    if (children) XFree(children);
  }
  XCloseDisplay(display);
  return found;
}

void DestroyWindow(const std::string& display_name, unsigned long window) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return;
  XDestroyWindow(display, window);
  XSync(display, False);
  XCloseDisplay(display);
}

void MovePointer(const std::string& display_name, unsigned long window, int x, int y) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return;
  XWarpPointer(display, None, window, 0, 0, 0, 0, x, y);
  XSync(display, False);
  XCloseDisplay(display);
}

void PressKey(const std::string& display_name, unsigned long window, const char* keysym) {
  Display* display = XOpenDisplay(display_name.c_str());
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
    XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask, &event);
  }
  XSync(display, False);
  XCloseDisplay(display);
}

void CoverAndUncover(const std::string& display_name, int x, int y, int width, int height) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;  // placed as asked, window manager or not
  attributes.background_pixel = WhitePixel(display, DefaultScreen(display));
  const Window cover =
      XCreateWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                    static_cast<unsigned>(height), 0, CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel, &attributes);
  XMapRaised(display, cover);
  XSync(display, False);
  XDestroyWindow(display, cover);
  XSync(display, False);
  XCloseDisplay(display);
}

void KillClientOf(const std::string& display_name, unsigned long window) {
  Display* display = XOpenDisplay(display_name.c_str());
  if (!display) return;
  XKillClient(display, window);
  XSync(display, False);
  XCloseDisplay(display);
}

}  // namespace host::testing
