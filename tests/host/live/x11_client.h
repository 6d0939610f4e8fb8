#pragma once
// Test support: another client of an X server, acting on a program's window
// from outside as a window manager or xkill does. Kept apart from the tests:
// Xlib's macros clash with the test framework's names.
#include <string>

namespace host::testing {

// The top-level window titled title on display; 0 while there is none (or
// the display cannot be opened).
unsigned long FindWindowTitled(const std::string& display, const std::string& title);
void DestroyWindow(const std::string& display, unsigned long window);
// Moves the pointer to (x, y) of window, as a hand on the mouse does: the
// server reports the motion to the window's client.
void MovePointer(const std::string& display, unsigned long window, int x, int y);
// Sends a press and a release of the key named keysym (X's names:
// "Escape") to window, as the X server sends typed keys.
void PressKey(const std::string& display, unsigned long window, const char* keysym);
// Covers the screen's rectangle with a window of another client and takes
// it away again, as a window dragged across does.
void CoverAndUncover(const std::string& display, int x, int y, int width, int height);
// Closes the connection of the client that made window, as xkill does.
void KillClientOf(const std::string& display, unsigned long window);

}  // namespace host::testing
