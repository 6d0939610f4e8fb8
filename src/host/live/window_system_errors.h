#pragma once
// Xlib ends the process on any protocol error it is not told to expect: a
// window destroyed from outside (xkill, a window manager's forced close)
// then ends the run with exit code 1 and a page of library messages. While
// watched, such errors are recorded instead, and a window the window system
// has lost reads as a closed one. Xlib's handler is the process's, so the
// record is too.
namespace host {

// Before the window system is opened (a build without Xlib does nothing).
void WatchWindowSystemErrors();
// The window system no longer knows the window.
bool WindowLostByWindowSystem();

}  // namespace host
