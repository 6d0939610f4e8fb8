#pragma once
// Xlib ends the process on any protocol error it is not told to expect: a
// window destroyed from outside (xkill, a window manager's forced close)
// then ends the run with exit code 1 and a page of library messages; and it
// ends it the same way, with two lines of its own, when the connection to
// the X server is lost (the server ended, the client killed). While watched,
// such errors are recorded instead: a window the window system has lost
// reads as a closed one, and a lost connection as well, Xlib's calls on it
// failing from then on. Xlib's handlers are the process's, so the record is
// too.
#include <SDL.h>

namespace host {

// Before the window system is opened (a build without Xlib does nothing).
void WatchWindowSystemErrors();
// Once window is open: its connection's loss is recorded, not an exit.
void WatchWindowSystemConnection(SDL_Window* window);
// The window system no longer knows the window.
bool WindowLostByWindowSystem();
// The connection to the window system is gone.
bool WindowSystemConnectionLost();

}  // namespace host
