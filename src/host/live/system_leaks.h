#pragma once
// The sanitizer build's leak check and the libraries of the window system,
// the session bus and the sound server's client that SDL loads: their leaks at exit are theirs.
// These libraries never call back into this program, so a leak with one of them on its stack was
// not made by our code; every other leak is still reported.
#include <dlfcn.h>
#include <link.h>

namespace host {

inline constexpr const char* kSystemLibraryLeaks =
    "leak:libdbus-1.so\nleak:libX11.so\nleak:libxcb.so\nleak:libXext.so\nleak:libXi.so\n"
    "leak:libXcursor.so\nleak:libXrandr.so\nleak:libxkbcommon.so\nleak:libGLX\n"
    "leak:libGL.so\nleak:dri.so\nleak:libLLVM\nleak:libpulse.so\n";

// SDL unloads these libraries when it quits; kept loaded, the leak checker
// can still name them at exit.
inline void KeepSystemLibrariesLoaded() {
  for (const char* lib : {"libdbus-1.so.3", "libX11.so.6", "libX11-xcb.so.1", "libxcb.so.1",
                          "libXext.so.6", "libXcursor.so.1", "libXi.so.6", "libXrandr.so.2",
                          "libXss.so.1", "libXfixes.so.3", "libXinerama.so.1", "libxkbcommon.so.0",
                          "libGL.so.1", "libGLX.so.0", "libGLX_mesa.so.0", "libpulse.so.0"}) {
    dlopen(lib, RTLD_NOW | RTLD_NODELETE | RTLD_GLOBAL);
  }
}

// Every library loaded so far stays loaded to the end, whoever loaded it:
// the drivers the window system picks at run time (Mesa's, found by path)
// are known only once the window is open. A leak inside a library that was
// unloaded before the check has no name to be left out by.
inline void KeepLoadedLibrariesLoaded() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void*) {
        if (info->dlpi_name && *info->dlpi_name) {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}

}  // namespace host
