/*
 * Works out where a screenshot goes: the user's pictures folder as a command reports it, an option
 * that overrides it, and the first unused numbered file name there. PicturesFolder returns an
 * empty string when it finds no usable folder, and nothing here creates a file or folder.
 */
#include "host/live/screenshot_dir.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace host {

std::string PicturesFolder() {
  // A fixed command line: nothing of the user's reaches the shell.
  FILE* out = popen("xdg-user-dir PICTURES 2>/dev/null", "r");
  if (!out) return {};
  std::string path;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, out)) path += buffer;
  pclose(out);
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  if (path.empty()) return {};
  std::error_code ec;
  const char* home = std::getenv("HOME");
  // equivalent compares the folders themselves, not their spelling, so a link to home counts as
  // home; on error it returns false and the next check decides.
  if (home && std::filesystem::equivalent(path, home, ec)) return {};
  if (!std::filesystem::is_directory(path, ec)) return {};
  return path;
}

std::string ScreenshotFolder(const std::string& option, const std::string& pictures_folder) {
  if (!option.empty()) return option;
  return pictures_folder;
}

std::string NextScreenshotPath(const std::string& folder) {
  for (int i = 1; i < 10000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "quellorbinade-%04d.png", i);
    const std::filesystem::path path =
        folder.empty() ? std::filesystem::path(name) : std::filesystem::path(folder) / name;
    std::error_code ec;
    // symlink_status: a dangling link is taken too, so it is never written through.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
      return path.string();
    }
  }
  return {};
}

}  // namespace host
