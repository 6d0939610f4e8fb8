#pragma once
// A virtual X server (Xvfb) of a test's or benchmark's own, so windows open
// on any machine, and the settings under which SDL draws in it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace q2::testing {

class VirtualXServer {
 public:
  VirtualXServer() = default;
  VirtualXServer(const VirtualXServer&) = delete;
  VirtualXServer& operator=(const VirtualXServer&) = delete;
  ~VirtualXServer() { Stop(); }

  // A screen of `size` ("1280x1024"); with keep_screen the server writes it
  // to Xvfb_screen0 in a folder of its own (ScreenFile). False, with no
  // display, when Xvfb is missing or did not start.
  bool Start(const std::string& size, bool keep_screen = false) {
    if (access("/usr/bin/Xvfb", X_OK) != 0) return false;
    if (keep_screen) {
      std::string dir = (std::filesystem::temp_directory_path() / "q2xvfbXXXXXX").string();
      if (!mkdtemp(dir.data())) return false;
      screen_dir_ = dir;
    }
    int ready[2];
    if (pipe(ready) != 0) return false;
    fcntl(ready[0], F_SETFD, FD_CLOEXEC);
    const std::string fd = std::to_string(ready[1]);
    const std::string screen = size + "x24";
    // -noreset: without it the server resets whenever its last client
    // leaves (a test's own short connections), refusing a program that
    // connects meanwhile.
    std::vector<const char*> argv = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                                     screen.c_str(),  "-nolisten",  "tcp",      "-noreset"};
    if (keep_screen) {
      argv.push_back("-fbdir");
      argv.push_back(screen_dir_.c_str());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const int rc =
        posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char**>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(ready[1]);
    if (rc != 0) {
      pid_ = -1;
      close(ready[0]);
      return false;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd p{ready[0], POLLIN, 0};
    while (poll(&p, 1, 10000) > 0) {
      char c;
      if (read(ready[0], &c, 1) != 1 || c == '\n') break;
      number += c;
    }
    close(ready[0]);
    if (!number.empty()) display_ = ":" + number;
    return !display_.empty();
  }

  void Stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
    display_.clear();
    if (!screen_dir_.empty()) {
      std::error_code ec;
      std::filesystem::remove_all(screen_dir_, ec);
    }
    screen_dir_.clear();
  }

  const std::string& Display() const { return display_; }  // ":N"; empty when not running
  std::string ScreenFile() const {
    return screen_dir_.empty() ? "" : screen_dir_ + "/Xvfb_screen0";
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string screen_dir_;
};

// Windows of this process on `display`, with SDL's dummy audio driver (sound
// taken at the real rate) and SDL's own drawing, as on a machine without a
// graphics card (no GL driver loaded).
inline void UseVirtualDisplay(const std::string& display) {
  setenv("DISPLAY", display.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("SDL_RENDER_DRIVER", "software", 1);
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
}

}  // namespace q2::testing
